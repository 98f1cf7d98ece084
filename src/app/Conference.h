#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>

#include "platform/Device.h"

class DynamicSplash;

// The application object: initialises the layout factor, shows the splash screen and then the
// first screen, and holds the device policies of a running client (normal idle, no turning
// into portrait, the back key). The QML file Conference.qml draws the active screen and the
// open popups over a white background.
//
// Screens are drawn by the QML file registered for their class (or the nearest base class
// with one); the file's root item receives the screen object in its property `view`.
class Conference : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool splashVisible READ splashVisible NOTIFY splashVisibleChanged)
    Q_PROPERTY(QObject *splash READ splash CONSTANT)
    Q_PROPERTY(QObject *activeView READ activeView NOTIFY activeViewChanged)
    Q_PROPERTY(QUrl activeViewSource READ activeViewSource NOTIFY activeViewChanged)
    Q_PROPERTY(QString backgroundColor READ backgroundColor CONSTANT)

public:
    using ScreenFactory = std::function<QObject *()>;

    explicit Conference(QObject *parent = nullptr);
    ~Conference() override;

    static Conference *instance();

    // The first screen; when none is set the splash stays up until one is.
    static void setFirstScreenFactory(ScreenFactory factory);
    static void registerScreenQml(const QString &className, const QUrl &qml);
    static QUrl screenQml(const QObject *screen);

    // Makes the shell's C++ objects known to QML (module "Conference" 1.0): the singletons
    // App (this object), ScreenNavigator, PopupHost, Scaling, Device and Fonts. (Not "Conference":
    // QML would take that name for Conference.qml itself.) Also picks the controls' style, so
    // call it before the first QML engine is made.
    static void registerQmlTypes();

    // While initialising: the layout factor, the fonts, the popup's drawing; then the splash.
    void initialize();
    // Once the window is up: normal idle, the orientation policy and the back key.
    void applicationComplete();

    bool splashVisible() const { return splashShown; }
    QObject *splash() const;
    QObject *activeView() const;
    QUrl activeViewSource() const;
    QString backgroundColor() const { return QStringLiteral("#ffffff"); }

signals:
    void splashVisibleChanged();
    void activeViewChanged();
    // The back key on the bottom screen: the platform's way out of the application.
    void exitRequested();

private:
    void splashTimeElapsed();
    void showFirstScreenWhenReady();
    void orientationChanging(Device::Orientation before, Device::Orientation after);
    void backKeyPressed();

    DynamicSplash *splashScreen = nullptr;
    bool splashShown = false;
    bool splashTimeOver = false;
    bool initialized = false;
    bool completed = false;
    QPointer<Device> policyDevice;
};
