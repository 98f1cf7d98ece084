#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QObject;

// The device's network interfaces. A Wi-Fi interface is reported under the name "WIFI",
// whatever the system calls it, so that callers can look for it by that name.
class NetworkInfo
{
public:
    struct Interface
    {
        QString name;       // "WIFI" for Wi-Fi, else the system's name ("eth0", "mobile", ...)
        QString systemName; // the system's own name
        bool active = false;
        QStringList addresses; // the interface's IP addresses, as QHostAddress writes them
        bool operator==(const Interface &) const = default;
    };

    static constexpr const char *WIFI = "WIFI";

    // What the platform tells about the device's network as a whole.
    enum class Change {
        ActiveInterfaceChanged, // traffic now leaves by another interface (Wi-Fi to cellular)
        ReachabilityBack,       // the network can be reached again after it could not
    };
    using ChangeHandler = std::function<void(Change)>;

    virtual ~NetworkInfo() = default;

    // Whether the platform can list its interfaces at all.
    virtual bool isSupported() const = 0;
    virtual QList<Interface> interfaces() const = 0;
    // Calls `handler` for each change the platform reports, until `context` is destroyed.
    // Platforms that report none never call it.
    virtual void watchChanges(const QObject *context, ChangeHandler handler) = 0;

    // Whether an active interface holds that address (empty: none does).
    bool isActiveAddress(const QString &address) const
    {
        if (address.isEmpty())
            return false;
        for (const Interface &entry : interfaces()) {
            if (entry.active && entry.addresses.contains(address))
                return true;
        }
        return false;
    }
};
