#pragma once

#include "NetStatusEvent.h"
// moc of Qt 6.4 cannot parse the C++20 concepts that the AMF headers pull in; it needs
// none of their declarations.
#ifndef Q_MOC_RUN
#include "rtmp/amf/Value.h"
#endif

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class NetConnection;

// A live stream on a connection: published under a name or played by name.
//
// Operations made before the server gave the stream its id are kept and sent, in order, once it
// has. Media travel as FLV tag bodies (without the FLV tag header) with their timestamps in
// milliseconds; the media pipeline encodes and decodes them.
class NetStream : public QObject
{
    Q_OBJECT
public:
    // What a published stream has waiting to go out, for a publisher that adapts to its link.
    struct SendQueue
    {
        // How long the oldest waiting frame has waited.
        int waitingMs = 0;
        qint64 bytes = 0;
        // Frames given up since the stream was made: pictures first, sound only when the link
        // cannot carry even that.
        quint64 videoDropped = 0;
        quint64 audioDropped = 0;
        // Bits per second handed to the wire over the last seconds: while media wait, what the
        // link carries.
        qint64 sentBitRate = 0;
    };

    // Data messages of a played stream (onMetaData, ...) and calls on it, by handler name.
    using Client = std::function<void(const QString &handler, const QList<rtmp::amf::Value> &args)>;

    explicit NetStream(QObject *parent = nullptr) : QObject(parent) {}
    ~NetStream() override = default;

    // A new stream on the connection (connection->createStream()).
    static NetStream *create(NetConnection *connection, QObject *parent = nullptr);

    virtual void publish(const QString &name) = 0; // live
    virtual void play(const QString &name) = 0;
    virtual void close() = 0;

    // Seconds the player buffers before it plays (sent to the server for played streams).
    virtual void setBufferTime(double seconds) = 0;
    virtual double bufferTime() const = 0;
    // false switches received sound off (the server stops sending it).
    virtual void receiveAudio(bool on) = 0;
    virtual void receiveVideo(bool on) = 0;
    virtual void setClient(Client client) = 0;

    virtual QString streamName() const = 0;
    virtual bool isPublishing() const = 0;
    virtual bool isPlaying() const = 0;

    // Media of a published stream; dropped when the stream does not publish.
    virtual void sendAudio(quint32 timestampMs, const QByteArray &body) = 0;
    virtual void sendVideo(quint32 timestampMs, const QByteArray &body) = 0;
    // An FLV script tag body (AMF0); onMetaData is stored by the server for later players.
    virtual void sendData(quint32 timestampMs, const QByteArray &body) = 0;
    virtual SendQueue sendQueue() const { return {}; }

signals:
    void netStatus(const NetStatusEvent &event);
    void audioReceived(quint32 timestampMs, const QByteArray &body);
    void videoReceived(quint32 timestampMs, const QByteArray &body);
    // Pictures were dropped on a published stream: the next one a player can use is a key frame.
    void keyFrameWanted();
};
