#pragma once

#include "platform/Device.h"

#include <QList>

// A device whose facts a test sets; remembers every request and lets the test press the back
// key and turn the device.
class RecordingDevice : public Device
{
    Q_OBJECT

public:
    using Device::Device;

    double screenDpi() const override { return dpi; }
    QSize screenSize() const override { return size; }
    QString osDescription() const override { return os; }
    QString cpuArchitecture() const override { return architecture; }
    QStringList preferredLanguages() const override { return languages; }
    QString runtimeType() const override { return runtime; }

    void setKeepAwake(bool keepAwake) override;
    bool keepAwake() const override { return awake; }
    void setRunInBackground(bool run) override;
    bool runInBackground() const override { return background; }

    Orientation orientation() const override { return current; }
    void cancelOrientationChange() override;

    // Turns the device; returns false when a listener cancelled the change.
    bool turnTo(Orientation after);
    void pressBackKey() { emit backKeyPressed(); }

    double dpi = 160;
    QSize size{360, 640};
    QString os = QStringLiteral("Linux 6.1");
    QString architecture = QStringLiteral("x86_64");
    QStringList languages{QStringLiteral("en_US")};
    QString runtime = QStringLiteral("Desktop");

    QList<bool> keepAwakeRequests;
    QList<bool> runInBackgroundRequests;
    int cancelledChanges = 0;

private:
    bool awake = false;
    bool background = false;
    Orientation current = Orientation::Portrait;
    bool delivering = false;
    bool cancelled = false;
};
