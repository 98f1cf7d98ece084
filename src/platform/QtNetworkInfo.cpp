#include "QtNetworkInfo.h"

#include <QFileInfo>
#include <QNetworkInterface>

QtNetworkInfo::QtNetworkInfo(QString sysNetFolder) : sysNet(std::move(sysNetFolder)) {}

bool QtNetworkInfo::isSupported() const
{
    return true;
}

bool QtNetworkInfo::isWifi(const QNetworkInterface &networkInterface) const
{
    if (networkInterface.type() == QNetworkInterface::Wifi) {
        return true;
    }
    const QString name = networkInterface.name();
    if (sysNet.isEmpty() || name.isEmpty() || name.contains(QLatin1Char('/')) ||
        name.startsWith(QLatin1Char('.'))) {
        return false;
    }
    // Linux reports Wi-Fi cards as Ethernet; their wireless folder tells them apart.
    return QFileInfo(sysNet + QLatin1Char('/') + name + QStringLiteral("/wireless")).exists() ||
           QFileInfo(sysNet + QLatin1Char('/') + name + QStringLiteral("/phy80211")).exists();
}

QList<NetworkInfo::Interface> QtNetworkInfo::interfaces() const
{
    QList<Interface> list;
    const auto all = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &ni : all) {
        Interface entry;
        entry.systemName = ni.name();
        entry.name = isWifi(ni) ? QString::fromLatin1(WIFI) : ni.name();
        const auto flags = ni.flags();
        entry.active =
            flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning);
        list.append(entry);
    }
    return list;
}
