#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QVideoFrame>

#include <cstdint>
#include <memory>

#include "media/PlayTiming.h"
#include "platform/rtmp/NetStream.h"

class QThread;

namespace media {

class MixInput;
class PlaybackWorker;
class VideoSurface;

// What turns a played stream into picture and sound: the stream's media go through the play
// buffer (which honours the stream's buffer time and reports "NetStream.Buffer.Full" and
// "NetStream.Buffer.Empty" on the stream) and are decoded on one of the shared playback threads;
// pictures come back here, to every video surface attached, and sound goes to the output device.
//
// One player per stream, a child of the stream, made on first need. It costs nothing until media
// arrive that are wanted: pictures while at least one attached surface is displayed, sound while
// it is not switched off. Only then is a decoder made, and the output device is opened by the
// first sound. A paused picture starts again at the next key frame (with the last sequence
// header), so that nothing half decoded is shown.
class StreamPlayer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QSize naturalSize READ naturalSize NOTIFY naturalSizeChanged)
    Q_PROPERTY(bool decodingVideo READ decodingVideo NOTIFY decodingVideoChanged)
public:
    static constexpr const char *bufferFullCode = "NetStream.Buffer.Full";
    static constexpr const char *bufferEmptyCode = "NetStream.Buffer.Empty";

    static StreamPlayer *of(NetStream *stream);
    static StreamPlayer *ensure(NetStream *stream);

    // Never waits: the decoding half is deleted on its own thread.
    ~StreamPlayer() override;

    NetStream *stream() const { return netStream.data(); }

    // Switches the received sound off here (the stream may still carry it): no sound is decoded
    // and the stream is not in the mix.
    void setSoundOff(bool off);
    bool soundOff() const { return muted; }

    // Surfaces that show this stream (VideoSurface::attachNetStream does this).
    void addSurface(VideoSurface *surface);
    void removeSurface(VideoSurface *surface);
    // Whether pictures are decoded now: some attached surface is displayed.
    bool decodingVideo() const { return videoWanted; }

    // The size of the pictures as the stream carries them.
    QSize naturalSize() const { return pictureSize; }
    QVideoFrame currentFrame() const { return lastFrame; }
    quint64 framesShown() const { return shown; }

    // What the decoding half has done so far, for the meeting's own state and its tests: none of
    // it exists before wanted media arrived.
    bool hasDecoder() const { return worker != nullptr; }
    QThread *decodingThread() const { return workerThread; }
    // Whether the stream's sound has joined the meeting's mix.
    bool soundOutputOpened() const;
    std::uint64_t soundPlayed() const;
    std::uint64_t picturesDecoded() const;
    PlayTiming timing() const;

signals:
    void frameShown(const QVideoFrame &frame);
    void naturalSizeChanged();
    void decodingVideoChanged();

private:
    explicit StreamPlayer(NetStream *stream);

    void videoArrived(quint32 timestampMs, const QByteArray &body);
    void audioArrived(quint32 timestampMs, const QByteArray &body);
    void forward(bool video, quint32 timestampMs, const QByteArray &body);
    bool ensureWorker();
    void updateVideoWanted();
    void show(const QVideoFrame &frame);
    void report(const char *code);

    QPointer<NetStream> netStream;
    PlaybackWorker *worker = nullptr;
    QThread *workerThread = nullptr;
    QList<QPointer<VideoSurface>> surfaces;
    bool videoWanted = false;
    bool awaitingKeyFrame = true;
    std::uint32_t videoGeneration = 0;
    // The last decoder configurations, for a start after a pause or a late surface: servers send
    // them once, when playing starts.
    QByteArray videoConfiguration;
    QByteArray audioConfiguration;
    bool audioConfigurationSent = false;
    // This stream's place in the meeting's mix, from its first sound on.
    std::shared_ptr<MixInput> mixInput;
    bool muted = false;
    QSize pictureSize;
    QVideoFrame lastFrame;
    quint64 shown = 0;
};

} // namespace media
