/*
 * Decides which screen the client shows, when the splash gives way to it, and how the device's
 * back key and rotation are answered. Screens are registered in a static registry and
 * ScreenNavigator holds the active one; the QML side reads both through activeView and
 * activeViewSource. initialize() starts the splash timer, and applicationComplete() connects the
 * device once the QML is loaded. Both do their work only once.
 */
#include "Conference.h"

#include "DynamicSplash.h"
#include "ShippedFonts.h"
#include "platform/PlatformServices.h"
#include "platform/PopupHost.h"
#include "platform/ScreenNavigator.h"
#include "util/layout/Scaling.h"

#include <QQmlEngine>

#include "Views/Skins/SkinRules.h"
#include "Views/components/SlidePictureStore.h"
#include <QQuickStyle>

namespace {

// Kept apart from the Conference object, so screens can be registered before one exists and stay
// registered after it is gone.
struct Registry
{
    Conference::ScreenFactory firstScreen;
    QHash<QString, QUrl> screenQml;
};

Registry &registry()
{
    static Registry r;
    return r;
}

// The QPointer turns null by itself when the object is destroyed.
QPointer<Conference> &current()
{
    static QPointer<Conference> c;
    return c;
}

} // namespace

Conference::Conference(QObject *parent) : QObject(parent), splashScreen(new DynamicSplash(this))
{
    current() = this;
    connect(ScreenNavigator::instance(), &ScreenNavigator::activeViewChanged, this,
            &Conference::activeViewChanged);
}

Conference::~Conference()
{
    // A newer Conference may have taken the place, and its entry must stay.
    if (current() == this) {
        current() = nullptr;
    }
}

Conference *Conference::instance()
{
    return current();
}

void Conference::setFirstScreenFactory(ScreenFactory factory)
{
    registry().firstScreen = std::move(factory);
    // The factory may arrive after the splash time is over, and then nothing else would show the
    // first screen.
    if (Conference *c = current()) {
        c->showFirstScreenWhenReady();
    }
}

void Conference::registerScreenQml(const QString &className, const QUrl &qml)
{
    registry().screenQml.insert(className, qml);
    if (Conference *c = current()) {
        // The active screen has not changed, but its QML may have just become known, so whoever
        // listens has to read activeViewSource again.
        emit c->activeViewChanged();
    }
}

QUrl Conference::screenQml(const QObject *screen)
{
    if (!screen) {
        return {};
    }
    // Searches from the object's own class up through its bases, so a screen without an entry of
    // its own uses that of the nearest base class.
    for (const QMetaObject *meta = screen->metaObject(); meta; meta = meta->superClass()) {
        const auto found = registry().screenQml.constFind(QString::fromLatin1(meta->className()));
        if (found != registry().screenQml.constEnd()) {
            return found.value();
        }
    }
    return {};
}

void Conference::registerQmlTypes()
{
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    // Skins draw every control themselves; the plain style leaves them room to, and looks
    // the same on every platform.
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    const char *uri = "Conference";
    qmlRegisterSingletonInstance(uri, 1, 0, "ScreenNavigator", ScreenNavigator::instance());
    qmlRegisterType<SlidePicture>(uri, 1, 0, "SlidePicture");
    qmlRegisterSingletonInstance(uri, 1, 0, "PopupHost", PopupHost::instance());
    qmlRegisterSingletonInstance(uri, 1, 0, "Scaling", Scaling::instance());
    qmlRegisterSingletonInstance<QObject>(uri, 1, 0, "Device", PlatformServices::device());
    qmlRegisterSingletonInstance(uri, 1, 0, "Fonts", ShippedFonts::instance());
    // A module of its own: the theme reads Scaling from this one.
    qmlRegisterSingletonType(QUrl(QStringLiteral("qrc:/app/Views/Skins/Theme.qml")),
                             "Conference.Theme", 1, 0, "Theme");
    SkinRules::registerQmlTypes();
    qmlRegisterSingletonType<Conference>(
        uri, 1, 0, "App", [](QQmlEngine *, QJSEngine *) -> QObject * {
            Conference *c = Conference::instance();
            // The object belongs to C++ code; without this the QML engine could take ownership and
            // delete it.
            QQmlEngine::setObjectOwnership(c, QQmlEngine::CppOwnership);
            return c;
        });
}

void Conference::initialize()
{
    if (initialized) {
        return;
    }
    initialized = true;
    // Before any screen exists, so every layout is built with the final factor.
    Scaling::initialise();
    ShippedFonts::registerAll();
    PopupHost::registerPopupQml(
        QStringLiteral("MyPopupComponent"),
        QUrl(QStringLiteral("qrc:/app/Views/renderers/MyPopupComponent.qml")));

    splashShown = true;
    emit splashVisibleChanged();
    // The splash stays for at least this time, even when the first screen's factory is known at
    // once.
    PlatformServices::timers()->singleShot(DynamicSplash::MINIMUM_TIME_MS, this,
                                           [this]() { splashTimeElapsed(); });
}

void Conference::applicationComplete()
{
    if (completed) {
        return;
    }
    completed = true;
    Device *device = PlatformServices::device();
    policyDevice = device;
    // The meeting screen holds the device awake while it is shown; elsewhere it may sleep.
    device->setKeepAwake(false);
    connect(device, &Device::orientationChanging, this, &Conference::orientationChanging);
    connect(device, &Device::backKeyPressed, this, &Conference::backKeyPressed);
}

QObject *Conference::splash() const
{
    return splashScreen;
}

QObject *Conference::activeView() const
{
    return ScreenNavigator::instance()->activeView();
}

QUrl Conference::activeViewSource() const
{
    return screenQml(activeView());
}

void Conference::splashTimeElapsed()
{
    splashTimeOver = true;
    showFirstScreenWhenReady();
}

// Called when the splash time ends and when a factory is set, so whichever comes last shows the
// screen. Earlier calls return without effect, and later ones leave an active screen alone.
void Conference::showFirstScreenWhenReady()
{
    if (!initialized || !splashTimeOver || !registry().firstScreen) {
        return;
    }
    ScreenNavigator *navigator = ScreenNavigator::instance();
    if (!navigator->activeView()) {
        navigator->resetTo(registry().firstScreen);
    }
    // The splash goes only once a screen is active, so there is no empty moment between them, and
    // the change is reported once.
    if (splashShown && navigator->activeView()) {
        splashShown = false;
        emit splashVisibleChanged();
    }
}

void Conference::orientationChanging(Device::Orientation, Device::Orientation after)
{
    // Turning to portrait is refused; other orientations pass. Before applicationComplete() there
    // is no policyDevice to ask.
    if (after == Device::Orientation::Portrait && policyDevice) {
        policyDevice->cancelOrientationChange();
    }
}

void Conference::backKeyPressed()
{
    // The navigator gets the key first; only when it has no use for it does the client ask to end,
    // which ClientStartup connects to quit().
    if (!ScreenNavigator::instance()->handleBackKey()) {
        emit exitRequested();
    }
}
