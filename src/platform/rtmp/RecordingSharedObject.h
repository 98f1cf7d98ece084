#pragma once

#include "SharedObject.h"
// moc of Qt 6.4 cannot parse the C++20 concepts that the AMF headers pull in; it needs
// none of their declarations.
#ifndef Q_MOC_RUN
#include "SharedObjectSlots.h"
#endif

#include <QPointer>

// Test double of SharedObject: records every call; the test plays the server with the server*
// functions, which emit sync at once.
class RecordingSharedObject : public SharedObject
{
    Q_OBJECT
public:
    struct PropertyCall
    {
        QString name;
        rtmp::amf::Value value;
    };
    struct SendCall
    {
        QString handler;
        QList<rtmp::amf::Value> args;
    };

    RecordingSharedObject(const QString &name, const QString &uri, bool persistent,
                          QObject *parent = nullptr);

    QString name() const override { return objectName; }
    QString uri() const override { return objectUri; }
    bool isPersistent() const override { return persistent; }
    bool connect(NetConnection *connection) override;
    void close() override;
    bool isConnected() const override { return connected; }
    rtmp::amf::Value data() const override { return slotValues.data(); }
    void setProperty(const QString &name, const rtmp::amf::Value &value) override;
    using SharedObject::setProperty;
    void send(const QString &handler, const QList<rtmp::amf::Value> &args) override;
    void setClient(Client client) override;

    // What the code under test did.
    int connectCount = 0;
    int closeCount = 0;
    QPointer<NetConnection> connection;
    QList<PropertyCall> propertyCalls;
    QList<SendCall> sendCalls;
    bool hasClient() const { return bool(client); }

    // Playing the server.
    // A full sync: the slots are replaced by the members of the object, "clear" then "change"s.
    void serverSync(const rtmp::amf::Value &slotsObject);
    void serverChange(const QString &name, const rtmp::amf::Value &value);
    void serverRemove(const QString &name);
    // Confirms the last requested change of a slot ("success").
    void acknowledge(const QString &name);
    void emitSync(const SharedObjectChangeList &changes);
    bool invokeClient(const QString &handler, const QList<rtmp::amf::Value> &args);
    void emitAsyncError(const QString &text);

private:
    QString objectName;
    QString objectUri;
    bool persistent = false;
    bool connected = false;
    SharedObjectSlots slotValues;
    Client client;
};
