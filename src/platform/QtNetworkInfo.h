#pragma once

#include "NetworkInfo.h"

class QNetworkInterface;

// Lists the interfaces through QNetworkInterface. An interface counts as active when it is
// up and running; Wi-Fi is recognised by its type or, on Linux, by its wireless entry in
// /sys/class/net. Changes come from QNetworkInformation's default backend (NetworkManager or
// GLib on Linux, the system's own on Android and iOS); where none loads, none are reported.
class QtNetworkInfo : public NetworkInfo
{
public:
    // `sysNetFolder` lets tests point the Linux Wi-Fi check at a folder of their own.
    explicit QtNetworkInfo(QString sysNetFolder = QStringLiteral("/sys/class/net"));

    bool isSupported() const override;
    QList<Interface> interfaces() const override;
    void watchChanges(const QObject *context, ChangeHandler handler) override;

    bool isWifi(const QNetworkInterface &networkInterface) const;

private:
    QString sysNet;
};
