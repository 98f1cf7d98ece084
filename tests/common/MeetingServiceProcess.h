#pragma once

// Starts the real meeting-service for a test: a data folder of the test's choosing, free loopback
// ports, and the ports read from the one JSON line that the service prints when it is ready.
//
// New secrets are hashed with the light setting unless the arguments choose a --hash-cost.
//
//     MeetingServiceProcess service;
//     QVERIFY2(service.start(dir.path(), {"--seed-demo"}), qPrintable(service.errorText));
//     QUrl url = service.url("cp/users/checkMobile.php");
//     QJsonObject answer = service.control("POST", "/guest-logins", {{"conference_id", id},
//                                                                    {"open", false}});

#include <QByteArray>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

class MeetingServiceProcess
{
public:
    ~MeetingServiceProcess() { stop(); }

    static QString binaryPath()
    {
        return qEnvironmentVariable("CONFERENCE_BINARY_DIR") +
               QStringLiteral("/server/meeting-service");
    }

    // Seeding draws pictures and runs ffmpeg, so the default wait is generous.
    bool start(const QString &dataDir, const QStringList &extraArguments = {},
               int timeoutMs = 120000)
    {
        stop();
        httpPort = rtmpPort = controlPort = 0;
        errorText.clear();
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
#ifdef Q_OS_LINUX
        // A test that crashes takes its service along, rather than leaving it to hold the
        // test's output open (and its network namespace alive).
        process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
        QStringList arguments = {QStringLiteral("--data"),    dataDir,
                                 QStringLiteral("--http"),    QStringLiteral("127.0.0.1:0"),
                                 QStringLiteral("--rtmp"),    QStringLiteral("127.0.0.1:0"),
                                 QStringLiteral("--control"), QStringLiteral("127.0.0.1:0")};
        // The strong password hash costs about a tenth of a second per sign-in and per account;
        // suites that are not about hashing take the light one, so that their time is the
        // client's and the service's own.
        const bool costChosen =
            std::any_of(extraArguments.begin(), extraArguments.end(), [](const QString &argument) {
                return argument.startsWith(u"--hash-cost");
            });
        if (!costChosen) {
            arguments += QStringLiteral("--hash-cost=light");
        }
        arguments += extraArguments;
        tls = extraArguments.contains(QStringLiteral("--tls-cert"));
        process.start(binaryPath(), arguments);
        if (!process.waitForStarted(10000)) {
            errorText =
                QStringLiteral("cannot start %1: %2").arg(binaryPath(), process.errorString());
            return false;
        }
        QDeadlineTimer deadline(timeoutMs);
        while (!process.canReadLine()) {
            if (process.state() != QProcess::Running || deadline.hasExpired()) {
                errorText = QStringLiteral("meeting-service gave no ports (exit code %1)")
                                .arg(process.exitCode());
                stop();
                return false;
            }
            process.waitForReadyRead(250);
        }
        const auto ports = QJsonDocument::fromJson(process.readLine()).object();
        httpPort = ports.value(QStringLiteral("http")).toInt();
        rtmpPort = ports.value(QStringLiteral("rtmp")).toInt();
        controlPort = ports.value(QStringLiteral("control")).toInt();
        if (httpPort <= 0 || rtmpPort <= 0 || controlPort <= 0) {
            errorText = QStringLiteral("meeting-service printed no usable ports");
            stop();
            return false;
        }
        return true;
    }

    void stop()
    {
        if (process.state() == QProcess::NotRunning) {
            return;
        }
        process.terminate();
        if (!process.waitForFinished(15000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    // https when the service was started with --tls-cert; the host is the address either way.
    QString baseUrl() const
    {
        return QStringLiteral("%1://127.0.0.1:%2/")
            .arg(tls ? QStringLiteral("https") : QStringLiteral("http"))
            .arg(httpPort);
    }
    QUrl url(const QString &path) const
    {
        return QUrl(baseUrl() + path);
    }

    // One request to the control interface; the answer's JSON object ({"error": ...} on failure,
    // with the HTTP status in "httpStatus").
    QJsonObject control(const QByteArray &method, const QString &path, const QJsonObject &body = {},
                        int timeoutMs = 30000)
    {
        QNetworkAccessManager manager;
        QNetworkRequest request(
            QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(controlPort).arg(path)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        QNetworkReply *reply =
            method == "GET"
                ? manager.get(request)
                : manager.sendCustomRequest(request, method, QJsonDocument(body).toJson());
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
        QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        answer.insert(QStringLiteral("httpStatus"),
                      reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
        reply->deleteLater();
        return answer;
    }

    QProcess process;
    int httpPort = 0;
    int rtmpPort = 0;
    int controlPort = 0;
    bool tls = false;
    QString errorText;
};
