/*
 * Imitates a shared object in memory. Calls of the code under test are recorded and, for
 * properties, applied to the local slots without a sync. The server functions change the same
 * slots and then emit sync with the resulting data, so a test decides when a confirmation or a
 * foreign change arrives.
 */
#include "RecordingSharedObject.h"

#include "NetConnection.h"

RecordingSharedObject::RecordingSharedObject(const QString &name, const QString &uri,
                                             bool persistent, QObject *parent)
    : SharedObject(parent), objectName(name), objectUri(uri), persistent(persistent)
{}

bool RecordingSharedObject::connect(NetConnection *newConnection)
{
    ++connectCount;
    connection = newConnection;
    // A null connection still counts as a call but leaves the object unconnected, and the caller
    // gets false.
    connected = newConnection != nullptr;
    return connected;
}

void RecordingSharedObject::close()
{
    ++closeCount;
    connected = false;
}

void RecordingSharedObject::setProperty(const QString &name, const rtmp::amf::Value &value)
{
    propertyCalls.append({name, value});
    // Undefined stands for removal, so the slot goes away instead of holding an undefined value.
    if (value.isUndefined())
        slotValues.remove(name.toStdString());
    else
        slotValues.set(name.toStdString(), value);
}

void RecordingSharedObject::send(const QString &handler, const QList<rtmp::amf::Value> &args)
{
    sendCalls.append({handler, args});
}

void RecordingSharedObject::setClient(Client newClient)
{
    client = std::move(newClient);
}

void RecordingSharedObject::serverSync(const rtmp::amf::Value &slotsObject)
{
    slotValues.clear();
    SharedObjectChangeList changes;
    // For members a and b the list reads clear, change a, change b. A value that is not an object
    // leaves the slots empty and reports the clear alone.
    changes.append({QStringLiteral("clear"), {}, {}});
    if (slotsObject.isObject()) {
        for (const auto &[key, value] : slotsObject.asObject().members) {
            slotValues.set(key, value);
            changes.append({QStringLiteral("change"), QString::fromStdString(key), {}});
        }
    }
    emit sync(changes, slotValues.data());
}

void RecordingSharedObject::serverChange(const QString &name, const rtmp::amf::Value &value)
{
    // set() hands back the value it replaced, which the change entry carries as the old one.
    const rtmp::amf::Value old = slotValues.set(name.toStdString(), value);
    emit sync({{QStringLiteral("change"), name, old}}, slotValues.data());
}

void RecordingSharedObject::serverRemove(const QString &name)
{
    rtmp::amf::Value old;
    // Removing a slot that does not exist emits nothing.
    if (slotValues.remove(name.toStdString(), &old))
        emit sync({{QStringLiteral("delete"), name, old}}, slotValues.data());
}

void RecordingSharedObject::acknowledge(const QString &name)
{
    emit sync({{QStringLiteral("success"), name, {}}}, slotValues.data());
}

void RecordingSharedObject::emitSync(const SharedObjectChangeList &changes)
{
    emit sync(changes, slotValues.data());
}

bool RecordingSharedObject::invokeClient(const QString &handler,
                                         const QList<rtmp::amf::Value> &args)
{
    if (!client)
        return false;
    client(handler, args);
    return true;
}

void RecordingSharedObject::emitAsyncError(const QString &text)
{
    emit asyncError(text);
}
