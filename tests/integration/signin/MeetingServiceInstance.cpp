/*
 * Runs the service as a child process and talks to its control port over HTTP. start() has to
 * succeed first, because the three ports are known only from the line the service prints;
 * baseUrl() and the control calls build on them. Error output is collected along the way and once
 * more after the process ends, so diagnostics() still has it then.
 */
#include "MeetingServiceInstance.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

MeetingServiceInstance::MeetingServiceInstance(QObject *parent)
    : QObject(parent), network(new QNetworkAccessManager(this))
{}

MeetingServiceInstance::~MeetingServiceInstance()
{
    stop();
}

QString MeetingServiceInstance::binaryPath()
{
    return qEnvironmentVariable("CONFERENCE_BINARY_DIR") +
           QStringLiteral("/server/meeting-service");
}

bool MeetingServiceInstance::start(QString *error)
{
    const QString binary = binaryPath();
    if (!QFileInfo(binary).isExecutable()) {
        *error = QStringLiteral("no meeting-service at ") + binary;
        return false;
    }
    data = std::make_unique<QTemporaryDir>();
    if (!data->isValid()) {
        *error = QStringLiteral("no temporary folder");
        return false;
    }
    process.setProgram(binary);
    // Port 0 lets the system pick free ports, so several instances can run side by side.
    process.setArguments({QStringLiteral("--data"), data->filePath(QStringLiteral("service")),
                          QStringLiteral("--http"), QStringLiteral("127.0.0.1:0"),
                          QStringLiteral("--rtmp"), QStringLiteral("127.0.0.1:0"),
                          QStringLiteral("--control"), QStringLiteral("127.0.0.1:0")});
    process.start();
    if (!process.waitForStarted(30000)) {
        *error = QStringLiteral("meeting-service did not start: ") + process.errorString();
        return false;
    }
    QByteArray line;
    const QDeadlineTimer deadline(60000);
    while (!line.contains('\n') && !deadline.hasExpired()) {
        // A wait can end without data while the process still runs; the loop then goes on until
        // the deadline. The minimum of 1 ms keeps the timeout from becoming zero or negative, and
        // a negative one would wait without end.
        if (!process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))) {
            if (process.state() != QProcess::Running) {
                break;
            }
        }
        line += process.readAllStandardOutput();
    }
    errorOutput += process.readAllStandardError();
    const QJsonObject ports = QJsonDocument::fromJson(line.left(line.indexOf('\n'))).object();
    http = ports.value(QStringLiteral("http")).toInt();
    rtmp = ports.value(QStringLiteral("rtmp")).toInt();
    control = ports.value(QStringLiteral("control")).toInt();
    // A port that is absent or unreadable becomes 0, so a line cut short or a service that ended
    // early is caught here.
    if (http <= 0 || rtmp <= 0 || control <= 0) {
        *error = QStringLiteral("no port line from meeting-service: ") + QString::fromUtf8(line) +
                 QString::fromUtf8(errorOutput);
        kill();
        return false;
    }
    return true;
}

void MeetingServiceInstance::kill()
{
    // Returns once the process has ended, within the limit, so a caller can count on the next
    // request finding no service.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(30000);
    }
    errorOutput += process.readAllStandardError();
}

void MeetingServiceInstance::stop()
{
    // Asks the process to end and kills it only if that takes longer than 30 seconds. After kill()
    // there is nothing left to end, so calling both is fine.
    if (process.state() != QProcess::NotRunning) {
        process.terminate();
        if (!process.waitForFinished(30000)) {
            process.kill();
            process.waitForFinished(30000);
        }
    }
    errorOutput += process.readAllStandardError();
}

bool MeetingServiceInstance::isRunning() const
{
    return process.state() == QProcess::Running;
}

QString MeetingServiceInstance::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(http);
}

QByteArray MeetingServiceInstance::diagnostics()
{
    errorOutput += process.readAllStandardError();
    return errorOutput;
}

QJsonObject MeetingServiceInstance::post(const QString &path, const QJsonObject &body, int *status)
{
    return call("POST", path, QJsonDocument(body).toJson(QJsonDocument::Compact), status);
}

QJsonObject MeetingServiceInstance::get(const QString &path, int *status)
{
    return call("GET", path, {}, status);
}

QJsonObject MeetingServiceInstance::call(const QByteArray &verb, const QString &path,
                                         const QByteArray &body, int *status)
{
    // The path is filled in last, so a percent sign in it is not taken for a placeholder.
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(control).arg(path)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply *reply = network->sendCustomRequest(request, verb, body);
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    // If the timer ends the loop first, the status is 0 and the answer an empty object, as for a
    // refused connection.
    if (!reply->isFinished()) {
        loop.exec();
    }
    if (status) {
        *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return answer;
}
