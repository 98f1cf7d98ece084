#pragma once

#include "NetStatusEvent.h"
// moc of Qt 6.4 cannot parse the C++20 concepts that the AMF headers pull in; it needs
// none of their declarations.
#ifndef Q_MOC_RUN
#include "rtmp/amf/Value.h"
#endif

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class NetStream;

// A connection to a media server over RTMP with AMF3 encoding, as the session code uses it.
//
// Statuses arrive through netStatus, always as events of their own (queued), never from inside
// the call that caused them: after close() the "NetConnection.Connect.Closed" status still comes,
// later. A connect that never reached the server ends with "NetConnection.Connect.Failed", one
// the server refused with "NetConnection.Connect.Rejected" (followed by Closed when the link
// goes), a link lost after success with "NetConnection.Connect.Closed".
class NetConnection : public QObject
{
    Q_OBJECT
public:
    // Called for every method the server calls on this connection's client, by name.
    using Client = std::function<void(const QString &method, const QList<rtmp::amf::Value> &args)>;
    // ok: _result (values after the command object); !ok: _error, or the connection closed
    // before an answer came (values then empty).
    using ResultHandler = std::function<void(bool ok, const QList<rtmp::amf::Value> &values)>;

    explicit NetConnection(QObject *parent = nullptr) : QObject(parent) {}
    ~NetConnection() override = default;

    // rtmp://host[:port]/app[/instance]; the extra arguments follow the command object.
    virtual void connect(const QString &uri, const QList<rtmp::amf::Value> &extraArgs = {}) = 0;
    virtual void close() = 0;
    // A call that expects no answer; dropped silently when not connected.
    virtual void call(const QString &method, const QList<rtmp::amf::Value> &args) = 0;
    // A call whose answer goes to onResult; when not connected onResult gets (false, {}) later.
    virtual void call(const QString &method, const QList<rtmp::amf::Value> &args,
                      ResultHandler onResult) = 0;
    virtual void setClient(Client client) = 0;
    virtual bool isConnected() const = 0;
    virtual QString uri() const = 0;
    // Commands, call arguments and shared-object data always travel as AMF3.
    virtual int objectEncoding() const { return 3; }
    // Grows each time anything arrives from the server (a message, an acknowledgement, a ping,
    // part of either); unchanged over a span means the server sent nothing during it.
    virtual quint64 arrivals() const = 0;
    // The local address of the link while the socket is connected, else empty.
    virtual QString localAddress() const = 0;

    // A stream on this connection (the owner deletes it; parent as for any QObject).
    virtual NetStream *createStream(QObject *parent = nullptr) = 0;

signals:
    void netStatus(const NetStatusEvent &event);
};
