#pragma once

#include "media/VideoEncoderSettings.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <deque>

#include <memory>

#include "platform/rtmp/NetStream.h"

namespace media {

class Camera;
class EncodeWorker;
class Microphone;

// What makes an outgoing stream carry the camera and the microphone: attached devices feed the
// stream's encoders on a worker thread, and the tags they make are sent on the stream from the
// main thread. The camera's mode and quality decide the picture; the codec is Sorenson Spark
// unless H.264 settings are given. Sound is Nellymoser.
//
// The publisher watches its stream's send queue: when the link falls behind, the pictures step
// down (bit rate first, then frame rate, then size), and after the queue has stayed short for a
// while they step up again, never above what the camera's mode and quality ask for. Each step is
// a new encoder setting on the same stream, so players go on without a new stream.
class StreamPublisher : public QObject
{
    Q_OBJECT
public:
    // Made as a child of the stream, so it ends with it.
    explicit StreamPublisher(NetStream *stream);
    ~StreamPublisher() override;

    // The publisher of a stream, if it has one.
    static StreamPublisher *of(NetStream *stream);
    static StreamPublisher *ensure(NetStream *stream);

    NetStream *stream() const { return netStream.data(); }

    // H.264 baseline at that level_idc for the pictures from now on; false when this build has
    // no H.264 encoder (the stream stays on Sorenson Spark).
    bool setH264Settings(int levelIdc);
    void clearH264Settings();
    bool hasH264Settings() const { return h264Level > 0; }
    // The FLV codec id of the pictures being sent (7, 2), 0 while no camera is attached.
    int videoCodecId() const { return sentCodec; }

    // A null camera or microphone detaches.
    void attachCamera(Camera *camera);
    void attachMicrophone(Microphone *microphone);
    Camera *camera() const { return attachedCamera.data(); }
    Microphone *microphone() const { return attachedMicrophone.data(); }

    quint64 videoTagsSent() const { return videoTags; }
    quint64 audioTagsSent() const { return audioTags; }

    // A key frame as soon as the camera gives a picture (pictures the link dropped), or after
    // `afterMs` (a newcomer); at most one per second, a later asking within the second is kept
    // for its end.
    void requestKeyFrame(int afterMs = 0);
    static constexpr int minKeyFrameSpacingMs = 1000;

    // How far the pictures stepped down for the link: 0 is what the camera asks for.
    int adaptationStep() const { return step; }
    // Bits per second of pictures and of sound handed to the stream over the last seconds.
    qint64 videoBitRate() const;
    qint64 audioBitRate() const;
    // Stream time 0 on MediaClock, in milliseconds.
    qint64 streamStartMs() const { return startMs; }
    int sentVideoWidth() const { return sentWidth; }
    int sentVideoHeight() const { return sentHeight; }
    int sentVideoFrameRate() const { return sentFrameRate; }

    // Queue waiting above which the link counts as behind, and the calm needed to step up.
    static constexpr int behindWaitingMs = 300;
    static constexpr int calmWaitingMs = 60;
    static constexpr int stepUpAfterMs = 2500;
    static constexpr int checkIntervalMs = 250;

signals:
    void videoCodecChanged(int codecId);

private:
    struct Link;

    VideoEncoderSettings videoSettings() const;
    void restartVideo();
    void sendMetaData();
    void detachCamera();
    void detachMicrophone();
    void adapt();
    bool stepDown(const NetStream::SendQueue &queue);
    void stepUp();
    // The lowest rate the pictures take at their present size and frame rate.
    qint64 rateFloor() const;
    void count(std::deque<std::pair<qint64, qint64>> &window, qint64 bytes);
    static qint64 rateOf(const std::deque<std::pair<qint64, qint64>> &window, qint64 nowMs);

    QPointer<NetStream> netStream;
    QThread thread;
    EncodeWorker *worker = nullptr;
    // Guards the capture threads' calls into the worker while it goes away.
    std::shared_ptr<Link> link;
    QPointer<Camera> attachedCamera;
    QPointer<Microphone> attachedMicrophone;
    QMetaObject::Connection cameraFrames;
    QMetaObject::Connection cameraMode;
    QMetaObject::Connection microphoneSamples;
    int h264Level = 0;
    int sentCodec = 0;
    int sentWidth = 0;
    int sentHeight = 0;
    int sentFrameRate = 0;
    int sentSoundFormat = -1;
    int sentSampleRate = 0;
    quint64 videoTags = 0;
    quint64 audioTags = 0;

    QElapsedTimer clock;
    qint64 startMs = 0;
    qint64 lastKeyFrameMs = -minKeyFrameSpacingMs;
    bool keyFramePending = false;
    QTimer keyFrameTimer;
    QTimer adaptTimer;
    int step = 0;
    // Bits per second the pictures are held to (0: the camera's own settings), and what they
    // took when the first step down was taken.
    qint64 targetBitRate = 0;
    qint64 ceilingBitRate = 0;
    int frameRateLevel = 0;
    int sizeLevel = 0;
    qint64 lastStepMs = 0;
    qint64 calmSinceMs = -1;
    quint64 lastVideoDropped = 0;
    bool wasWaiting = false;
    // (time, bytes) of the tags of the last seconds.
    std::deque<std::pair<qint64, qint64>> videoWindow;
    std::deque<std::pair<qint64, qint64>> audioWindow;
};

} // namespace media
