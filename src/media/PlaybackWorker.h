#pragma once

#include "media/AudioDecoder.h"
#include "media/AudioMixer.h"
#include "media/PlayBuffer.h"
#include "media/PlayTiming.h"
#include "media/VideoDecoder.h"

#include <QByteArray>
#include <QObject>
#include <QVideoFrame>

#include <QMutex>

#include <atomic>
#include <cstdint>
#include <memory>

class QTimer;

namespace media {

// The decoding half of a played stream, on a playback thread shared with other streams: media
// wait in the play buffer, are decoded when they fall due, pictures go to the main thread and
// sound into the meeting's mix (MeetingSound), through the input the player joined it with.
//
// Made on the main thread and moved; every call after that is queued to its thread, and it is
// deleted there (deleteLater), so that nobody waits for it.
class PlaybackWorker : public QObject
{
    Q_OBJECT
public:
    PlaybackWorker();
    ~PlaybackWorker() override;

    // Pictures are taken from the play buffer only while the generation they were pushed with
    // is the current one: what was queued before a pause of the picture is never decoded.
    void push(PlayBuffer::Kind kind, quint32 timestampMs, const QByteArray &body, int bufferMs,
              std::uint32_t videoGeneration);
    void setVideoGeneration(std::uint32_t generation);
    // Where sound goes; none (or sound off): nowhere.
    void setMixInput(std::shared_ptr<MixInput> input);
    void setSoundOff(bool off);
    // The publisher stopped: once what waits has played, the pictures the decoder holds back
    // are shown too.
    void endOfStream();

    // Readable from any thread.
    bool outputOpened() const { return opened.load(); }
    std::uint64_t soundPlayed() const { return audioTags.load(); }
    std::uint64_t picturesDecoded() const { return videoTags.load(); }
    // A wait between two pieces of sound longer than this is heard as a gap.
    static constexpr int soundGapMs = 300;
    PlayTiming timing() const;

signals:
    void pictureReady(const QVideoFrame &frame, qint64 presentationMs);
    void bufferFull();
    void bufferEmpty();

private:
    void wake();
    void play(const QByteArray &sound);

    PlayBuffer buffer;
    VideoDecoder video;
    AudioDecoder audio;
    std::shared_ptr<MixInput> mixInput;
    QTimer *timer = nullptr;
    std::uint32_t generation = 0;
    bool soundOff = false;
    bool flushWhenDrained = false;
    std::atomic<bool> opened{false};
    std::atomic<std::uint64_t> audioTags{0};
    std::atomic<std::uint64_t> videoTags{0};
    mutable QMutex timingLock;
    PlayTiming played;
    qint64 lastSoundMs = -1;
};

} // namespace media
