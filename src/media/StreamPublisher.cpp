#include "media/StreamPublisher.h"

#include "media/Camera.h"
#include "media/EncodeWorker.h"
#include "media/MediaClock.h"
#include "media/Microphone.h"
#include "media/StreamMetaData.h"
#include "media/VideoEncoder.h"
#include "platform/rtmp/NetStream.h"

#include <QMetaObject>
#include <QMutex>

namespace media {

struct StreamPublisher::Link
{
    QMutex lock;
    EncodeWorker *worker = nullptr;
};

StreamPublisher::StreamPublisher(NetStream *stream)
    : QObject(stream), netStream(stream), link(std::make_shared<Link>())
{
    thread.setObjectName(QStringLiteral("stream encoder"));
    worker = new EncodeWorker(MediaClock::nowUs());
    worker->moveToThread(&thread);
    link->worker = worker;

    connect(worker, &EncodeWorker::videoTag, this,
            [this](quint32 timestampMs, const QByteArray &body, bool) {
                if (netStream && attachedCamera) {
                    netStream->sendVideo(timestampMs, body);
                    ++videoTags;
                }
            });
    connect(worker, &EncodeWorker::audioTag, this,
            [this](quint32 timestampMs, const QByteArray &body) {
                if (netStream && attachedMicrophone) {
                    netStream->sendAudio(timestampMs, body);
                    ++audioTags;
                }
            });
    connect(worker, &EncodeWorker::videoStarted, this,
            [this](int codecId, int width, int height, int frameRate) {
                if (!attachedCamera)
                    return;
                const bool changed = codecId != sentCodec;
                sentCodec = codecId;
                sentWidth = width;
                sentHeight = height;
                sentFrameRate = frameRate;
                sendMetaData();
                if (changed)
                    emit videoCodecChanged(codecId);
            });
    connect(worker, &EncodeWorker::audioStarted, this, [this](int soundFormat, int sampleRate) {
        if (!attachedMicrophone)
            return;
        sentSoundFormat = soundFormat;
        sentSampleRate = sampleRate;
        sendMetaData();
    });
    thread.start();
}

StreamPublisher::~StreamPublisher()
{
    detachCamera();
    detachMicrophone();
    {
        QMutexLocker locker(&link->lock);
        link->worker = nullptr;
    }
    thread.quit();
    thread.wait();
    delete worker;
}

StreamPublisher *StreamPublisher::of(NetStream *stream)
{
    if (!stream)
        return nullptr;
    return stream->findChild<StreamPublisher *>(QString(), Qt::FindDirectChildrenOnly);
}

StreamPublisher *StreamPublisher::ensure(NetStream *stream)
{
    if (!stream)
        return nullptr;
    if (StreamPublisher *existing = of(stream))
        return existing;
    return new StreamPublisher(stream);
}

bool StreamPublisher::setH264Settings(int levelIdc)
{
    if (!VideoEncoder::h264Available() || levelIdc <= 0)
        return false;
    if (h264Level == levelIdc)
        return true;
    h264Level = levelIdc;
    if (attachedCamera)
        restartVideo();
    return true;
}

void StreamPublisher::clearH264Settings()
{
    if (h264Level == 0)
        return;
    h264Level = 0;
    if (attachedCamera)
        restartVideo();
}

VideoEncoderSettings StreamPublisher::videoSettings() const
{
    VideoEncoderSettings settings;
    if (!attachedCamera)
        return settings;
    settings.codec =
        h264Level > 0 ? VideoEncoderSettings::Codec::H264 : VideoEncoderSettings::Codec::Sorenson;
    settings.width = attachedCamera->width();
    settings.height = attachedCamera->height();
    settings.frameRate = attachedCamera->frameRate();
    settings.quality = attachedCamera->quality();
    settings.bandwidth = attachedCamera->bandwidth();
    settings.h264Level = h264Level;
    return settings;
}

void StreamPublisher::restartVideo()
{
    const VideoEncoderSettings settings = videoSettings();
    QMetaObject::invokeMethod(worker, [w = worker, settings] { w->startVideo(settings); });
}

void StreamPublisher::attachCamera(Camera *camera)
{
    if (camera == attachedCamera.data())
        return;
    detachCamera();
    if (!camera)
        return;
    attachedCamera = camera;
    restartVideo();
    std::shared_ptr<Link> guard = link;
    cameraFrames = connect(
        camera, &Camera::frameCaptured, this,
        [guard](const QVideoFrame &frame, qint64 captureUs) {
            QMutexLocker locker(&guard->lock);
            if (guard->worker)
                guard->worker->offerFrame(frame, captureUs);
        },
        Qt::DirectConnection);
    cameraMode = connect(camera, &Camera::modeChanged, this, [this] { restartVideo(); });
    camera->acquire();
}

void StreamPublisher::detachCamera()
{
    if (cameraFrames)
        disconnect(cameraFrames);
    if (cameraMode)
        disconnect(cameraMode);
    if (attachedCamera) {
        attachedCamera->release();
        attachedCamera = nullptr;
        QMetaObject::invokeMethod(worker, [w = worker] { w->stopVideo(); });
    }
    sentCodec = 0;
}

void StreamPublisher::attachMicrophone(Microphone *microphone)
{
    if (microphone == attachedMicrophone.data())
        return;
    detachMicrophone();
    if (!microphone)
        return;
    attachedMicrophone = microphone;
    QMetaObject::invokeMethod(worker, [w = worker] { w->startAudio(); });
    std::shared_ptr<Link> guard = link;
    microphoneSamples = connect(
        microphone, &Microphone::samplesReady, this,
        [guard](const QByteArray &pcm, int sampleRate, qint64 firstSampleUs) {
            QMutexLocker locker(&guard->lock);
            if (guard->worker)
                guard->worker->offerSamples(pcm, sampleRate, firstSampleUs);
        },
        Qt::DirectConnection);
    microphone->acquire();
}

void StreamPublisher::detachMicrophone()
{
    if (microphoneSamples)
        disconnect(microphoneSamples);
    if (attachedMicrophone) {
        attachedMicrophone->release();
        attachedMicrophone = nullptr;
        QMetaObject::invokeMethod(worker, [w = worker] { w->stopAudio(); });
    }
    sentSoundFormat = -1;
}

void StreamPublisher::sendMetaData()
{
    if (!netStream)
        return;
    StreamMetaData meta;
    if (attachedCamera && sentCodec > 0) {
        meta.width = sentWidth;
        meta.height = sentHeight;
        meta.frameRate = sentFrameRate;
        meta.videoCodecId = sentCodec;
    }
    if (attachedMicrophone && sentSoundFormat >= 0) {
        meta.audioCodecId = sentSoundFormat;
        meta.audioSampleRate = sentSampleRate;
    }
    const QByteArray body = meta.serialize();
    if (!body.isEmpty())
        netStream->sendData(0, body);
}

} // namespace media
