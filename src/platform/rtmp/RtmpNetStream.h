#pragma once

#include "NetStream.h"

// moc of Qt 6.4 cannot parse the C++20 concepts that the engine headers pull in; it needs
// none of their declarations.
#ifndef Q_MOC_RUN
#include "rtmp/ClientSession.h"
#endif

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <deque>

#include <functional>
#include <vector>

class RtmpNetConnection;

// NetStream over RtmpNetConnection. Until the server has given the stream its id, operations
// and media wait here, in order (media within a bound).
//
// A published stream's media then wait in a send queue of their own and go to the connection
// only while little waits ahead of them on the way to the wire, sound before pictures: on a
// link that cannot carry everything, sound keeps flowing and pictures wait. Pictures that have
// waited too long are given up up to the newest key frame (or, without one, until the next key
// frame comes, which the stream asks for); sound is given up only when it has itself waited
// far too long, and never while a picture waits.
class RtmpNetStream : public NetStream
{
    Q_OBJECT
public:
    // Media and data held back while the stream has no id yet.
    static constexpr qsizetype maxQueuedBytes = 4 * 1024 * 1024;
    // Media are handed to the connection while less than this waits ahead of them (the
    // engine's queue, the socket's buffer and what the kernel has not sent).
    static constexpr qint64 sendLowWaterBytes = 16 * 1024;
    // A picture that waited this long is late enough to be given up.
    static constexpr int maxVideoWaitMs = 600;
    // Sound that waited this long is given up (a link that cannot carry even sound).
    static constexpr int maxAudioWaitMs = 3000;
    static constexpr qint64 maxSendQueueBytes = 4 * 1024 * 1024;
    static constexpr int sentWindowMs = 2000;

    explicit RtmpNetStream(RtmpNetConnection *connection, QObject *parent = nullptr);
    ~RtmpNetStream() override;

    void publish(const QString &name) override;
    void play(const QString &name) override;
    void close() override;
    void setBufferTime(double seconds) override;
    double bufferTime() const override { return buffer; }
    void receiveAudio(bool on) override;
    void receiveVideo(bool on) override;
    void setClient(Client client) override;
    QString streamName() const override { return name; }
    bool isPublishing() const override { return mode == Mode::Publishing; }
    bool isPlaying() const override { return mode == Mode::Playing; }
    void sendAudio(quint32 timestampMs, const QByteArray &body) override;
    void sendVideo(quint32 timestampMs, const QByteArray &body) override;
    void sendData(quint32 timestampMs, const QByteArray &body) override;
    SendQueue sendQueue() const override;

    uint32_t streamId() const { return id; }
    // Sound waits in the send queue: pictures of every stream on the connection wait for it.
    bool soundWaiting() const { return !audioOut.empty(); }
    bool hasStreamId() const { return id != 0; }
    // Frames refused because of congestion or a full queue.
    quint64 droppedFrames() const { return dropped; }

    // For RtmpNetConnection.
    void streamCreated(uint32_t streamId);
    void streamRefused(const QString &why);
    void statusReceived(const rtmp::amf::Value &info);
    void mediaReceived(const rtmp::MediaReceived &media);
    void dataReceived(const rtmp::DataReceived &data);
    void peerCall(const QString &method, const QList<rtmp::amf::Value> &args);
    void connectionEnded();

private:
    enum class Mode { Idle, Publishing, Playing };
    using Operation = std::function<void(rtmp::ClientSession &, uint32_t streamId)>;

    enum class Picture { Inter, Key, Essential };
    struct Outgoing
    {
        quint32 timestampMs = 0;
        QByteArray body;
        qint64 queuedAtMs = 0;
        Picture picture = Picture::Inter;
    };

    void run(Operation operation, qsizetype weight = 0);
    void sendMedia(bool video, quint32 timestampMs, const QByteArray &body);
    void enqueue(bool video, quint32 timestampMs, const QByteArray &body);
    void pump();
    void expire(qint64 nowMs);
    // Gives up the waiting pictures: those before the newest waiting key frame, or all but the
    // essential ones when no key frame waits or `all` (then inter frames are refused until a
    // key frame comes).
    void dropLateVideo(bool all = false);
    void clearSendQueue();
    qint64 clockMs() const;

    QPointer<RtmpNetConnection> connection;
    uint32_t id = 0;
    Mode mode = Mode::Idle;
    QString name;
    double buffer = 0.1;
    bool audioOn = true;
    bool videoOn = true;
    Client client;
    std::vector<Operation> queued;
    qsizetype queuedBytes = 0;
    quint64 dropped = 0;
    std::deque<Outgoing> audioOut;
    std::deque<Outgoing> videoOut;
    qint64 outBytes = 0;
    bool awaitingKeyFrame = false;
    quint64 videoDropped = 0;
    quint64 audioDropped = 0;
    QTimer pumpTimer;
    QElapsedTimer clock;
    // (time, bytes) handed to the wire over the last seconds.
    std::deque<std::pair<qint64, qint64>> sentWindow;
};
