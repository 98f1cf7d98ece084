#pragma once

#include "media/VideoEncoderSettings.h"

#include <QObject>
#include <QPointer>
#include <QThread>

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

signals:
    void videoCodecChanged(int codecId);

private:
    struct Link;

    VideoEncoderSettings videoSettings() const;
    void restartVideo();
    void sendMetaData();
    void detachCamera();
    void detachMicrophone();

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
};

} // namespace media
