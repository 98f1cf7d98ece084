#include "media/StreamPlayer.h"

#include "media/PlaybackWorker.h"
#include "platform/rtmp/NetStream.h"

#include <QMediaDevices>
#include <QMetaObject>

#include <cmath>

namespace media {

namespace {

int bufferMsOf(const NetStream *stream)
{
    const double seconds = stream ? stream->bufferTime() : 0;
    return std::isfinite(seconds) && seconds > 0 ? int(std::min(seconds, 3600.0) * 1000.0) : 0;
}

} // namespace

StreamPlayer *StreamPlayer::of(NetStream *stream)
{
    return stream ? stream->findChild<StreamPlayer *>(QString(), Qt::FindDirectChildrenOnly)
                  : nullptr;
}

StreamPlayer *StreamPlayer::ensure(NetStream *stream)
{
    if (!stream)
        return nullptr;
    if (StreamPlayer *existing = of(stream))
        return existing;
    return new StreamPlayer(stream);
}

StreamPlayer::StreamPlayer(NetStream *stream) : QObject(stream), netStream(stream)
{
    thread.setObjectName(QStringLiteral("stream player"));
    worker = new PlaybackWorker;
    worker->moveToThread(&thread);
    connect(worker, &PlaybackWorker::pictureReady, this,
            [this](const QVideoFrame &frame, qint64) { show(frame); });
    connect(worker, &PlaybackWorker::bufferFull, this, [this] { report(bufferFullCode); });
    connect(worker, &PlaybackWorker::bufferEmpty, this, [this] { report(bufferEmptyCode); });
    thread.start();
    const QAudioDevice output = QMediaDevices::defaultAudioOutput();
    QMetaObject::invokeMethod(worker, [w = worker, output] { w->start(output); });

    connect(stream, &NetStream::videoReceived, this,
            [this](quint32 timestampMs, const QByteArray &body) {
                const int bufferMs = bufferMsOf(netStream.data());
                QMetaObject::invokeMethod(worker, [w = worker, timestampMs, body, bufferMs] {
                    w->push(PlayBuffer::Kind::Video, timestampMs, body, bufferMs);
                });
            });
    connect(stream, &NetStream::netStatus, this, [this](const NetStatusEvent &event) {
        if (event.code == QLatin1String("NetStream.Play.UnpublishNotify") ||
            event.code == QLatin1String("NetStream.Play.Stop"))
            QMetaObject::invokeMethod(worker, [w = worker] { w->endOfStream(); });
    });
    connect(stream, &NetStream::audioReceived, this,
            [this](quint32 timestampMs, const QByteArray &body) {
                const int bufferMs = bufferMsOf(netStream.data());
                QMetaObject::invokeMethod(worker, [w = worker, timestampMs, body, bufferMs] {
                    w->push(PlayBuffer::Kind::Audio, timestampMs, body, bufferMs);
                });
            });
}

StreamPlayer::~StreamPlayer()
{
    // The worker's timer and audio sink belong to its thread: they go there.
    QMetaObject::invokeMethod(
        worker, [w = worker] { delete w; }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
}

void StreamPlayer::setSoundOff(bool off)
{
    muted = off;
    QMetaObject::invokeMethod(worker, [w = worker, off] { w->setSoundOff(off); });
}

void StreamPlayer::show(const QVideoFrame &frame)
{
    lastFrame = frame;
    ++shown;
    const QSize size = frame.size();
    if (size != pictureSize) {
        pictureSize = size;
        emit naturalSizeChanged();
    }
    emit frameShown(frame);
}

void StreamPlayer::report(const char *code)
{
    if (netStream)
        emit netStream->netStatus(NetStatusEvent::make(
            QString::fromLatin1(code), QString::fromLatin1(netstatus::levelStatus)));
}

} // namespace media
