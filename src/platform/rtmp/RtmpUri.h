#pragma once

#include <QString>

// rtmp://host[:port]/app[/instance][?query]: where to connect and what the connect command
// names. The application is everything after the host (instance and query included), as
// Flash Player sends it; tcUrl is the address as given.
struct RtmpUri
{
    static constexpr quint16 defaultPort = 1935;

    QString host;
    quint16 port = defaultPort;
    QString app;
    QString tcUrl;

    // False for anything but a plain rtmp address with a host.
    static bool parse(const QString &text, RtmpUri *uri, QString *error);
};
