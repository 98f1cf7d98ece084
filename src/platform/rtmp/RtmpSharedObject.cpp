/*
 * Keeps a local copy of a shared object's slots, sends edits and messages to the server through
 * the connection, and turns the server's events into sync, netStatus and client calls. A local
 * edit shows at once and is noted in pendingRequests until the server's next event for that slot
 * settles it. Closing or losing the connection drops those notes and the synced flag but leaves
 * the slot values readable. Errors from connect() and the sync for an adopted snapshot are posted,
 * so they arrive after the call returns.
 */
#include "RtmpSharedObject.h"

#include "RtmpNetConnection.h"

#include <QTimer>

using rtmp::amf::Value;

RtmpSharedObject::RtmpSharedObject(const QString &name, const QString &uri, bool persistent,
                                   QObject *parent)
    : SharedObject(parent), objectName(name), objectUri(uri), persistent(persistent)
{}

RtmpSharedObject::~RtmpSharedObject()
{
    if (connection)
        connection->detachSharedObject(this);
}

bool RtmpSharedObject::connect(NetConnection *newConnection)
{
    // Leaves any earlier connection first, so a failed attach ends with the object closed rather
    // than still on the old one.
    close();
    auto *rtmpConnection = qobject_cast<RtmpNetConnection *>(newConnection);
    if (!rtmpConnection) {
        postAsyncError(QStringLiteral("the connection cannot carry remote shared objects"));
        return false;
    }
    if (!rtmpConnection->attachSharedObject(this)) {
        postAsyncError(QStringLiteral("the connection is not open"));
        return false;
    }
    connection = rtmpConnection;
    return true;
}

void RtmpSharedObject::close()
{
    if (connection) {
        RtmpNetConnection *old = connection;
        // Cleared before detaching, so the object already reads as closed while the connection
        // handles the detach.
        connection = nullptr;
        old->detachSharedObject(this);
    }
    synced = false;
    pendingRequests.clear();
}

void RtmpSharedObject::setProperty(const QString &name, const Value &value)
{
    if (value.isUndefined())
        slotValues.remove(name.toStdString());
    else
        slotValues.set(name.toStdString(), value);
    // Without a connection the edit stays local and is not sent later.
    if (!connection)
        return;
    pendingRequests.insert(name, value);
    connection->requestSharedObjectChange(objectName, name, value);
}

void RtmpSharedObject::send(const QString &handler, const QList<Value> &args)
{
    if (connection)
        connection->sendSharedObjectMessage(objectName, handler, args);
}

void RtmpSharedObject::setClient(Client newClient)
{
    client = std::move(newClient);
}

// Slot changes are gathered into one sync, but a message or status first flushes what came before
// it: change a, message, change b gives sync, client call, sync. Handlers may close or delete this
// object, so processing stops after any of them if the object or its connection is gone.
void RtmpSharedObject::serverMessage(const rtmp::SharedObjectMessage &message)
{
    QPointer<RtmpSharedObject> self(this);
    SharedObjectChangeList changes;
    // Messages and statuses keep their place among the slot events.
    auto flushChanges = [&]() -> bool {
        if (changes.isEmpty())
            return true;
        SharedObjectChangeList out;
        out.swap(changes);
        emit sync(out, slotValues.data());
        // self is tested first: connection is a member and can be read only while the object
        // lives.
        return bool(self) && connection;
    };
    for (const rtmp::SharedObjectEvent &event : message.events) {
        const QString key = QString::fromStdString(event.key);
        switch (event.type) {
        case rtmp::SharedObjectEventType::Clear:
            slotValues.clear();
            synced = true;
            changes.append({QStringLiteral("clear"), {}, {}});
            break;
        case rtmp::SharedObjectEventType::Change: {
            synced = true;
            // With score at 5, setProperty("score", 7) makes the local value 7. A Change to 5 then
            // restores 5 and reports "reject" with 7 as the old value, whereas a Success keeps 7.
            const auto pending = pendingRequests.find(key);
            if (pending != pendingRequests.end()) {
                // The server answered our request with its own value: ours was refused.
                const Value mine = slotValues.get(event.key);
                pendingRequests.erase(pending);
                slotValues.set(event.key, event.value);
                changes.append({QStringLiteral("reject"), key, mine});
            } else {
                const Value old = slotValues.set(event.key, event.value);
                changes.append({QStringLiteral("change"), key, old});
            }
            break;
        }
        case rtmp::SharedObjectEventType::Success:
            pendingRequests.remove(key);
            changes.append({QStringLiteral("success"), key, {}});
            break;
        case rtmp::SharedObjectEventType::Remove: {
            pendingRequests.remove(key);
            Value old;
            slotValues.remove(event.key, &old);
            changes.append({QStringLiteral("delete"), key, old});
            break;
        }
        case rtmp::SharedObjectEventType::SendMessage: {
            if (!flushChanges())
                return;
            if (client) {
                Client handler = client;
                handler(key, QList<Value>(event.arguments.begin(), event.arguments.end()));
                if (!self || !connection)
                    return;
            }
            break;
        }
        case rtmp::SharedObjectEventType::Status: {
            if (!flushChanges())
                return;
            emit netStatus(NetStatusEvent::make(key, QString::fromStdString(event.level)));
            if (!self || !connection)
                return;
            break;
        }
        case rtmp::SharedObjectEventType::UseSuccess:
            synced = true;
            break;
        case rtmp::SharedObjectEventType::Use:
        case rtmp::SharedObjectEventType::Release:
        case rtmp::SharedObjectEventType::RequestChange:
        case rtmp::SharedObjectEventType::RequestRemove:
            break; // what clients send; a server has no business sending them
        }
    }
    flushChanges();
}

void RtmpSharedObject::adoptSnapshot(const SharedObjectSlots &source)
{
    slotValues = source;
    synced = true;
    // The slots are read when the timer fires, so edits made in the meantime are included; if the
    // object has been closed by then, no sync is emitted.
    QTimer::singleShot(0, this, [this] {
        if (!connection)
            return;
        SharedObjectChangeList changes;
        changes.append({QStringLiteral("clear"), {}, {}});
        for (const auto &member : slotValues.data().asObject().members)
            changes.append({QStringLiteral("change"), QString::fromStdString(member.first), {}});
        emit sync(changes, slotValues.data());
    });
}

void RtmpSharedObject::connectionEnded()
{
    connection = nullptr;
    synced = false;
    pendingRequests.clear();
}

void RtmpSharedObject::postAsyncError(const QString &text)
{
    QTimer::singleShot(0, this, [this, text] { emit asyncError(text); });
}
