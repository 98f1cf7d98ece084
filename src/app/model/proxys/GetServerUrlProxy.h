#pragma once

#include "mvc/Proxy.h"

#include <QObject>

// Fetches the media server's configuration file.
class GetServerUrlProxy : public QObject, public mvc::Proxy
{
    Q_OBJECT

public:
    static constexpr const char *NAME = "getserverurlproxy";

    GetServerUrlProxy();

    // Stores the file's pairs in the session state, then a host asks for the slide list and a
    // guest goes straight to the media-server connection.
    void getServerUrlFromFile();
};
