#pragma once

#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

// Facts of the device and its screen, and the device behaviours the screens ask for.
class Device : public QObject
{
    Q_OBJECT

public:
    enum class Orientation { Unknown, Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight };
    Q_ENUM(Orientation)

    using QObject::QObject;

    // Screen density in dots per inch.
    virtual double screenDpi() const = 0;
    // Screen size in pixels.
    virtual QSize screenSize() const = 0;
    // Operating system as the runtime describes it ("Linux 6.1 ...", "iPhone OS 16.0", ...).
    virtual QString osDescription() const = 0;
    // Processor family: "ARM", "x86", "x86_64", ...
    virtual QString cpuArchitecture() const = 0;
    // The user's preferred languages, most wanted first, as "en_GB", "de_DE", ...
    virtual QStringList preferredLanguages() const = 0;
    // Kind of runtime hosting the client: "Desktop" for an installed application.
    virtual QString runtimeType() const = 0;

    // Keep the screen on and the device from idle sleep.
    virtual void setKeepAwake(bool keepAwake) = 0;
    virtual bool keepAwake() const = 0;
    // Let the application go on running when it is sent to the background.
    virtual void setRunInBackground(bool run) = 0;
    virtual bool runInBackground() const = 0;

    virtual Orientation orientation() const = 0;
    // Only meaningful while orientationChanging() is being delivered: the change is refused
    // and orientationChanged() is not sent.
    virtual void cancelOrientationChange() = 0;

signals:
    void orientationChanging(Device::Orientation before, Device::Orientation after);
    void orientationChanged(Device::Orientation before, Device::Orientation after);
    void backKeyPressed();
};
