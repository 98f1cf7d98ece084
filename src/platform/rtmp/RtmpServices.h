#pragma once

#include <QObject>
#include <QString>

#include <functional>

class NetConnection;
class NetStream;
class SharedObject;

// Where the app gets its RTMP objects. The default makes the real implementation on QTcpSocket;
// tests install recording doubles with setFactory(). Streams are made by their connection, so a
// recording connection makes recording streams.
class RtmpServices
{
public:
    struct Factory
    {
        std::function<NetConnection *(QObject *parent)> netConnection;
        std::function<SharedObject *(const QString &name, const QString &uri, bool persistent,
                                     QObject *parent)>
            sharedObject;
    };

    // A factory with an empty member keeps the real implementation for that kind.
    static void setFactory(Factory factory);
    static void resetFactory();

    static NetConnection *createNetConnection(QObject *parent = nullptr);
    static SharedObject *getRemoteSharedObject(const QString &name, const QString &uri,
                                               bool persistent, QObject *parent = nullptr);
    static NetStream *createNetStream(NetConnection *connection, QObject *parent = nullptr);

    // How long the TCP connect, the handshake and the server's answer to connect may take
    // together before "NetConnection.Connect.Failed".
    static int connectTimeoutMs();
    static void setConnectTimeoutMs(int ms);
    static constexpr int defaultConnectTimeoutMs = 10000;

    RtmpServices() = delete;
};
