/*
 * Runs a private nginx for a test: it checks the prerequisites, writes a configuration into the
 * given directory, launches the process and waits until its port answers. The options chosen
 * through the setters are read when start() builds the configuration, so they must be set before
 * it. The URLs are built from the port that a successful start() stores, and are useful only after
 * it. Destroying the object stops the server.
 */
#include "NginxRtmpServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace interop {

NginxRtmpServer::NginxRtmpServer(QString dir) : dir(std::move(dir)) {}

NginxRtmpServer::~NginxRtmpServer()
{
    stop();
}

bool NginxRtmpServer::available(QString *why)
{
    if (!programExists(QStringLiteral("nginx"))) {
        *why = QStringLiteral("nginx is not installed (Debian nginx-light)");
        return false;
    }
    if (!QFileInfo::exists(QString::fromLatin1(modulePath))) {
        *why = QStringLiteral("the nginx RTMP module is not installed (Debian libnginx-mod-rtmp)");
        return false;
    }
    return true;
}

QString NginxRtmpServer::configText(quint16 port) const
{
    QString text;
    text += QStringLiteral("load_module %1;\n").arg(QString::fromLatin1(modulePath));
    // The user directive has a meaning only for a privileged process, and nginx warns about it
    // otherwise.
    if (::geteuid() == 0)
        text += QStringLiteral("user root;\n");
    // In the foreground nginx stays the direct child of BackgroundProcess, so isRunning() and
    // stop() act on the server itself. Without a master, the pid file names the process that
    // serves the connections.
    text += QStringLiteral("daemon off;\nmaster_process off;\n");
    text += QStringLiteral("error_log %1 info;\n").arg(errorLog());
    text += QStringLiteral("pid %1;\n").arg(pidFile());
    // Each connection also holds a descriptor.
    text += QStringLiteral("worker_rlimit_nofile %1;\n").arg(maxConnections + 64);
    // With the default of 256 connections the descriptor limit above is 320, which leaves 64 for
    // logs, the listening socket and other files.
    text += QStringLiteral("events { worker_connections %1; }\n").arg(maxConnections);
    text += QStringLiteral("rtmp {\n  server {\n    listen 127.0.0.1:%1;\n    chunk_size 4096;\n"
                           "    application live { live on;%2 }\n")
                .arg(port)
                .arg(publishNotify ? QStringLiteral(" publish_notify on;") : QString());
    if (!vodFolder.isEmpty())
        text += QStringLiteral("    application vod { play %1; }\n").arg(vodFolder);
    text += QStringLiteral("  }\n}\n");
    return text;
}

bool NginxRtmpServer::start(QString *error)
{
    QString why;
    if (!available(&why)) {
        *error = why;
        return false;
    }
    // The directory must exist before the configuration can be opened in it; one that is already
    // there is fine.
    QDir().mkpath(dir);
    // Another process may take the port between the pick and nginx's bind: try a few.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const quint16 port = pickFreePort();
        const QString confPath = dir + QStringLiteral("/nginx.conf");
        QFile conf(confPath);
        if (!conf.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            *error = conf.errorString();
            return false;
        }
        conf.write(configText(port).toUtf8());
        // Closing flushes the text to disk before nginx reads it.
        conf.close();
        // A program that cannot be launched will not do better on another port, so this failure
        // ends the attempts. -e sends messages from before the configuration is read to the same
        // log.
        if (!process.start(QStringLiteral("nginx"),
                           {QStringLiteral("-p"), dir, QStringLiteral("-e"), errorLog(),
                            QStringLiteral("-c"), confPath},
                           error))
            return false;
        // An answering port alone proves little, since another process may have taken it; our
        // nginx must also still be alive.
        if (waitForListening(port, 10000) && process.isRunning()) {
            listenPort = port;
            return true;
        }
        // The failed process is ended before the next round rewrites the configuration. Each round
        // replaces *error, so the caller sees the last attempt, and the text counts only when
        // start() returns false.
        process.stop();
        QFile log(errorLog());
        log.open(QIODevice::ReadOnly);
        *error = QStringLiteral("nginx did not listen on %1: %2 %3")
                     .arg(port)
                     .arg(QString::fromUtf8(process.readAllErrors()))
                     .arg(QString::fromUtf8(log.readAll().right(2000)));
    }
    return false;
}

void NginxRtmpServer::stop()
{
    process.stop();
}

QString NginxRtmpServer::appUrl() const
{
    return QStringLiteral("rtmp://127.0.0.1:%1/live").arg(listenPort);
}

QString NginxRtmpServer::streamUrl(const QString &name) const
{
    return appUrl() + QLatin1Char('/') + name;
}

QString NginxRtmpServer::vodUrl(const QString &file) const
{
    return QStringLiteral("rtmp://127.0.0.1:%1/vod/%2").arg(listenPort).arg(file);
}

QString NginxRtmpServer::pidFile() const
{
    return dir + QStringLiteral("/nginx.pid");
}

qint64 NginxRtmpServer::pid() const
{
    QFile file(pidFile());
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // The number is followed by a newline in the file. Text that is not a number gives 0, the same
    // answer as a missing file.
    return file.readAll().trimmed().toLongLong();
}

QString NginxRtmpServer::errorLog() const
{
    return dir + QStringLiteral("/error.log");
}

} // namespace interop
