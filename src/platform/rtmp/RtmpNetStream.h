#pragma once

#include "NetStream.h"

// moc of Qt 6.4 cannot parse the C++20 concepts that the engine headers pull in; it needs
// none of their declarations.
#ifndef Q_MOC_RUN
#include "rtmp/ClientSession.h"
#endif

#include <QPointer>

#include <functional>
#include <vector>

class RtmpNetConnection;

// NetStream over RtmpNetConnection. Until the server has given the stream its id, operations
// and media wait here, in order (media within a bound). Under congestion video inter frames are
// dropped first; key frames, sequence headers and audio are kept.
class RtmpNetStream : public NetStream
{
    Q_OBJECT
public:
    // Media and data held back while the stream has no id yet.
    static constexpr qsizetype maxQueuedBytes = 4 * 1024 * 1024;
    // Output waiting on the socket above which inter frames are dropped.
    static constexpr qint64 congestionBytes = 1024 * 1024;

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

    uint32_t streamId() const { return id; }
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

    void run(Operation operation, qsizetype weight = 0);
    void sendMedia(bool video, quint32 timestampMs, const QByteArray &body);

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
};
