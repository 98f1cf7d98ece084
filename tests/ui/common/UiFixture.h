#pragma once

// The window every UI suite draws into, and a finger on it: the application's own window
// (Conference.qml, loaded the way main() loads it) at a chosen size, items found by their object
// names where a person sees them (the active screen, the open popups, Qt Quick Controls' popup
// overlay), and input sent through the scene at the item's place on the window, as mouse
// clicks, touch points, key presses, flicks and drags. A control whose QML is no longer wired to
// its handler fails a test that goes through here.
//
// Each operation returns false and leaves the reason in error() when it cannot act (no such
// item shown, the item outside the window); the UI_* macros below turn that into a test
// failure.
//
// The suite installs its platform doubles before start() and removes them after stop().

#include "UiChecks.h"

#include <QList>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class Conference;
class QPointingDevice;
class QQmlApplicationEngine;
class QQuickItem;
class QQuickWindow;

class UiFixture
{
public:
    UiFixture();
    ~UiFixture();

    enum class Splash { WaitUntilGone, LeaveUp };
    // Makes the application object, registers the screens and loads the window; then calls
    // `passSplash` (a suite with recording timers advances them there) and waits until the
    // splash has gone, unless the suite looks at the splash itself.
    bool start(const std::function<void()> &passSplash = {}, Splash splash = Splash::WaitUntilGone);
    // Closes every popup, empties the screen stack and drops the window and the application.
    void stop();
    // Puts the finger on a window of the suite's own instead of the application's.
    void attach(QQuickWindow *window);
    // Closes every popup and empties the screen stack, for the next test function.
    void reset();

    QQuickWindow *window() const { return shownWindow; }
    Conference *application() const { return conference.get(); }
    // Resizes the window and waits until the screen area has taken the size.
    bool resize(const QSize &size);

    // The active screen's root item.
    QQuickItem *screen() const;
    // The topmost shown item of that name: popups before the screen, the later popup first.
    QQuickItem *find(const QString &name) const;
    // Every shown item of that name, in the order find() tries them.
    QList<QQuickItem *> findAll(const QString &name) const;
    // Waits up to `timeoutMs` for find(name).
    QQuickItem *waitFor(const QString &name, int timeoutMs = 5000) const;

    // Scrolls the flickable that holds the item with a finger until the item is in its view
    // (its centre, if it is larger than the view); true at once when nothing holds it or it is
    // in view already.
    bool reveal(QQuickItem *item);
    // A mouse click at the item's centre (scrolled into view first), or at `at` in its own
    // coordinates.
    bool tap(const QString &name);
    bool tap(QQuickItem *item);
    bool tapAt(QQuickItem *item, const QPointF &at);
    // Two clicks in quick succession at the item's centre.
    bool doubleTap(QQuickItem *item);
    // One finger down and up again at the item's centre, or at `at` in its own coordinates.
    bool touchTap(const QString &name);
    bool touchTap(QQuickItem *item);
    bool touchTapAt(QQuickItem *item, const QPointF &at);
    // Key presses as a keyboard types the text, into whatever has the focus.
    bool typeText(const QString &text);
    // The on-screen keyboard goes away: the field that has the focus loses it (and its
    // blinking cursor, which no two pictures would show alike).
    void closeKeyboard();
    // A finger pressed at the item's centre, moved by `distance` in steps of 16 ms and lifted
    // while still moving, so that a flickable takes the velocity; waits until the flick ends.
    bool flick(QQuickItem *item, const QPointF &distance);
    // A mouse press at the first point, a move through each further point and a release at the
    // last, the points in the item's own coordinates.
    bool drag(QQuickItem *item, const QList<QPointF> &points);
    // The same with one finger.
    bool touchDrag(QQuickItem *item, const QList<QPointF> &points);

    // Waits for the window to settle (UiChecks::settle); empty when it did.
    QString settle() const;
    // Settles, saves the picture as <suite>/<name> and runs the checks; empty when all pass.
    QStringList shoot(const QString &suite, const QString &name,
                      UiChecks::Checks checks = UiChecks::All) const;

    QString error() const { return lastError; }

private:
    // The point of the window at `at` of the item, or false with the reason.
    bool placeOf(QQuickItem *item, const QPointF &at, QPoint *point);
    bool fail(const QString &reason);

    std::unique_ptr<Conference> conference;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *shownWindow = nullptr;
    QPointingDevice *touchScreen = nullptr;
    QString lastError;
};

#define UI_TAP(ui, what) QVERIFY2((ui).tap(what), qPrintable((ui).error()))
#define UI_TOUCH_TAP(ui, what) QVERIFY2((ui).touchTap(what), qPrintable((ui).error()))
#define UI_TYPE(ui, text) QVERIFY2((ui).typeText(text), qPrintable((ui).error()))
#define UI_FLICK(ui, item, distance) QVERIFY2((ui).flick(item, distance), qPrintable((ui).error()))
#define UI_DRAG(ui, item, points) QVERIFY2((ui).drag(item, points), qPrintable((ui).error()))
#define UI_TOUCH_DRAG(ui, item, points)                                                            \
    QVERIFY2((ui).touchDrag(item, points), qPrintable((ui).error()))

// Settles, saves and checks the window's picture; fails the test with every fault found.
#define UI_SHOOT(ui, suite, name, ...)                                                             \
    do {                                                                                           \
        const QStringList uiShotFaults = (ui).shoot(suite, name, ##__VA_ARGS__);                   \
        QVERIFY2(uiShotFaults.isEmpty(), qPrintable(uiShotFaults.join(QLatin1Char('\n'))));        \
    } while (false)
