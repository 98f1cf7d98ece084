#pragma once

#include "rtmp/ChunkStream.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

// A server on 127.0.0.1 that behaves until a chosen point and then sends what the test hands it:
// garbage, lies, endless nesting. The attack is pulled piece by piece as the socket drains, so
// that the server itself stays small while it sends a great deal.
class HostileServer : public QObject
{
    Q_OBJECT
public:
    enum class Stage {
        InsteadOfHandshake, // the attack replaces S0/S1/S2
        AfterHandshake, // a proper simple handshake, then the attack instead of connect's answer
        AfterConnect,   // the connect is accepted, then the attack
        Silent,         // accepts TCP and never answers
    };
    // The next piece of the attack; empty when it is over.
    using Attack = std::function<QByteArray()>;

    HostileServer(Stage stage, Attack attack, bool closeWhenDone, QObject *parent = nullptr);

    bool listen();
    quint16 port() const { return server.serverPort(); }
    QString url() const;

    qint64 attackBytesSent() const { return sent; }
    bool attackFinished() const { return finished; }

    // One whole message as chunks at the default chunk size, for building attacks.
    static QByteArray chunked(uint32_t chunkStreamId, rtmp::MessageType type, uint32_t streamId,
                              const QByteArray &body);
    // An AMF0 command message body (name, transaction id, command object, arguments).
    static QByteArray commandBody(const QByteArray &name, double transactionId,
                                  const QByteArray &encodedRest);

private:
    void onConnection();
    void onReadable();
    void startAttack();
    void pump();

    Stage stage;
    Attack attack;
    bool closeWhenDone;
    QTcpServer server;
    QPointer<QTcpSocket> socket;
    QByteArray received;
    bool handshakeDone = false;
    bool attacking = false;
    bool finished = false;
    qint64 sent = 0;
    rtmp::ChunkStream chunks;
};
