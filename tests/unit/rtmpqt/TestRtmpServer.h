#pragma once

// moc of Qt 6.4 cannot parse the C++20 concepts that the engine headers pull in; it needs
// none of their declarations.
#ifndef Q_MOC_RUN
#include "platform/rtmp/SharedObjectSlots.h"
#include "rtmp/ServerSession.h"
#endif

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <map>
#include <memory>
#include <set>

// A small media server on 127.0.0.1 built on the engine's ServerSession: connect with a policy,
// calls both ways, remote shared objects kept in memory, and a live relay from each published
// stream to its players. Tests drive it and read what it recorded.
class TestRtmpServer : public QObject
{
    Q_OBJECT
public:
    struct Peer
    {
        int index = 0;
        QString clientId;
        QPointer<QTcpSocket> socket;
        std::unique_ptr<rtmp::ServerSession> session;
        bool connected = false;
        bool reading = true;
    };
    struct ConnectRecord
    {
        QString app;
        rtmp::amf::Value commandObject;
        QList<rtmp::amf::Value> arguments;
        int objectEncoding = 0;
    };
    struct CallRecord
    {
        int peer = 0;
        uint32_t streamId = 0;
        QString method;
        QList<rtmp::amf::Value> arguments;
        bool expectsReply = false;
    };
    struct SharedObjectRecord
    {
        int peer = 0;
        QString name;
        QString event; // "use", "release", "requestChange", "requestRemove", "send"
        QString key;
        rtmp::amf::Value value;
    };

    // true accepts (info members go into the answer), false rejects with info.
    using ConnectPolicy = std::function<bool(const ConnectRecord &, rtmp::amf::Value *info)>;
    // Answers a call that expects a reply; the default echoes the arguments, and refuses the
    // method "fail".
    using CallAnswer = std::function<bool(const CallRecord &, QList<rtmp::amf::Value> *values)>;

    explicit TestRtmpServer(QObject *parent = nullptr);
    ~TestRtmpServer() override;

    bool listen();
    quint16 port() const { return server.serverPort(); }
    QString url(const QString &app = QStringLiteral("app")) const;

    ConnectPolicy connectPolicy;
    CallAnswer callAnswer;
    // Slots whose requested changes the server refuses (it answers with its own value).
    std::set<QString> lockedSlots;

    QList<ConnectRecord> connects;
    QList<CallRecord> calls;
    QList<SharedObjectRecord> sharedObjectEvents;
    QStringList published;
    QStringList played;
    int livePeers() const;
    QList<int> peerIndexes() const;

    // The server's side of things.
    bool callClient(int peer, const QString &method, const QList<rtmp::amf::Value> &args);
    void setSlot(const QString &object, const QString &key, const rtmp::amf::Value &value);
    void removeSlot(const QString &object, const QString &key);
    rtmp::amf::Value slotsOf(const QString &object) const;
    // Sends raw bytes to a peer (after whatever the session queued).
    bool sendRaw(int peer, const QByteArray &bytes);
    void dropPeer(int peer);
    // A peer that stops reading: its bytes pile up in the kernel and then in the client.
    void setReading(int peer, bool reading);
    // Ends every player of a name with Play.Stop and stream EOF.
    void stopPlayers(const QString &name);

signals:
    void peerConnected(int peer);
    void peerGone(int peer);
    void publishStarted(const QString &name);
    void playStarted(const QString &name);
    void callReceived(const QString &method);

private:
    struct SharedObjectState
    {
        SharedObjectSlots data;
        uint32_t version = 0;
        bool persistent = false;
        std::set<int> subscribers;
    };
    struct StreamRef
    {
        int peer = 0;
        uint32_t streamId = 0;
        QString name;
    };

    void onConnection();
    void onReadable(int peer);
    void onGone(int peer);
    void process(Peer &peer);
    void handle(Peer &peer, rtmp::SessionEvent &event);
    void handleSharedObject(Peer &peer, const rtmp::SharedObjectMessage &message);
    void sendSharedObject(int peer, const QString &name,
                          std::vector<rtmp::SharedObjectEvent> events);
    void flush(Peer &peer);
    Peer *peer(int index);
    uint32_t now() const;

    QTcpServer server;
    std::map<int, std::unique_ptr<Peer>> peers;
    int nextPeer = 1;
    std::map<QString, SharedObjectState> objects;
    std::map<QString, StreamRef> publishers;
    QList<StreamRef> players;
    std::map<QString, rtmp::DataMessage> metaData;
    qint64 startMs = 0;
};
