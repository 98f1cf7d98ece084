#pragma once

#include "NetStatusEvent.h"
// moc of Qt 6.4 cannot parse the C++20 concepts that the AMF headers pull in; it needs
// none of their declarations.
#ifndef Q_MOC_RUN
#include "rtmp/amf/Value.h"
#endif

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <functional>

class NetConnection;

// One entry of a sync: what happened to one slot.
struct SharedObjectChange
{
    QString code;              // "clear", "success", "change", "delete" or "reject"
    QString name;              // empty for "clear"
    rtmp::amf::Value oldValue; // the value before a change, delete or reject; undefined otherwise

    bool operator==(const SharedObjectChange &other) const = default;
};

using SharedObjectChangeList = QList<SharedObjectChange>;

Q_DECLARE_METATYPE(SharedObjectChange)

// A remote shared object: named slots on the server that every subscriber sees.
//
// sync carries the change list and the whole current data (an object whose members are the slots
// in the order the server listed them). Each time the object is opened (connect after close, or
// on a new connection) a fresh full sync comes: "clear" first, then "change" for every slot.
class SharedObject : public QObject
{
    Q_OBJECT
public:
    // Called for every message the server sends on the object (send), by handler name.
    using Client = std::function<void(const QString &handler, const QList<rtmp::amf::Value> &args)>;

    explicit SharedObject(QObject *parent = nullptr) : QObject(parent) {}
    ~SharedObject() override = default;

    // A new object through the installed factory (see RtmpServices).
    static SharedObject *getRemote(const QString &name, const QString &uri, bool persistent,
                                   QObject *parent = nullptr);

    virtual QString name() const = 0;
    virtual QString uri() const = 0;
    virtual bool isPersistent() const = 0;

    // Opens the object over the connection; once it is up, the first sync follows. Returns
    // false when the connection cannot carry it (asyncError says why).
    virtual bool connect(NetConnection *connection) = 0;
    virtual void close() = 0;
    virtual bool isConnected() const = 0;

    virtual rtmp::amf::Value data() const = 0;
    // Asks the server to change a slot; undefined asks it to remove the slot. The local data
    // shows the new value at once; the server's answer comes as a sync ("success" or "reject").
    virtual void setProperty(const QString &name, const rtmp::amf::Value &value) = 0;
    using QObject::setProperty;
    // Sends a message to every subscriber of the object (this one included, as the server does).
    virtual void send(const QString &handler, const QList<rtmp::amf::Value> &args) = 0;
    virtual void setClient(Client client) = 0;

signals:
    void sync(const SharedObjectChangeList &changes, const rtmp::amf::Value &data);
    void asyncError(const QString &text);
    // Status events of the object itself (e.g. a bad persistence flag).
    void netStatus(const NetStatusEvent &event);
};
