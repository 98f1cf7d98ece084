#pragma once

// Checks that every UI test runs over what it draws: text cut or drawn over other text,
// controls too small for a finger or without a name for screen readers, and a picture that
// differs from the reviewed reference.
//
// Conventions for the QML being checked:
// - a Text whose elision the layout means (a long name in a narrow row) declares
//   `property bool mayElide: true`; any other elided or overflowing text is a fault;
// - an item whose pixels change from run to run (live video, a running animation) declares
//   `property bool volatileLook: true` and is masked out of the comparison; video outputs and
//   running busy indicators are masked without it;
// - a MouseArea or TapHandler that fills a named item takes that item's accessible name;
// - an opaque item drawn over others (a sheet over the pods) declares
//   `property bool coversBelow: true`: text beneath it counts as unseen for the overlap check.

#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>

class QQuickItem;
class QQuickWindow;

namespace UiChecks {

enum Check {
    ClippedText = 0x1,
    OverlappingText = 0x2,
    TouchTarget = 0x4,
    AccessibleName = 0x8,
    Reference = 0x10,
    All = 0x1f,
};
Q_DECLARE_FLAGS(Checks, Check)

// Every fault of one kind under `root`, one line each naming the item.
QStringList clippedTexts(QQuickItem *root);
QStringList overlappingTexts(QQuickItem *root);
QStringList smallTargets(QQuickItem *root, qreal minimumSide);
QStringList unnamedControls(QQuickItem *root);

// The smallest side of a touch target at the present scaling factor (44 points).
qreal fingerSize();

// Compares `shot` (the window's picture) with tests/ui/references/<suite>/<name>.png, at half
// size and with the volatile items of `window` masked. Empty when they match. With
// CONFERENCE_UPDATE_REFERENCES=1 in the environment the reference is written instead.
QString compareWithReference(QQuickWindow *window, const QImage &shot, const QString &suite,
                             const QString &name);

// Lets the window settle before a shot: calls deferred to the next turn of the event loop (a
// chat's scroll, a list's layout) run, every open popup's frame stands in full (it fades in as
// it opens), then a frame is drawn after them. Empty when all came; else what did not.
QString settle(QQuickWindow *window);

// Grabs the window, saves the picture under <build>/screenshots/ui/<suite>/<name>.png and runs
// the chosen checks over the active screen and every open popup. Empty when all pass.
QStringList verifyShot(QQuickWindow *window, const QString &suite, const QString &name,
                       Checks checks = All);

} // namespace UiChecks

Q_DECLARE_OPERATORS_FOR_FLAGS(UiChecks::Checks)

// Waits for the window to settle; fails the test when it does not.
#define UI_SETTLE(window)                                                                          \
    do {                                                                                           \
        const QString unsettled = UiChecks::settle(window);                                        \
        QVERIFY2(unsettled.isEmpty(), qPrintable(unsettled));                                      \
    } while (false)

// Saves and checks the window's picture; fails the test with every fault found.
#define UI_VERIFY_SHOT(window, suite, name, ...)                                                   \
    do {                                                                                           \
        const QStringList uiFaults = UiChecks::verifyShot(window, suite, name, ##__VA_ARGS__);     \
        QVERIFY2(uiFaults.isEmpty(), qPrintable(uiFaults.join(QLatin1Char('\n'))));                \
    } while (false)
