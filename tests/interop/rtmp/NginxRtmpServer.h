#pragma once

#include "ExternalProcess.h"

#include <QString>

namespace interop {

// nginx with its RTMP module, in the foreground and in one process, on 127.0.0.1 and a free port,
// with every path it writes under the given directory.
class NginxRtmpServer
{
public:
    static constexpr const char *modulePath = "/usr/lib/nginx/modules/ngx_rtmp_module.so";

    explicit NginxRtmpServer(QString dir);
    // Also serve the FLV files of a folder as recorded streams of the application "vod".
    void setVodFolder(const QString &folder) { vodFolder = folder; }
    // Room for a crowd of clients (256 connections otherwise).
    void setMaxConnections(int count) { maxConnections = count; }
    // Players that asked for a stream before it was published hear "NetStream.Play.PublishNotify"
    // when it starts, as they do from the meeting service.
    void setPublishNotify(bool on) { publishNotify = on; }
    ~NginxRtmpServer();

    static bool available(QString *why);
    // The configuration for the given port; written by start().
    QString configText(quint16 port) const;
    bool start(QString *error);
    void stop();

    quint16 port() const { return listenPort; }
    QString appUrl() const;
    QString streamUrl(const QString &name) const;
    QString vodUrl(const QString &file) const;
    QString errorLog() const;
    // nginx's process (it runs as one, master_process off), from its pid file; 0 when unknown.
    qint64 pid() const;

private:
    QString pidFile() const;

    QString dir;
    QString vodFolder;
    int maxConnections = 256;
    bool publishNotify = false;
    quint16 listenPort = 0;
    BackgroundProcess process;
};

} // namespace interop
