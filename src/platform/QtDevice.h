#pragma once

#include "Device.h"

#include <QPointer>

class QScreen;

// Screen facts from QScreen, system facts from QSysInfo and QLocale, the back key from the
// key events of the application, orientation from the primary screen.
class QtDevice : public Device
{
    Q_OBJECT

public:
    explicit QtDevice(QObject *parent = nullptr);

    double screenDpi() const override;
    QSize screenSize() const override;
    QString osDescription() const override;
    QString cpuArchitecture() const override;
    QStringList preferredLanguages() const override;
    QString runtimeType() const override;

    void setKeepAwake(bool keepAwake) override;
    bool keepAwake() const override;
    void setRunInBackground(bool run) override;
    bool runInBackground() const override;

    Orientation orientation() const override;
    void cancelOrientationChange() override;

    static Orientation fromQt(Qt::ScreenOrientation orientation);
    static Qt::ScreenOrientation toQt(Orientation orientation);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void screenOrientationChanged(Qt::ScreenOrientation orientation);
    void applyKeepAwake();

    QPointer<QScreen> screen;
    Orientation current = Orientation::Unknown;
    bool awake = false;
    bool background = false;
    bool delivering = false;
    bool cancelled = false;
};
