/*
 * Collects one request per client connection, then either fails it or forwards it to the service
 * and relays the answer. incomingConnection() waits for the head and the announced body before
 * handleRequest() decides by path. The progress of a connection is kept in properties of its
 * socket, and the two counters tell a test which way requests went.
 */
#include "PathFailureProxy.h"

#include <QList>
#include <QTcpSocket>

PathFailureProxy::PathFailureProxy(int upstreamPort, QByteArray failingPath, Failure failure,
                                   QObject *parent)
    : QTcpServer(parent), upstreamPort(upstreamPort), failingPath(std::move(failingPath)),
      failure(failure)
{
    listen(QHostAddress::LocalHost, 0);
}

QString PathFailureProxy::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(serverPort());
}

void PathFailureProxy::incomingConnection(qintptr socketDescriptor)
{
    auto *client = new QTcpSocket(this);
    client->setSocketDescriptor(socketDescriptor);
    connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
    connect(client, &QTcpSocket::readyRead, client, [this, client] {
        if (client->property("handled").toBool()) {
            client->readAll();
            return;
        }
        const QByteArray seen = client->property("seen").toByteArray() + client->readAll();
        client->setProperty("seen", seen);
        const qsizetype headEnd = seen.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            return;
        }
        const QByteArray head = seen.left(headEnd);
        // Stays 0 without a Content-Length line, so a GET is complete at the blank line. For
        // "Content-Length: 12" the request waits until 12 body bytes are in.
        qsizetype length = 0;
        for (const QByteArray &line : head.split('\n')) {
            if (line.trimmed().toLower().startsWith("content-length:")) {
                length = line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
            }
        }
        const QByteArray body = seen.mid(headEnd + 4);
        if (body.size() < length) {
            return;
        }
        client->setProperty("handled", true);
        handleRequest(client, head, body.left(length));
    });
}

void PathFailureProxy::handleRequest(QTcpSocket *client, const QByteArray &head,
                                     const QByteArray &body)
{
    QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    QByteArray path = requestLine.size() > 1 ? requestLine.at(1) : QByteArray();
    // Drops the query before comparing: "/a/b.txt?x=1" becomes "/a/b.txt" and matches a failing
    // path given as "a/b.txt", without its leading slash.
    path = path.left(path.indexOf('?') < 0 ? path.size() : path.indexOf('?'));
    if (path == '/' + failingPath) {
        ++failed;
        if (failure == Failure::Garbage) {
            // The length is given because the text holds a zero byte, at which a plain string
            // would end.
            client->write(QByteArray("\x01\xff not an answer \x00\r\n\r\n", 22));
        }
        client->disconnectFromHost();
        return;
    }
    ++passed;

    // The service is asked to close after its answer, which tells the client where it ends.
    QByteArray forwarded = lines.first().trimmed() + "\r\n";
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        if (!line.isEmpty() && !line.toLower().startsWith("connection:")) {
            forwarded += line + "\r\n";
        }
    }
    forwarded += "Connection: close\r\n\r\n" + body;

    // Being a child of the client socket, the upstream socket goes with it when the client hangs
    // up early.
    auto *upstream = new QTcpSocket(client);
    connect(upstream, &QTcpSocket::connected, upstream,
            [upstream, forwarded] { upstream->write(forwarded); });
    connect(upstream, &QTcpSocket::readyRead, client,
            [upstream, client] { client->write(upstream->readAll()); });
    connect(upstream, &QTcpSocket::disconnected, client, [upstream, client] {
        // Passes on what is still unread before closing, so the end of the answer is not lost.
        client->write(upstream->readAll());
        client->disconnectFromHost();
    });
    connect(upstream, &QTcpSocket::errorOccurred, client,
            [client](QAbstractSocket::SocketError error) {
                // A normal end of the answer arrives as "disconnected" as well.
                if (error != QAbstractSocket::RemoteHostClosedError) {
                    client->disconnectFromHost();
                }
            });
    upstream->connectToHost(QHostAddress::LocalHost, quint16(upstreamPort));
}
