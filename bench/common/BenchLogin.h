#pragma once

// Signing in to the local meeting service and joining its media server as the client does, for
// benchmarks that drive the media layer without a whole client: the host by its password, a guest
// by the meeting's guest code. The service takes one host connection at a time, so a second
// connection to the same meeting is a guest's.

#include "MeetingServiceProcess.h"

#include "platform/rtmp/NetConnection.h"
#include "platform/rtmp/RtmpServices.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

#include <cstdio>
#include <functional>
#include <memory>

namespace benchlogin {

// Runs the event loop until done() holds or the time is up.
inline void waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

struct Login
{
    QString conferenceId;
    QString userId;
    bool host = false;
};

// A host signs in with user name and password, a guest with a display name and the guest code.
inline Login signIn(MeetingServiceProcess &service, bool host, const QString &name,
                    const QString &secret)
{
    QNetworkAccessManager network;
    QNetworkRequest request(service.url(QStringLiteral("cp/users/checkMobile.php")));
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("action"),
                      host ? QStringLiteral("verify_host") : QStringLiteral("verify_invitedGuest"));
    form.addQueryItem(QStringLiteral("username"), name);
    form.addQueryItem(QStringLiteral("password"), secret);
    QNetworkReply *reply = network.post(request, form.toString(QUrl::FullyEncoded).toUtf8());
    waitUntil([reply] { return reply->isFinished(); }, 30000);
    Login login;
    login.host = host;
    for (const QString &pair : QString::fromUtf8(reply->readAll()).split(QLatin1Char('&'))) {
        if (pair.startsWith(QLatin1String("conference_id=")) ||
            pair.startsWith(QLatin1String("session_id=")))
            login.conferenceId = pair.section(QLatin1Char('='), 1);
        else if (pair.startsWith(QLatin1String("user_id=")))
            login.userId = pair.section(QLatin1Char('='), 1);
    }
    reply->deleteLater();
    return login;
}

// Connects to the meeting's media server with the connect arguments the client sends; empty, with
// the refusal printed, when the server does not take it.
inline std::unique_ptr<NetConnection> connect(const MeetingServiceProcess &service,
                                              const Login &login, const char *name,
                                              QString *clientId)
{
    std::unique_ptr<NetConnection> connection(RtmpServices::createNetConnection());
    bool done = false;
    bool ok = false;
    // Only for the connect itself: what the connection says later is not for this frame.
    const QMetaObject::Connection listening =
        QObject::connect(connection.get(), &NetConnection::netStatus, [&](const NetStatusEvent &e) {
            if (e.code == QLatin1String(netstatus::connectSuccess)) {
                *clientId = QString::fromStdString(e.info.get("clientid").toText());
                ok = true;
            } else {
                std::printf("%s: %s %s\n", name, qPrintable(e.code), qPrintable(e.description));
            }
            done = true;
        });
    const std::string meeting = login.conferenceId.toStdString();
    connection->connect(QStringLiteral("rtmp://127.0.0.1:%1/conference").arg(service.rtmpPort),
                        {rtmp::amf::Value(name), rtmp::amf::Value(meeting),
                         rtmp::amf::Value(login.host ? "true" : "false"),
                         rtmp::amf::Value(login.userId.toStdString()), rtmp::amf::Value(meeting)});
    waitUntil([&] { return done; }, 20000);
    QObject::disconnect(listening);
    if (!ok)
        return {};
    return connection;
}

} // namespace benchlogin
