/*
 * Listens on loopback and plays one RTMP client along up to the chosen stage, then streams the
 * bytes that the attack callback yields. onReadable() moves the handshake and connect forward, and
 * startAttack() hands control to pump(), which bytesWritten then calls again as the socket drains.
 * From that moment client input is read and dropped. The static helpers build well-framed messages
 * and command bodies, both for the connect answer and for attacks.
 */
#include "HostileServer.h"

#include "rtmp/amf/Reader.h"
#include "rtmp/amf/Writer.h"

namespace {

// Size of C1, C2, S1 and S2 alike; C0 and S0 add one byte each in front.
constexpr int packetSize = 1536;

} // namespace

HostileServer::HostileServer(Stage stage, Attack attack, bool closeWhenDone, QObject *parent)
    : QObject(parent), stage(stage), attack(std::move(attack)), closeWhenDone(closeWhenDone)
{
    QObject::connect(&server, &QTcpServer::newConnection, this, &HostileServer::onConnection);
}

bool HostileServer::listen()
{
    // Port 0 lets the system pick a free port, so url() is usable only after this has succeeded.
    return server.listen(QHostAddress::LocalHost, 0);
}

QString HostileServer::url() const
{
    return QStringLiteral("rtmp://127.0.0.1:%1/hostile").arg(port());
}

QByteArray HostileServer::chunked(uint32_t chunkStreamId, rtmp::MessageType type, uint32_t streamId,
                                  const QByteArray &body)
{
    // A new ChunkStream for each call, so no header state carries over from one built message to
    // the next.
    rtmp::ChunkStream stream;
    stream.send(
        chunkStreamId, type, streamId, 0,
        std::span(reinterpret_cast<const uint8_t *>(body.constData()), std::size_t(body.size())));
    const std::vector<uint8_t> out = stream.takeOutput();
    return QByteArray(reinterpret_cast<const char *>(out.data()), qsizetype(out.size()));
}

// encodedRest is appended as it stands, without being parsed, so a caller may pass malformed AMF
// here.
QByteArray HostileServer::commandBody(const QByteArray &name, double transactionId,
                                      const QByteArray &encodedRest)
{
    rtmp::amf::Writer writer;
    writer.writeAmf0(rtmp::amf::Value(name.toStdString()));
    writer.writeAmf0(rtmp::amf::Value(transactionId));
    const auto &bytes = writer.bytes();
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size())) +
           encodedRest;
}

void HostileServer::onConnection()
{
    while (QTcpSocket *next = server.nextPendingConnection()) {
        // One client at a time: while the first socket object exists, further connections are
        // aborted.
        if (socket) {
            next->abort();
            next->deleteLater();
            continue;
        }
        socket = next;
        QObject::connect(next, &QTcpSocket::readyRead, this, &HostileServer::onReadable);
        QObject::connect(next, &QTcpSocket::bytesWritten, this, &HostileServer::pump);
        QObject::connect(next, &QTcpSocket::disconnected, next, &QObject::deleteLater);
        // This stage needs nothing from the client, so the attack starts on accept.
        if (stage == Stage::InsteadOfHandshake)
            startAttack();
    }
}

void HostileServer::onReadable()
{
    if (!socket)
        return;
    // Read even when the bytes are to be ignored, so that they don't pile up in the socket.
    const QByteArray bytes = socket->readAll();
    if (attacking || stage == Stage::Silent || stage == Stage::InsteadOfHandshake)
        return; // whatever the client says now is ignored
    received.append(bytes);
    if (!handshakeDone) {
        // Waits for C0 and C1, 1 + 1536 = 1537 bytes, because S2 has to echo C1.
        if (received.size() < 1 + packetSize)
            return;
        // readyRead can come several times between byte 1537 and byte 3073; the property keeps the
        // answer from being sent twice.
        if (!socket->property("answered").toBool()) {
            // Simple handshake: S1 with zero version bytes, S2 echoing C1.
            QByteArray s0s1s2(1, char(3));
            s0s1s2.append(QByteArray(packetSize, char(0)));
            s0s1s2.append(received.mid(1, packetSize));
            socket->write(s0s1s2);
            socket->setProperty("answered", true);
        }
        if (received.size() < 1 + 2 * packetSize)
            return;
        handshakeDone = true;
        // Removes C0, C1 and C2, 3073 bytes. Anything the client sent right behind them stays and
        // is parsed as chunks below.
        received.remove(0, 1 + 2 * packetSize);
        if (stage == Stage::AfterHandshake) {
            startAttack();
            return;
        }
    }
    // AfterConnect: find the connect command and accept it.
    std::vector<rtmp::ChunkStream::Event> events;
    chunks.feed(std::span(reinterpret_cast<const uint8_t *>(received.constData()),
                          std::size_t(received.size())),
                events);
    // The whole buffer has been fed, so a message cut off at its end continues inside chunks;
    // keeping the bytes would feed them twice.
    received.clear();
    for (const auto &event : events) {
        const auto *message = std::get_if<rtmp::RawMessage>(&event);
        if (!message || message->type != uint8_t(rtmp::MessageType::CommandAmf0))
            continue;
        rtmp::amf::Reader reader(message->payload);
        const auto name = reader.readAmf0();
        const auto transaction = reader.readAmf0();
        if (!name || !transaction || name->asString() != "connect")
            continue;
        rtmp::amf::Writer rest;
        rest.writeAmf0(
            rtmp::amf::Value::object({{"fmsVer", "FMS/3,5,7,7009"}, {"capabilities", 31.0}}));
        rest.writeAmf0(rtmp::amf::Value::object({{"level", "status"},
                                                 {"code", "NetConnection.Connect.Success"},
                                                 {"description", "Connection succeeded."},
                                                 {"objectEncoding", 3.0},
                                                 {"clientid", "hostile1"}}));
        const auto &restBytes = rest.bytes();
        // The client's own transaction id goes back in _result, since that is how it matches the
        // answer to its connect.
        const QByteArray body =
            commandBody("_result", transaction->asNumber(),
                        QByteArray(reinterpret_cast<const char *>(restBytes.data()),
                                   qsizetype(restBytes.size())));
        socket->write(chunked(3, rtmp::MessageType::CommandAmf0, 0, body));
        // The acceptance is already queued in the socket, so the attack bytes follow it in order.
        startAttack();
        return;
    }
}

void HostileServer::startAttack()
{
    attacking = true;
    pump();
}

void HostileServer::pump()
{
    if (!attacking || finished || !socket)
        return;
    // Keep a little in flight; the rest waits for bytesWritten.
    while (socket->bytesToWrite() < 256 * 1024) {
        const QByteArray piece = attack ? attack() : QByteArray();
        // An unset callback counts as an attack that is over at once.
        if (piece.isEmpty()) {
            finished = true;
            if (closeWhenDone)
                socket->disconnectFromHost();
            return;
        }
        // Counts bytes handed to the socket, not bytes the client has received.
        sent += piece.size();
        socket->write(piece);
    }
}
