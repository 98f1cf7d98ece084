#pragma once

#include <QByteArray>
#include <QTcpServer>

// Stands in front of the meeting service on loopback and passes every request through,
// except those for one path, which fail: answered with bytes that are no HTTP, or dropped
// without an answer as a service that went away would. One request per connection.
class PathFailureProxy : public QTcpServer
{
    Q_OBJECT

public:
    enum class Failure { Garbage, Dropped };

    PathFailureProxy(int upstreamPort, QByteArray failingPath, Failure failure,
                     QObject *parent = nullptr);

    QString baseUrl() const;
    // Requests that reached the failing path, and those passed through.
    int failed = 0;
    int passed = 0;

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    void handleRequest(class QTcpSocket *client, const QByteArray &head, const QByteArray &body);

    int upstreamPort;
    QByteArray failingPath;
    Failure failure;
};
