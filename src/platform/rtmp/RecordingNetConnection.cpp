/*
 * Plays a server link without a socket. connect() and call() only record; the test then moves the
 * link on with succeed(), fail() or drop(), and settles calls through answer(). Two flags describe
 * the link: open is set by connect(), connected only by succeed(). Statuses sent by the test go
 * out at once and count as arrivals, while the one caused by close() is queued and does not count.
 */
#include "RecordingNetConnection.h"

#include "RecordingNetStream.h"

#include <QTimer>

RecordingNetConnection::RecordingNetConnection(QObject *parent) : NetConnection(parent) {}

void RecordingNetConnection::connect(const QString &uri, const QList<rtmp::amf::Value> &extraArgs)
{
    connectCalls.append({uri, extraArgs});
    lastUri = uri;
    open = true;
}

void RecordingNetConnection::close()
{
    ++closeCount;
    // Read before the reset, so a second close(), or one after fail() or drop(), raises closeCount
    // but queues no further status.
    const bool wasOpen = open;
    open = false;
    connected = false;
    if (closedStatusOnClose && wasOpen) {
        // The zero timer emits from the event loop, after close() has returned. With this as its
        // context, the status is discarded if the connection is destroyed first.
        QTimer::singleShot(0, this, [this] {
            emit netStatus(NetStatusEvent::make(QString::fromLatin1(netstatus::connectClosed),
                                                QString::fromLatin1(netstatus::levelStatus)));
        });
    }
}

void RecordingNetConnection::call(const QString &method, const QList<rtmp::amf::Value> &args)
{
    calls.append({method, args, false, connected, {}});
}

void RecordingNetConnection::call(const QString &method, const QList<rtmp::amf::Value> &args,
                                  ResultHandler onResult)
{
    // Recorded even when not connected, with whileConnected telling the two cases apart. The
    // handler waits here until answer() is given this entry's index.
    calls.append({method, args, true, connected, std::move(onResult)});
}

void RecordingNetConnection::setClient(Client newClient)
{
    client = std::move(newClient);
}

NetStream *RecordingNetConnection::createStream(QObject *parent)
{
    auto *stream = new RecordingNetStream(this, parent);
    streams.append(stream);
    return stream;
}

QList<RecordingNetConnection::Call> RecordingNetConnection::callsOf(const QString &method) const
{
    // The result holds copies, and their positions are not indices for answer(): with calls a, b,
    // a, the second a is at 1 here but at 2 in calls.
    QList<Call> result;
    for (const Call &c : calls) {
        if (c.method == method)
            result.append(c);
    }
    return result;
}

void RecordingNetConnection::emitStatus(const QString &code, const QString &level,
                                        const rtmp::amf::Value &extraInfo)
{
    ++arrived;
    emit netStatus(NetStatusEvent::make(code, level, {}, extraInfo));
}

void RecordingNetConnection::succeed(const QString &clientId)
{
    // Changed before the status goes out, so a slot that asks isConnected() sees the new state.
    connected = true;
    emitStatus(QString::fromLatin1(netstatus::connectSuccess),
               QString::fromLatin1(netstatus::levelStatus),
               rtmp::amf::Value::object({{"clientid", clientId.toStdString()}}));
}

void RecordingNetConnection::fail()
{
    open = false;
    connected = false;
    emitStatus(QString::fromLatin1(netstatus::connectFailed),
               QString::fromLatin1(netstatus::levelError));
}

void RecordingNetConnection::drop()
{
    open = false;
    connected = false;
    emitStatus(QString::fromLatin1(netstatus::connectClosed),
               QString::fromLatin1(netstatus::levelStatus));
}

bool RecordingNetConnection::invokeClient(const QString &method,
                                          const QList<rtmp::amf::Value> &args)
{
    if (!client)
        return false;
    ++arrived;
    client(method, args);
    return true;
}

bool RecordingNetConnection::answer(int callIndex, bool ok, const QList<rtmp::amf::Value> &values)
{
    if (callIndex < 0 || callIndex >= calls.size() || !calls[callIndex].onResult)
        return false;
    ++arrived;
    // Taken out of the record before it runs, because the handler may make new calls and so
    // reallocate the list. The cleared entry makes a second answer to the same index return false.
    auto handler = std::move(calls[callIndex].onResult);
    calls[callIndex].onResult = nullptr;
    handler(ok, values);
    return true;
}
