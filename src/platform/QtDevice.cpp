#include "QtDevice.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QScreen>
#include <QSysInfo>
#include <QWindow>

#if defined(Q_OS_ANDROID)
#include <QJniObject>
#include <QtCore/qcoreapplication_platform.h>
#endif

QtDevice::QtDevice(QObject *parent) : Device(parent)
{
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        screen = app->primaryScreen();
        app->installEventFilter(this);
    }
    if (screen) {
        current = fromQt(screen->orientation());
        connect(screen, &QScreen::orientationChanged, this, &QtDevice::screenOrientationChanged);
    }
}

double QtDevice::screenDpi() const
{
    return screen ? screen->physicalDotsPerInch() : 96.0;
}

QSize QtDevice::screenSize() const
{
    return screen ? screen->size() : QSize(360, 640);
}

QString QtDevice::osDescription() const
{
    const QString type = QSysInfo::productType();
    if (type == QLatin1String("ios")) {
        // The description the rest of the client looks for on an iPhone or iPad.
        return QStringLiteral("iPhone OS ") + QSysInfo::productVersion();
    }
    if (type == QLatin1String("windows")) {
        return QStringLiteral("Windows ") + QSysInfo::productVersion();
    }
    if (type == QLatin1String("macos") || type == QLatin1String("osx")) {
        return QStringLiteral("Mac OS ") + QSysInfo::productVersion();
    }
    return QSysInfo::kernelType().left(1).toUpper() + QSysInfo::kernelType().mid(1) +
           QLatin1Char(' ') + QSysInfo::kernelVersion();
}

QString QtDevice::cpuArchitecture() const
{
    const QString arch = QSysInfo::currentCpuArchitecture();
    if (arch.startsWith(QLatin1String("arm"))) {
        return QStringLiteral("ARM");
    }
    if (arch == QLatin1String("i386")) {
        return QStringLiteral("x86");
    }
    return arch;
}

QStringList QtDevice::preferredLanguages() const
{
    QStringList list;
    for (QString language : QLocale::system().uiLanguages()) {
        language.replace(QLatin1Char('-'), QLatin1Char('_'));
        if (!list.contains(language)) {
            list.append(language);
        }
    }
    return list;
}

QString QtDevice::runtimeType() const
{
    // The client is always an installed application, never hosted by a browser.
    return QStringLiteral("Desktop");
}

void QtDevice::setKeepAwake(bool keepAwake)
{
    if (awake == keepAwake) {
        return;
    }
    awake = keepAwake;
    applyKeepAwake();
}

bool QtDevice::keepAwake() const
{
    return awake;
}

void QtDevice::applyKeepAwake()
{
#if defined(Q_OS_ANDROID)
    const bool on = awake;
    QNativeInterface::QAndroidApplication::runOnAndroidMainThread([on] {
        QJniObject activity = QNativeInterface::QAndroidApplication::context();
        QJniObject window = activity.callObjectMethod("getWindow", "()Landroid/view/Window;");
        if (window.isValid()) {
            constexpr jint flagKeepScreenOn = 128;
            window.callMethod<void>(on ? "addFlags" : "clearFlags", "(I)V", flagKeepScreenOn);
        }
    });
#endif
    // Desktop systems have no idle sleep that an application window is expected to hold off;
    // the request is kept and reported by keepAwake().
}

void QtDevice::setRunInBackground(bool run)
{
    background = run;
    // Qt keeps the event loop of a backgrounded application running unless the platform
    // suspends it; declaring background modes is the application bundle's business.
}

bool QtDevice::runInBackground() const
{
    return background;
}

Device::Orientation QtDevice::orientation() const
{
    return current;
}

void QtDevice::cancelOrientationChange()
{
    if (delivering) {
        cancelled = true;
    }
}

void QtDevice::screenOrientationChanged(Qt::ScreenOrientation orientation)
{
    const Orientation before = current;
    const Orientation after = fromQt(orientation);
    if (after == before) {
        return;
    }
    delivering = true;
    cancelled = false;
    emit orientationChanging(before, after);
    delivering = false;
    if (cancelled) {
        // Keep drawing in the orientation we had; the window system rotates nothing.
        const auto windows = QGuiApplication::topLevelWindows();
        for (QWindow *window : windows) {
            window->reportContentOrientationChange(toQt(before));
        }
        return;
    }
    current = after;
    emit orientationChanged(before, after);
}

bool QtDevice::eventFilter(QObject *watched, QEvent *event)
{
    const bool press = event->type() == QEvent::KeyPress;
    if ((press || event->type() == QEvent::KeyRelease) && qobject_cast<QWindow *>(watched)) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Back) {
            // The press is eaten too, so the platform's own handling (closing the
            // application) never sees the key; the shell decides what it does.
            if (!press && !key->isAutoRepeat()) {
                emit backKeyPressed();
            }
            return true;
        }
    }
    return Device::eventFilter(watched, event);
}

Device::Orientation QtDevice::fromQt(Qt::ScreenOrientation orientation)
{
    switch (orientation) {
    case Qt::PortraitOrientation:
        return Orientation::Portrait;
    case Qt::InvertedPortraitOrientation:
        return Orientation::PortraitUpsideDown;
    case Qt::LandscapeOrientation:
        return Orientation::LandscapeLeft;
    case Qt::InvertedLandscapeOrientation:
        return Orientation::LandscapeRight;
    default:
        return Orientation::Unknown;
    }
}

Qt::ScreenOrientation QtDevice::toQt(Orientation orientation)
{
    switch (orientation) {
    case Orientation::Portrait:
        return Qt::PortraitOrientation;
    case Orientation::PortraitUpsideDown:
        return Qt::InvertedPortraitOrientation;
    case Orientation::LandscapeLeft:
        return Qt::LandscapeOrientation;
    case Orientation::LandscapeRight:
        return Qt::InvertedLandscapeOrientation;
    default:
        return Qt::PrimaryOrientation;
    }
}
