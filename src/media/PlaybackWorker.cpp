#include "media/PlaybackWorker.h"

#include "media/MediaClock.h"

#include <QTimer>

#include <algorithm>

namespace media {

PlaybackWorker::PlaybackWorker() = default;

PlaybackWorker::~PlaybackWorker() = default;

void PlaybackWorker::start(const QAudioDevice &outputDevice)
{
    timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, &PlaybackWorker::wake);
    if (output.open(outputDevice))
        audio.setOutputFormat(output.sampleRate(), output.channels());
}

void PlaybackWorker::push(PlayBuffer::Kind kind, quint32 timestampMs, const QByteArray &body,
                          int bufferMs)
{
    buffer.setBufferTimeMs(bufferMs);
    // Sequence headers (AVC, AAC) carry no stream time of their own.
    const bool untimed = body.size() >= 2 && uchar(body[1]) == 0 &&
                         (kind == PlayBuffer::Kind::Video ? (uchar(body[0]) & 0x0f) == 7
                                                          : (uchar(body[0]) >> 4) == 10);
    buffer.push(PlayBuffer::Item{kind, timestampMs, body, untimed}, MediaClock::nowMs());
    wake();
}

void PlaybackWorker::setSoundOff(bool off)
{
    soundOff = off;
}

void PlaybackWorker::endOfStream()
{
    flushWhenDrained = true;
    wake();
}

void PlaybackWorker::reset()
{
    flushWhenDrained = false;
    buffer.clear();
    video.reset();
    audio.reset();
    if (timer)
        timer->stop();
}

void PlaybackWorker::wake()
{
    const std::int64_t now = MediaClock::nowMs();
    for (PlayBuffer::Item &item : buffer.takeDue(now)) {
        if (item.kind == PlayBuffer::Kind::Video) {
            for (const VideoDecoder::Picture &picture : video.decode(item.body, item.timestampMs))
                emit pictureReady(picture.frame, picture.presentationMs);
        } else if (!soundOff && output.isOpen()) {
            output.write(audio.decode(item.body));
        }
    }
    if (flushWhenDrained && buffer.queuedItems() == 0) {
        flushWhenDrained = false;
        for (const VideoDecoder::Picture &picture : video.flush())
            emit pictureReady(picture.frame, picture.presentationMs);
    }
    for (PlayBuffer::Event event : buffer.takeEvents()) {
        if (event == PlayBuffer::Event::Full) {
            emit bufferFull();
            continue;
        }
        // A dry stream may not come back (not every server says that a publisher left): show
        // the pictures held back for reordering. Streams without reordering lose nothing.
        if (video.holdsPictures()) {
            for (const VideoDecoder::Picture &picture : video.flush())
                emit pictureReady(picture.frame, picture.presentationMs);
        }
        emit bufferEmpty();
    }
    if (!timer)
        return;
    if (const auto next = buffer.nextWakeMs(MediaClock::nowMs()))
        timer->start(int(std::clamp<std::int64_t>(*next - MediaClock::nowMs(), 0, 60000)));
    else
        timer->stop();
}

} // namespace media
