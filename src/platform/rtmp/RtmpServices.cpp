/*
 * Makes connections, shared objects and streams for callers that know only the abstract classes.
 * Creating a connection or shared object consults one process-wide factory and falls back to the
 * Rtmp class when that member is empty, while a stream comes from its connection's createStream().
 * The static getRemote() and create() at the end route through the same functions.
 */
#include "RtmpServices.h"

#include "NetConnection.h"
#include "NetStream.h"
#include "RtmpNetConnection.h"
#include "RtmpSharedObject.h"
#include "SharedObject.h"

namespace {

// Returned by reference so that setFactory() can assign through it; the static is built on first
// use, so initialization order does not matter.
RtmpServices::Factory &installed()
{
    static RtmpServices::Factory factory;
    return factory;
}

int &timeoutSetting()
{
    static int ms = RtmpServices::defaultConnectTimeoutMs;
    return ms;
}

} // namespace

void RtmpServices::setFactory(Factory factory)
{
    installed() = std::move(factory);
}

void RtmpServices::resetFactory()
{
    installed() = Factory{};
}

NetConnection *RtmpServices::createNetConnection(QObject *parent)
{
    if (installed().netConnection)
        return installed().netConnection(parent);
    return new RtmpNetConnection(parent);
}

SharedObject *RtmpServices::getRemoteSharedObject(const QString &name, const QString &uri,
                                                  bool persistent, QObject *parent)
{
    if (installed().sharedObject)
        return installed().sharedObject(name, uri, persistent, parent);
    return new RtmpSharedObject(name, uri, persistent, parent);
}

NetStream *RtmpServices::createNetStream(NetConnection *connection, QObject *parent)
{
    return connection ? connection->createStream(parent) : nullptr;
}

int RtmpServices::connectTimeoutMs()
{
    return timeoutSetting();
}

void RtmpServices::setConnectTimeoutMs(int ms)
{
    // Zero or a negative value restores the default of 10000 ms.
    timeoutSetting() = ms > 0 ? ms : defaultConnectTimeoutMs;
}

SharedObject *SharedObject::getRemote(const QString &name, const QString &uri, bool persistent,
                                      QObject *parent)
{
    return RtmpServices::getRemoteSharedObject(name, uri, persistent, parent);
}

NetStream *NetStream::create(NetConnection *connection, QObject *parent)
{
    return RtmpServices::createNetStream(connection, parent);
}
