#pragma once

#include <QJsonObject>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class QNetworkAccessManager;

// One meeting-service process on free loopback ports, with its data in a temporary folder,
// and its control interface for setting up accounts and states.
class MeetingServiceInstance : public QObject
{
    Q_OBJECT

public:
    explicit MeetingServiceInstance(QObject *parent = nullptr);
    ~MeetingServiceInstance() override;

    // Starts the binary and waits for its port line. Returns false (with `error`) on failure.
    bool start(QString *error);
    // Ends the process at once, as a crashed or unreachable service would.
    void kill();
    // Ends the process and waits for it.
    void stop();
    bool isRunning() const;

    QString baseUrl() const;
    int httpPort() const { return http; }
    int rtmpPort() const { return rtmp; }
    QString dataDir() const { return data ? data->path() : QString(); }
    // Everything the service wrote to its error output so far.
    QByteArray diagnostics();

    // Calls the control interface; returns the JSON answer and, in `status`, the HTTP status.
    QJsonObject post(const QString &path, const QJsonObject &body, int *status = nullptr);
    QJsonObject get(const QString &path, int *status = nullptr);

    static QString binaryPath();

private:
    QJsonObject call(const QByteArray &verb, const QString &path, const QByteArray &body,
                     int *status);

    std::unique_ptr<QTemporaryDir> data;
    QProcess process;
    QNetworkAccessManager *network = nullptr;
    QByteArray errorOutput;
    int http = 0;
    int rtmp = 0;
    int control = 0;
};
