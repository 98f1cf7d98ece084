#pragma once

#include <QList>
#include <QString>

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
        bool operator==(const Interface &) const = default;
    };

    static constexpr const char *WIFI = "WIFI";

    virtual ~NetworkInfo() = default;

    // Whether the platform can list its interfaces at all.
    virtual bool isSupported() const = 0;
    virtual QList<Interface> interfaces() const = 0;
};
