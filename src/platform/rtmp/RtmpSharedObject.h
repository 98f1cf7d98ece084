#pragma once

#include "SharedObject.h"

#ifndef Q_MOC_RUN
#include "SharedObjectSlots.h"
#include "rtmp/Messages.h"
#endif

#include <QHash>
#include <QPointer>

class RtmpNetConnection;

// SharedObject over RtmpNetConnection. The slots live here; the connection carries the messages
// and fans the server's messages out to every object of the name.
class RtmpSharedObject : public SharedObject
{
    Q_OBJECT
public:
    RtmpSharedObject(const QString &name, const QString &uri, bool persistent,
                     QObject *parent = nullptr);
    ~RtmpSharedObject() override;

    QString name() const override { return objectName; }
    QString uri() const override { return objectUri; }
    bool isPersistent() const override { return persistent; }
    bool connect(NetConnection *connection) override;
    void close() override;
    bool isConnected() const override { return connection != nullptr; }
    rtmp::amf::Value data() const override { return slotValues.data(); }
    void setProperty(const QString &name, const rtmp::amf::Value &value) override;
    using SharedObject::setProperty;
    void send(const QString &handler, const QList<rtmp::amf::Value> &args) override;
    void setClient(Client client) override;

    // For RtmpNetConnection.
    void serverMessage(const rtmp::SharedObjectMessage &message);
    // Another object of the same name is already in use: its data, as a fresh full sync.
    void adoptSnapshot(const SharedObjectSlots &source);
    bool hasServerData() const { return synced; }
    const SharedObjectSlots &slotStore() const { return slotValues; }
    void connectionEnded();
    void postAsyncError(const QString &text);

private:
    QString objectName;
    QString objectUri;
    bool persistent = false;
    bool synced = false;
    QPointer<RtmpNetConnection> connection;
    SharedObjectSlots slotValues;
    // Slots this client asked to change and the server has not yet confirmed.
    QHash<QString, rtmp::amf::Value> pendingRequests;
    Client client;
};
