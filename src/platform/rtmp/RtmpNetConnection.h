#pragma once

#include "NetConnection.h"
#include "RtmpUri.h"

// moc of Qt 6.4 cannot parse the C++20 concepts that the engine headers pull in; it needs
// none of their declarations.
#ifndef Q_MOC_RUN
#include "rtmp/ClientSession.h"
#endif

#include <QHash>
#include <QList>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QTcpSocket;
class RtmpNetStream;
class RtmpSharedObject;

// NetConnection on a QTcpSocket driving the engine's ClientSession (digest handshake, connect
// with AMF3 encoding, calls, shared objects, streams).
//
// Statuses that follow from the network are emitted as they happen; those that follow from a
// call of the owner (close(), a bad address) are posted, so none is ever emitted inside a call.
// A protocol error of the engine closes the connection with a status that carries its text.
class RtmpNetConnection : public NetConnection
{
    Q_OBJECT
public:
    // Bytes handed to the socket and not yet written, beyond which output waits in the engine.
    static constexpr qint64 maxSocketBacklog = 4 * 1024 * 1024;

    explicit RtmpNetConnection(QObject *parent = nullptr);
    ~RtmpNetConnection() override;

    void connect(const QString &uri, const QList<rtmp::amf::Value> &extraArgs = {}) override;
    void close() override;
    void call(const QString &method, const QList<rtmp::amf::Value> &args) override;
    void call(const QString &method, const QList<rtmp::amf::Value> &args,
              ResultHandler onResult) override;
    void setClient(Client client) override;
    bool isConnected() const override { return state == State::Connected; }
    QString uri() const override { return currentUri; }
    NetStream *createStream(QObject *parent = nullptr) override;
    quint64 arrivals() const override { return arrived; }
    QString localAddress() const override;

    // From connect() to the server's answer (TCP connect and handshake included).
    void setConnectTimeoutMs(int ms);
    int connectTimeoutMs() const { return timeoutMs; }
    // Bytes waiting to be written: the socket's buffer and the engine's queue.
    qint64 pendingOutputBytes() const;
    // pendingOutputBytes() and what the kernel has not sent yet: how far a frame handed over
    // now is from the wire.
    qint64 wireBacklogBytes() const;

    // For RtmpSharedObject: one channel per object name, shared by every object of that name on
    // this connection, so that a second opening while the first is in use syncs from its data.
    bool attachSharedObject(RtmpSharedObject *object);
    void detachSharedObject(RtmpSharedObject *object);
    // An undefined value asks for the slot's removal.
    void requestSharedObjectChange(const QString &name, const QString &key,
                                   const rtmp::amf::Value &value);
    void sendSharedObjectMessage(const QString &name, const QString &handler,
                                 const QList<rtmp::amf::Value> &args);

    // For RtmpNetStream.
    void registerStream(RtmpNetStream *stream);
    // Whether any stream on the connection has sound waiting to go out.
    bool soundWaiting() const;
    void unregisterStream(RtmpNetStream *stream, uint32_t streamId);
    // The session while connected, else null; flush() after using it.
    rtmp::ClientSession *activeSession();
    void flush();

private:
    enum class State { Idle, Connecting, Connected, Rejected };

    struct Channel
    {
        bool persistent = false;
        bool used = false;   // use sent on the current session
        bool synced = false; // the server's first sync arrived
        QList<QPointer<RtmpSharedObject>> subscribers;
        std::vector<std::function<void(rtmp::ClientSession &)>> queued;
    };

    void onSocketConnected();
    void onReadable();
    void onSocketGone();
    void onTimeout();
    void processEvents();
    void handleEvent(rtmp::SessionEvent &event);
    void onConnected(const rtmp::Connected &connected);
    void openChannel(const QString &name, Channel &channel);
    void dispatchSharedObject(const rtmp::SharedObjectMessage &message);
    void dispatchPeerCall(rtmp::PeerCall &call);
    // Ends the link; the status is emitted now (network events) or posted (owner's calls).
    void finish(const NetStatusEvent &status, bool post);
    void teardown();
    void postStatus(const NetStatusEvent &status);
    uint32_t now() const;

    State state = State::Idle;
    QString currentUri;
    RtmpUri target;
    QList<rtmp::amf::Value> connectArgs;
    int timeoutMs;
    QPointer<QTcpSocket> socket;
    std::unique_ptr<rtmp::ClientSession> session;
    QTimer connectTimer;
    qint64 startMs = 0;
    quint64 epoch = 0; // changes with every connect and teardown: stale work stops
    bool sessionFailed = false;
    QString failureText;
    Client client;
    quint64 arrived = 0;
    std::map<uint32_t, ResultHandler> pendingCalls;
    std::map<QString, Channel> channels;
    QList<QPointer<RtmpNetStream>> streams;
    std::map<uint32_t, QPointer<RtmpNetStream>> streamsById;
    std::map<uint32_t, QPointer<RtmpNetStream>>
        streamRequests; // createStream transaction -> stream
};
