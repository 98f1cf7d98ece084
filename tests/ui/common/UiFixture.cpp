/*
 * Drives a window as a person would: brings the program up or takes a ready window, finds shown
 * items by objectName, and sends them mouse, touch and key input. A tap by name goes through find,
 * then reveal, which scrolls the item into view, then placeOf, which waits for it to stand still
 * and turns a point in the item into one in the window. start or attach has to run first, since
 * they set the window and touch device the input goes through. Steps that return bool leave their
 * reason in lastError through fail. Popups and screens live in shared singletons, so reset empties
 * them between cases.
 */
#include "UiFixture.h"

#include "Conference.h"
#include "Views/components/LoginSelectionView.h"
#include "platform/PopupHost.h"
#include "platform/ScreenNavigator.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointingDevice>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

namespace {

// Shown to a person: visible, not faded out, with an area, all the way up.
bool isShown(const QQuickItem *item)
{
    if (item->width() <= 0 || item->height() <= 0)
        return false;
    // An item's opacity property does not include its parents': a child of a fully faded popup
    // still reads 1, so each ancestor is looked at in turn.
    for (const QQuickItem *up = item; up; up = up->parentItem()) {
        if (!up->isVisible() || up->opacity() <= 0.01)
            return false;
    }
    return true;
}

// Depth first through the visual tree: delegates of lists and the items of popups are
// visual children, not always object children.
void collect(QQuickItem *item, const QString &name, QList<QQuickItem *> &out)
{
    // Visibility is inherited, so an invisible item's whole subtree can be dropped here. An item
    // without a size is still descended into, because its children may have sizes of their own.
    if (!item->isVisible())
        return;
    if (item->objectName() == name && isShown(item))
        out.append(item);
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children)
        collect(child, name, out);
}

// Starts with the item itself, so a list passed in is its own answer. ListView and GridView match
// too, as they derive from Flickable.
QQuickItem *flickableOf(QQuickItem *item)
{
    for (QQuickItem *up = item; up; up = up->parentItem()) {
        if (up->inherits("QQuickFlickable"))
            return up;
    }
    return nullptr;
}

} // namespace

UiFixture::UiFixture() = default;

UiFixture::~UiFixture()
{
    stop();
}

// Fails at the first step that does not come about and leaves what was made so far standing; stop,
// which the destructor also calls, takes it down.
bool UiFixture::start(const std::function<void()> &passSplash, Splash splash)
{
    conference = std::make_unique<Conference>();
    LoginSelectionView::registerScreens();
    conference->initialize();
    Conference::registerQmlTypes();
    engine = std::make_unique<QQmlApplicationEngine>();
    engine->load(QUrl(QStringLiteral("qrc:/app/Conference.qml")));
    // load returns nothing, so a QML error shows only as an empty list of root objects.
    if (engine->rootObjects().size() != 1)
        return fail(QStringLiteral("Conference.qml did not load"));
    shownWindow = qobject_cast<QQuickWindow *>(engine->rootObjects().first());
    if (!shownWindow)
        return fail(QStringLiteral("Conference.qml has no window"));
    if (!QTest::qWaitForWindowExposed(shownWindow))
        return fail(QStringLiteral("the window is not shown"));
    // Made once and kept: stop does not clear it, so a later start or attach uses the same device.
    if (!touchScreen)
        touchScreen = QTest::createTouchDevice();
    conference->applicationComplete();
    if (passSplash)
        passSplash();
    // For tests of the splash itself; such a caller gets the window before the first screen is up.
    if (splash == Splash::LeaveUp)
        return true;
    // The splash keeps its minimum time before the first screen shows.
    if (!QTest::qWaitFor([this] { return !conference->splashVisible(); }, 20000))
        return fail(QStringLiteral("the splash stayed"));
    return true;
}

// Takes a window that the caller goes on owning. No conference is made, so stop returns at once
// and touches neither the singletons nor this window.
void UiFixture::attach(QQuickWindow *window)
{
    shownWindow = window;
    if (!touchScreen)
        touchScreen = QTest::createTouchDevice();
}

void UiFixture::reset()
{
    PopupHost::instance()->closeAll();
    ScreenNavigator::instance()->clear();
    // Items given to deleteLater would otherwise live until a later turn of the event loop, where
    // the next case could still meet them. The null receiver covers the objects of this thread.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// May be called again, or without a start: with no conference it does nothing.
void UiFixture::stop()
{
    if (!conference)
        return;
    reset();
    // The QML objects go before the conference, so that bindings and handlers do not outlive the
    // C++ objects they use. The engine owns the window, hence the pointer is cleared below.
    engine.reset();
    conference.reset();
    shownWindow = nullptr;
}

bool UiFixture::resize(const QSize &size)
{
    if (!shownWindow)
        return fail(QStringLiteral("no window"));
    shownWindow->resize(size);
    // A resize reaches the scene through the event loop, so this waits until the navigator reports
    // the new size; layouts read before that could still be the old ones.
    if (!QTest::qWaitFor([&] { return ScreenNavigator::instance()->viewSize() == QSizeF(size); }))
        return fail(QStringLiteral("the screen area did not take %1 x %2")
                        .arg(size.width())
                        .arg(size.height()));
    return true;
}

QQuickItem *UiFixture::screen() const
{
    if (!shownWindow)
        return nullptr;
    auto *loader = shownWindow->findChild<QQuickItem *>(QStringLiteral("screenLoader"));
    // A window of the suite's own is its screen as a whole.
    if (!loader)
        return shownWindow->contentItem();
    // Null while the loader has nothing loaded; findAll then searches the overlay and popups
    // alone.
    return loader->property("item").value<QQuickItem *>();
}

QList<QQuickItem *> UiFixture::findAll(const QString &name) const
{
    QList<QQuickItem *> found;
    if (!shownWindow)
        return found;
    // The topmost layer first: Qt Quick Controls' overlay (drop-down lists, callouts), then
    // the popups from the last opened, then the screen.
    QList<QQuickItem *> layers;
    QList<QQuickItem *> popups;
    const QList<QQuickItem *> children = shownWindow->contentItem()->childItems();
    for (QQuickItem *child : children) {
        if (child->inherits("QQuickOverlay"))
            layers.append(child);
        else if (child->objectName() == QLatin1String("popupLayer"))
            popups.prepend(child);
    }
    // The popups were prepended, so the later sibling comes first, and the stable sort keeps that
    // among equal z. Siblings A (z 0), B (z 1), C (z 0) become C, B, A and then B, C, A, which is
    // front to back.
    std::stable_sort(popups.begin(), popups.end(),
                     [](const QQuickItem *a, const QQuickItem *b) { return a->z() > b->z(); });
    layers += popups;
    if (QQuickItem *shown = screen())
        layers.append(shown);
    for (QQuickItem *layer : layers)
        collect(layer, name, found);
    return found;
}

// The first match is the one in the topmost layer, so an item in an open popup wins over one of
// the same name on the screen beneath.
QQuickItem *UiFixture::find(const QString &name) const
{
    const QList<QQuickItem *> found = findAll(name);
    return found.isEmpty() ? nullptr : found.first();
}

QQuickItem *UiFixture::waitFor(const QString &name, int timeoutMs) const
{
    QQuickItem *item = nullptr;
    // The result of the wait is not needed: after a timeout the last find has left item null, and
    // the caller gets that.
    QTest::qWaitFor([&] { return (item = find(name)) != nullptr; }, timeoutMs);
    return item;
}

// Returns false so that callers can write `return fail(...)`. A later success does not clear
// lastError, so it means something only after a false.
bool UiFixture::fail(const QString &reason)
{
    lastError = reason;
    return false;
}

// `at` is in the item's own coordinates, and *point is written only on success.
bool UiFixture::placeOf(QQuickItem *item, const QPointF &at, QPoint *point)
{
    if (!item)
        return fail(QStringLiteral("no such item is shown"));
    // A screen or popup that fades in takes its taps once it shows.
    if (!QTest::qWaitFor([item] { return isShown(item); }, 3000))
        return fail(QStringLiteral("%1 is not shown").arg(item->objectName()));
    if (!item->isEnabled())
        return fail(QStringLiteral("%1 is disabled").arg(item->objectName()));
    // Positioners and lists place their items when a frame is prepared: a frame first, so that
    // the item stands where the next picture shows it. A popup still opening moves what it
    // holds: the finger comes down once the item stands still.
    QSignalSpy frames(shownWindow, &QQuickWindow::frameSwapped);
    shownWindow->update();
    QTest::qWaitFor([&frames] { return frames.count() >= 1; }, 2000);
    // Starts empty, so an item with an area needs at least two passes: one to note its place, one
    // to find it unchanged. If it still moves after two seconds, the point is taken from where it
    // is then.
    QRectF before;
    QTest::qWaitFor(
        [&] {
            const QRectF now = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            const bool still = now == before;
            before = now;
            return still;
        },
        2000);
    const QPointF scene = item->mapToScene(at);
    // Shrinks to the overlap of the window and each clipping ancestor. In a 400 x 800 window with
    // a clipping list from y 100 to 700, a point at y 720 is in the window but refused.
    QRectF inside(QPointF(0, 0), QSizeF(shownWindow->size()));
    // What a clipping ancestor (a scrolled column, a list) cuts off is out of a finger's reach.
    for (const QQuickItem *up = item->parentItem(); up; up = up->parentItem()) {
        if (up->clip())
            inside &= up->mapRectToScene(QRectF(0, 0, up->width(), up->height()));
    }
    if (!inside.contains(scene))
        return fail(QStringLiteral("%1 at (%2, %3) lies outside what the %4 x %5 window shows")
                        .arg(item->objectName())
                        .arg(scene.x())
                        .arg(scene.y())
                        .arg(shownWindow->width())
                        .arg(shownWindow->height()));
    *point = scene.toPoint();
    return true;
}

bool UiFixture::tap(const QString &name)
{
    QQuickItem *item = find(name);
    if (!item)
        return fail(QStringLiteral("no %1 is shown").arg(name));
    return tap(item);
}

bool UiFixture::tap(QQuickItem *item)
{
    if (!reveal(item))
        return false;
    return tapAt(item, QPointF(item->width() / 2, item->height() / 2));
}

// Does not scroll: the point has to be in view already, which tap sees to through reveal.
bool UiFixture::tapAt(QQuickItem *item, const QPointF &at)
{
    QPoint point;
    if (!placeOf(item, at, &point))
        return false;
    QTest::mouseClick(shownWindow, Qt::LeftButton, Qt::NoModifier, point);
    return true;
}

bool UiFixture::doubleTap(QQuickItem *item)
{
    QPoint point;
    // placeOf has already set the reason when it fails, so only a null item needs one here.
    if (!item || !placeOf(item, QPointF(item->width() / 2, item->height() / 2), &point))
        return item ? false : fail(QStringLiteral("no such item is shown"));
    QTest::mouseDClick(shownWindow, Qt::LeftButton, Qt::NoModifier, point);
    return true;
}

bool UiFixture::touchTap(const QString &name)
{
    QQuickItem *item = find(name);
    if (!item)
        return fail(QStringLiteral("no %1 is shown").arg(name));
    return touchTap(item);
}

bool UiFixture::touchTap(QQuickItem *item)
{
    if (!reveal(item))
        return false;
    return touchTapAt(item, QPointF(item->width() / 2, item->height() / 2));
}

bool UiFixture::touchTapAt(QQuickItem *item, const QPointF &at)
{
    QPoint point;
    if (!placeOf(item, at, &point))
        return false;
    // The sequence object sends its event when it is destroyed at the end of the statement, so
    // press and release arrive as two events. The shared id 0 makes them one finger.
    QTest::touchEvent(shownWindow, touchScreen).press(0, point, shownWindow);
    QTest::touchEvent(shownWindow, touchScreen).release(0, point, shownWindow);
    QCoreApplication::processEvents();
    return true;
}

bool UiFixture::typeText(const QString &text)
{
    if (!shownWindow)
        return fail(QStringLiteral("no window"));
    const QQuickItem *focused = shownWindow->activeFocusItem();
    // With no field focused, the content item itself can hold the focus, and keys sent then would
    // reach no field.
    if (!focused || focused == shownWindow->contentItem())
        return fail(QStringLiteral("nothing has the keyboard's focus"));
    for (const QChar c : text) {
        // Goes by code unit: 'a' (0x61) is sent as a key click, 'é' (0xE9) as an event with key 0
        // and the letter as its text.
        if (c.unicode() < 0x80) {
            QTest::keyClick(shownWindow, char(c.unicode()));
            continue;
        }
        // Beyond ASCII a key carries its text, as an input method delivers it.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(shownWindow, &press);
        QCoreApplication::sendEvent(shownWindow, &release);
    }
    return true;
}

void UiFixture::closeKeyboard()
{
    if (!shownWindow)
        return;
    if (QQuickItem *field = shownWindow->activeFocusItem())
        field->setFocus(false);
    QCoreApplication::processEvents();
}

// Only the starting point is checked against what is shown; the finger may end outside the item. A
// negative y moves it up, which scrolls towards later content.
bool UiFixture::flick(QQuickItem *item, const QPointF &distance)
{
    QPoint from;
    if (!item || !placeOf(item, QPointF(item->width() / 2, item->height() / 2), &from))
        return item ? false : fail(QStringLiteral("no such item is shown"));
    constexpr int steps = 8;
    QTest::mousePress(shownWindow, Qt::LeftButton, Qt::NoModifier, from);
    for (int i = 1; i <= steps; ++i)
        QTest::mouseMove(shownWindow, from + (distance * i / steps).toPoint(), 16);
    // Let go 1 ms after the last move, so the content keeps its speed and glides on; reveal's drag
    // pauses first to avoid just that.
    QTest::mouseRelease(shownWindow, Qt::LeftButton, Qt::NoModifier, from + distance.toPoint(), 1);
    if (QQuickItem *flickable = flickableOf(item)) {
        if (!QTest::qWaitFor([flickable] { return !flickable->property("moving").toBool(); },
                             10000))
            return fail(QStringLiteral("%1 did not come to rest").arg(flickable->objectName()));
    }
    return true;
}

// Looks from the parent up, so a list is not scrolled within itself. An item in no flickable
// counts as revealed, and only the nearest flickable is moved.
bool UiFixture::reveal(QQuickItem *item)
{
    QQuickItem *flickable = item ? flickableOf(item->parentItem()) : nullptr;
    if (!flickable)
        return item ? true : fail(QStringLiteral("no such item is shown"));
    for (int attempt = 0; attempt < 10; ++attempt) {
        const QRectF view =
            flickable->mapRectToScene(QRectF(0, 0, flickable->width(), flickable->height()));
        const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        // All of it where it fits, as a person scrolls a row into full view before touching it.
        const bool fits = box.width() <= view.width() && box.height() <= view.height();
        // The half pixel keeps fractional positions from counting as cut off. In a view from 0 to
        // 600, a row from 540 to 620 is scrolled further although its centre shows; an item 900
        // tall needs only its centre inside.
        if (fits ? view.adjusted(-0.5, -0.5, 0.5, 0.5).contains(box) : view.contains(box.center()))
            return true;
        // A finger moves the content the other way, at most half a view at a time.
        const QPointF towards = view.center() - box.center();
        // Starting at the centre, half a view at most keeps the path within the view, as placeOf
        // demands of each point. With a 600 tall view and the item's centre 700 below the view's,
        // the first step is -300, and the next round measures afresh.
        const QPointF step(qBound(-view.width() / 2, towards.x(), view.width() / 2),
                           qBound(-view.height() / 2, towards.y(), view.height() / 2));
        const QPointF from = flickable->mapFromScene(view.center());
        QList<QPointF> path;
        for (int i = 0; i <= 10; ++i)
            path.append(from + step * (i / 10.0));
        // A pause at the end, so that the content stops where the finger lifts.
        path.append(path.last());
        path.append(path.last());
        if (!drag(flickable, path))
            return false;
        QTest::qWaitFor([flickable] { return !flickable->property("moving").toBool(); }, 5000);
    }
    return fail(QStringLiteral("%1 cannot be scrolled into view").arg(item->objectName()));
}

// All points are turned into window points before the press, so an item that moves along with the
// finger does not bend the path, and a point out of reach fails before anything is pressed.
bool UiFixture::drag(QQuickItem *item, const QList<QPointF> &points)
{
    if (points.isEmpty())
        return fail(QStringLiteral("a drag needs a point"));
    QList<QPoint> on;
    for (const QPointF &at : points) {
        QPoint point;
        if (!placeOf(item, at, &point))
            return false;
        on.append(point);
    }
    QTest::mousePress(shownWindow, Qt::LeftButton, Qt::NoModifier, on.first());
    for (qsizetype i = 1; i < on.size(); ++i)
        QTest::mouseMove(shownWindow, on[i], 16);
    QTest::mouseRelease(shownWindow, Qt::LeftButton, Qt::NoModifier, on.last(), 16);
    return true;
}

bool UiFixture::touchDrag(QQuickItem *item, const QList<QPointF> &points)
{
    if (points.isEmpty())
        return fail(QStringLiteral("a drag needs a point"));
    QList<QPoint> on;
    for (const QPointF &at : points) {
        QPoint point;
        if (!placeOf(item, at, &point))
            return false;
        on.append(point);
    }
    // Qt Quick hands on one touch movement per frame, as a device's screen does: each step
    // of the finger waits for a frame, so that none is folded into the next.
    auto nextFrame = [this] {
        // The spy is set up before the update is asked for, so the frame that follows cannot be
        // missed.
        QSignalSpy frames(shownWindow, &QQuickWindow::frameSwapped);
        shownWindow->update();
        QTest::qWaitFor([&frames] { return frames.count() >= 1; }, 2000);
    };
    QTest::touchEvent(shownWindow, touchScreen).press(0, on.first(), shownWindow);
    nextFrame();
    for (qsizetype i = 1; i < on.size(); ++i) {
        QTest::touchEvent(shownWindow, touchScreen).move(0, on[i], shownWindow);
        nextFrame();
    }
    QTest::touchEvent(shownWindow, touchScreen).release(0, on.last(), shownWindow);
    QCoreApplication::processEvents();
    return true;
}

QString UiFixture::settle() const
{
    return shownWindow ? UiChecks::settle(shownWindow) : QStringLiteral("no window");
}

// An unsettled window gives that one fault, prefixed with the shot's name, and no picture is
// checked. This also covers a missing window, which settle reports, so verifyShot is not called
// with null.
QStringList UiFixture::shoot(const QString &suite, const QString &name,
                             UiChecks::Checks checks) const
{
    const QString unsettled = settle();
    if (!unsettled.isEmpty())
        return {name + QStringLiteral(": ") + unsettled};
    return UiChecks::verifyShot(shownWindow, suite, name, checks);
}
