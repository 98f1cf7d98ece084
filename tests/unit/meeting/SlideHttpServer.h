#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

// A web server on loopback for slide pictures. Each request is held until the test answers
// it, so that a test sees exactly what the client asks for and when; with autoReply set, the
// pictures of `decks` are served at once.
class SlideHttpServer : public QObject
{
public:
    struct Request
    {
        QString path;
        QPointer<QTcpSocket> socket;
        bool answered = false;
    };

    SlideHttpServer()
    {
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        });
    }

    QString base(const QString &deck) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(server.serverPort()).arg(deck);
    }

    static QByteArray jpeg(QSize size, QColor colour)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG");
        return bytes;
    }

    QStringList paths() const
    {
        QStringList list;
        for (const Request &request : requests)
            list.append(request.path);
        return list;
    }
    int unanswered() const
    {
        int count = 0;
        for (const Request &request : requests)
            count += request.answered ? 0 : 1;
        return count;
    }

    bool requested(const QString &path) const { return paths().contains(path); }

    // A request that has not arrived yet cannot be answered; a test waits for it first.
    void answer(int index, const QByteArray &body, int status = 200)
    {
        if (index < 0 || index >= requests.size())
            return;
        Request &request = requests[index];
        request.answered = true;
        if (!request.socket)
            return;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(status) +
                          (status == 200 ? " OK" : " Not Found") +
                          "\r\nContent-Type: image/jpeg\r\nConnection: close\r\nContent-Length: " +
                          QByteArray::number(body.size()) + "\r\n\r\n";
        request.socket->write(head + body);
        request.socket->disconnectFromHost();
    }
    // Answers a request by its path with the deck's picture.
    void answer(const QString &path) { answer(int(paths().indexOf(path)), decks.value(path)); }

    bool autoReply = false;
    QHash<QString, QByteArray> decks;
    QList<Request> requests;

private:
    void read(QTcpSocket *socket)
    {
        QByteArray &buffer = pending[socket];
        buffer += socket->readAll();
        const int end = int(buffer.indexOf("\r\n\r\n"));
        if (end < 0)
            return;
        const QList<QByteArray> words = buffer.left(buffer.indexOf("\r\n")).split(' ');
        pending.remove(socket);
        requests.append({QString::fromLatin1(words.value(1)), socket});
        if (autoReply) {
            const QString path = requests.last().path;
            if (decks.contains(path))
                answer(int(requests.size()) - 1, decks.value(path));
            else
                answer(int(requests.size()) - 1, "missing", 404);
        }
    }

    QTcpServer server;
    QHash<QTcpSocket *, QByteArray> pending;
};
