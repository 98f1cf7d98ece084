/*
 * Plays one stream: push() labels an arriving tag and queues it in the PlayBuffer, and wake()
 * takes out what is due, decodes sound into the mix input and pictures into pictureReady, then
 * reports buffer events and sets the timer for the next due time. Only the timing figures are
 * guarded by a lock, so the calls that touch the buffer, the decoders or the timer belong on the
 * worker's own thread.
 */
#include "media/PlaybackWorker.h"

#include "media/MediaClock.h"

#include <QTimer>

#include <algorithm>

namespace media {

PlaybackWorker::PlaybackWorker() : timer(new QTimer(this))
{
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, &PlaybackWorker::wake);
}

PlaybackWorker::~PlaybackWorker() = default;

void PlaybackWorker::push(PlayBuffer::Kind kind, quint32 timestampMs, const QByteArray &body,
                          int bufferMs, std::uint32_t videoGeneration)
{
    buffer.setBufferTimeMs(bufferMs);
    // Sequence headers (AVC, AAC) carry no stream time of their own.
    const bool untimed = body.size() >= 2 && uchar(body[1]) == 0 &&
                         (kind == PlayBuffer::Kind::Video ? (uchar(body[0]) & 0x0f) == 7
                                                          : (uchar(body[0]) >> 4) == 10);
    PlayBuffer::Item item{kind, timestampMs, body, untimed};
    item.generation = videoGeneration;
    // The high four bits hold the frame type, 1 for a key frame: 0x17 followed by 1 is an AVC key
    // frame, while 0x17 followed by 0 is a sequence header and stays untimed.
    item.keyFrame = kind == PlayBuffer::Kind::Video && !untimed && !body.isEmpty() &&
                    (uchar(body[0]) >> 4) == 1;
    const std::int64_t now = MediaClock::nowMs();
    {
        QMutexLocker locker(&timingLock);
        if (played.firstArrivalAtMs < 0)
            played.firstArrivalAtMs = now;
    }
    buffer.push(std::move(item), now);
    wake();
}

void PlaybackWorker::setVideoGeneration(std::uint32_t value)
{
    if (generation == value)
        return;
    generation = value;
    // The next pictures come after a gap: they start from a key frame and their own sequence
    // header, and the decoder's memory is not kept meanwhile.
    video.reset();
}

void PlaybackWorker::setMixInput(std::shared_ptr<MixInput> input)
{
    mixInput = std::move(input);
    opened = bool(mixInput);
    audio.setOutputFormat(AudioMixer::sampleRate, 1);
}

void PlaybackWorker::setSoundOff(bool off)
{
    if (soundOff == off)
        return;
    soundOff = off;
    if (off) {
        // Switching sound on again does not bring the input back: until setMixInput() is called,
        // play() counts tags but decodes nothing.
        mixInput.reset();
        opened = false;
        audio.reset();
    }
}

void PlaybackWorker::endOfStream()
{
    // The decoder is flushed only once the queue is empty; waking now covers a queue that already
    // is.
    flushWhenDrained = true;
    wake();
}

void PlaybackWorker::play(const QByteArray &sound)
{
    if (soundOff)
        return;
    ++audioTags;
    if (!mixInput)
        return;
    const QByteArray pcm = audio.decode(sound);
    mixInput->write(reinterpret_cast<const std::int16_t *>(pcm.constData()), int(pcm.size() / 2));
}

PlayTiming PlaybackWorker::timing() const
{
    QMutexLocker locker(&timingLock);
    return played;
}

void PlaybackWorker::wake()
{
    const std::int64_t now = MediaClock::nowMs();
    for (PlayBuffer::Item &item : buffer.takeDue(now)) {
        if (item.kind == PlayBuffer::Kind::Audio) {
            if (!item.untimed) {
                QMutexLocker locker(&timingLock);
                if (lastSoundMs >= 0) {
                    // Measured between play times, so pieces taken in one wake share now and give
                    // a gap of 0.
                    const int gap = int(now - lastSoundMs);
                    played.longestSoundGapMs = std::max(played.longestSoundGapMs, gap);
                    if (gap > soundGapMs)
                        ++played.soundGaps;
                }
                lastSoundMs = now;
                played.soundTimestampMs = item.timestampMs;
                played.soundPlayedAtMs = now;
            }
            play(item.body);
            continue;
        }
        // Pictures queued before the generation changed are dropped here, as the decoder was
        // reset; sound is not filtered this way.
        if (item.generation != generation)
            continue;
        if (!item.untimed) {
            QMutexLocker locker(&timingLock);
            played.pictureTimestampMs = item.timestampMs;
            played.picturePlayedAtMs = now;
            if (played.firstPictureAtMs < 0)
                played.firstPictureAtMs = now;
        }
        ++videoTags;
        for (const VideoDecoder::Picture &picture : video.decode(item.body, item.timestampMs))
            emit pictureReady(picture.frame, picture.presentationMs);
    }
    if (flushWhenDrained && buffer.queuedItems() == 0) {
        flushWhenDrained = false;
        for (const VideoDecoder::Picture &picture : video.flush())
            emit pictureReady(picture.frame, picture.presentationMs);
    }
    // Events come after the due items, so the first picture can be signalled before bufferFull.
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
    {
        QMutexLocker locker(&timingLock);
        played.behindMs = buffer.bufferLengthMs(MediaClock::nowMs());
        played.catchUps = buffer.catchUps();
    }
    // The clock is read again because decoding took time; a due time just passed gives 0. A wait
    // over a minute is cut to 60000, and that early wake simply sets the timer again.
    if (const auto next = buffer.nextWakeMs(MediaClock::nowMs()))
        timer->start(int(std::clamp<std::int64_t>(*next - MediaClock::nowMs(), 0, 60000)));
    else
        timer->stop();
}

} // namespace media
