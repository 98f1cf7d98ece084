/*
 * Accepts connections on a loopback port picked by the system and gives each one the reply fixed
 * at construction. The two factories choose those bytes, and baseUrl() gives the address to hand
 * to the client. What a connection has sent so far is kept in properties of its socket, so a
 * request head may arrive in pieces; `requests` goes up once per completed head.
 */
#include "FakeWebServer.h"

#include <QTcpSocket>

FakeWebServer::FakeWebServer(QByteArray reply, QObject *parent)
    : QTcpServer(parent), reply(std::move(reply))
{
    listen(QHostAddress::LocalHost, 0);
}

FakeWebServer *FakeWebServer::notHttp(QObject *parent)
{
    return new FakeWebServer(QByteArray("\x01\xff garbage \x00\x7f\r\n\r\n", 20), parent);
}

FakeWebServer *FakeWebServer::httpAnswer(const QByteArray &body, QObject *parent)
{
    return new FakeWebServer("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                                 QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" +
                                 body,
                             parent);
}

QString FakeWebServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(serverPort());
}

void FakeWebServer::incomingConnection(qintptr socketDescriptor)
{
    auto *socket = new QTcpSocket(this);
    socket->setSocketDescriptor(socketDescriptor);
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
        // Answer once the request head has arrived.
        if (socket->property("answered").toBool()) {
            socket->readAll();
            return;
        }
        const QByteArray seen = socket->property("seen").toByteArray() + socket->readAll();
        socket->setProperty("seen", seen);
        if (!seen.contains("\r\n\r\n")) {
            return;
        }
        socket->setProperty("answered", true);
        ++requests;
        socket->write(reply);
        // The socket closes only after the written reply has gone out, so the reply is not cut
        // short.
        socket->disconnectFromHost();
    });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}
