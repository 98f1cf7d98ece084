#pragma once

#include <QObject>

// The process-wide layout factor by screen density. It is set once while the application is
// being initialised, before any screen is built; skins follow its change signal.
class Scaling : public QObject
{
    Q_OBJECT
    Q_PROPERTY(
        double SCALING_FACTOR READ scalingFactor WRITE setScalingFactor NOTIFY scalingFactorChanged)

public:
    static Scaling *instance();

    static double scalingFactor();
    static void setScalingFactor(double factor);

    // `size` times SCALING_FACTOR; with `flag` set, doubled again on screens of 240 dpi or more.
    static double rescale(double size, bool flag = false);
    // The factor for a screen density in dots per inch.
    static double factorForDpi(double dpi);
    // Sets SCALING_FACTOR from the device's screen density.
    static void initialise();

    // rescale() for QML.
    Q_INVOKABLE double scaled(double size, bool flag = false) const { return rescale(size, flag); }

signals:
    void scalingFactorChanged();

private:
    explicit Scaling(QObject *parent = nullptr);

    double factor = 1;
};
