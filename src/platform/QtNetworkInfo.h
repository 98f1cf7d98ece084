#pragma once

#include "NetworkInfo.h"

class QNetworkInterface;

// Lists the interfaces through QNetworkInterface. An interface counts as active when it is
// up and running; Wi-Fi is recognised by its type or, on Linux, by its wireless entry in
// /sys/class/net.
class QtNetworkInfo : public NetworkInfo
{
public:
    // `sysNetFolder` lets tests point the Linux Wi-Fi check at a folder of their own.
    explicit QtNetworkInfo(QString sysNetFolder = QStringLiteral("/sys/class/net"));

    bool isSupported() const override;
    QList<Interface> interfaces() const override;

    bool isWifi(const QNetworkInterface &networkInterface) const;

private:
    QString sysNet;
};
