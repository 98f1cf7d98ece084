#pragma once

#include <QByteArray>
#include <QTcpServer>

// A loopback server that answers every request with the same bytes and hangs up: either
// bytes that are no HTTP at all, or an HTTP answer whose body is whatever is given.
class FakeWebServer : public QTcpServer
{
    Q_OBJECT

public:
    static FakeWebServer *notHttp(QObject *parent);
    static FakeWebServer *httpAnswer(const QByteArray &body, QObject *parent);

    QString baseUrl() const;
    int requests = 0;

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    explicit FakeWebServer(QByteArray reply, QObject *parent);
    QByteArray reply;
};
