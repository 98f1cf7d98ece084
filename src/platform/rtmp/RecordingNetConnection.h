#pragma once

#include "NetConnection.h"

#include <QList>
#include <QPointer>

class RecordingNetStream;

// Test double of NetConnection: records every call and lets the test play the server (statuses,
// calls to the client, answers to calls). close() reports "NetConnection.Connect.Closed" later,
// queued, as the real connection does, unless the test switches that off.
class RecordingNetConnection : public NetConnection
{
    Q_OBJECT
public:
    struct ConnectCall
    {
        QString uri;
        QList<rtmp::amf::Value> args;
    };
    struct Call
    {
        QString method;
        QList<rtmp::amf::Value> args;
        bool wantsResult = false;
        bool whileConnected = false;
        ResultHandler onResult;
    };

    explicit RecordingNetConnection(QObject *parent = nullptr);

    void connect(const QString &uri, const QList<rtmp::amf::Value> &extraArgs = {}) override;
    void close() override;
    void call(const QString &method, const QList<rtmp::amf::Value> &args) override;
    void call(const QString &method, const QList<rtmp::amf::Value> &args,
              ResultHandler onResult) override;
    void setClient(Client client) override;
    bool isConnected() const override { return connected; }
    QString uri() const override { return lastUri; }
    NetStream *createStream(QObject *parent = nullptr) override;
    quint64 arrivals() const override { return arrived; }
    QString localAddress() const override { return connected ? local : QString(); }

    // What the code under test did.
    QList<ConnectCall> connectCalls;
    int closeCount = 0;
    QList<Call> calls;
    QList<QPointer<RecordingNetStream>> streams;
    bool hasClient() const { return bool(client); }
    // Calls of one method, in order.
    QList<Call> callsOf(const QString &method) const;

    // Playing the server. Each emits at once (the test decides when).
    void emitStatus(const QString &code, const QString &level = QStringLiteral("status"),
                    const rtmp::amf::Value &extraInfo = rtmp::amf::Value::object());
    // Connected, then "NetConnection.Connect.Success" with the given client id.
    void succeed(const QString &clientId);
    // Not connected, then "NetConnection.Connect.Failed".
    void fail();
    // The server went away: not connected, then "NetConnection.Connect.Closed".
    void drop();
    // Calls the client as the server would; false when no client is set.
    bool invokeClient(const QString &method, const QList<rtmp::amf::Value> &args);
    // Answers a recorded call that wanted a result.
    bool answer(int callIndex, bool ok, const QList<rtmp::amf::Value> &values);
    // Something arrived that the session does not see (an acknowledgement, a ping). Statuses,
    // client calls and answers count as arrivals by themselves.
    void receive() { ++arrived; }

    // The link's local address while connected.
    QString local = QStringLiteral("127.0.0.1");

    bool closedStatusOnClose = true;

private:
    bool open = false; // connect() called and not yet closed, failed or dropped
    bool connected = false;
    QString lastUri;
    Client client;
    quint64 arrived = 0;
};
