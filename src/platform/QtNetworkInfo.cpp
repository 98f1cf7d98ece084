/*
 * Takes a fresh snapshot of the network interfaces on each call and, separately, turns Qt's
 * reachability and transport signals into change notices. The two halves share no state. A notice
 * carries only its kind, so a handler that needs details has to call interfaces() again.
 */
#include "QtNetworkInfo.h"

#include <QFileInfo>
#include <QNetworkInformation>
#include <QNetworkInterface>
#include <QObject>

#include <memory>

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
    // The name becomes part of a path, so one with a slash or a leading dot is refused. An empty
    // sysNet turns the folder check off.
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
        // Every Wi-Fi interface gets the same display name; systemName still tells them apart.
        entry.name = isWifi(ni) ? QString::fromLatin1(WIFI) : ni.name();
        const auto flags = ni.flags();
        entry.active =
            flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning);
        for (const QNetworkAddressEntry &address : ni.addressEntries())
            entry.addresses.append(address.ip().toString());
        list.append(entry);
    }
    return list;
}

void QtNetworkInfo::watchChanges(const QObject *context, ChangeHandler handler)
{
    if (!context || !handler)
        return;
    // The backend is loaded once per process, so a later watcher finds the instance already there.
    if (!QNetworkInformation::instance() && !QNetworkInformation::loadDefaultBackend())
        return;
    QNetworkInformation *information = QNetworkInformation::instance();
    if (!information)
        return;
    auto shared = std::make_shared<ChangeHandler>(std::move(handler));
    auto reachable = [](QNetworkInformation::Reachability r) {
        return r == QNetworkInformation::Reachability::Online ||
               r == QNetworkInformation::Reachability::Site;
    };
    // Seeded with the present state, so starting online reports nothing. Going from Online to
    // Local to Online gives one notice, while Online to Site gives none.
    auto last = std::make_shared<bool>(reachable(information->reachability()));
    QObject::connect(information, &QNetworkInformation::reachabilityChanged, context,
                     [shared, last, reachable](QNetworkInformation::Reachability now) {
                         const bool back = reachable(now) && !*last;
                         *last = reachable(now);
                         if (back)
                             (*shared)(Change::ReachabilityBack);
                     });
    // With `context` as receiver, both connections end when it is destroyed, and the shared
    // handler is released with them.
    QObject::connect(information, &QNetworkInformation::transportMediumChanged, context,
                     [shared](QNetworkInformation::TransportMedium) {
                         (*shared)(Change::ActiveInterfaceChanged);
                     });
}
