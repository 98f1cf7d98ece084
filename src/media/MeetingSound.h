#pragma once

#include "media/AudioMixer.h"

#include <QAudioDevice>
#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>

namespace media {

class Microphone;
class MixWorker;

// How loud and whether speaking, as last published to the event thread.
struct SoundLevel
{
    // 0 .. 1; at least VoiceActivity::speakingLevel while speaking.
    double level = 0;
    bool speaking = false;
    // MediaClock time of the first sound of the current speech (capture time for the
    // microphone, play time for a heard stream); 0 when silent.
    std::int64_t speakingSinceUs = 0;
    // Mean loudness over the last tenth of a second, dB of full scale.
    double db = -120;
};

// A microphone's way to the voice chain, cleared when the microphone goes, so that sound still
// on its way is dropped instead of reaching a deleted object.
struct MicrophoneLink
{
    QMutex lock;
    Microphone *microphone = nullptr;
};

// The sound of the meeting on this device, one per process. Every heard stream joins one mix
// that plays through a single output at AudioMixer::sampleRate; the mix is also the far end of
// the microphone's echo canceller (VoiceProcessing, unless the setting media/voiceProcessing
// switches it off, as for a headset), and both the streams and the microphone are measured for
// speech (VoiceActivity). All of it runs on one of the media playback threads; levels come to
// the event thread at most ten times a second (levelsChanged).
class MeetingSound : public QObject
{
    Q_OBJECT
public:
    // Published every this many milliseconds while anything is heard or captured.
    static constexpr int publishMs = 100;
    static constexpr int tickMs = 10;

    static MeetingSound &instance();

    // Any thread. The stream's decoded sound (mono, AudioMixer::sampleRate) goes into the
    // returned input; device: where the mix plays, taken from the first stream that names one.
    std::shared_ptr<MixInput> join(const QString &key, const QAudioDevice &device);
    // Any thread; the next block of the mix is made without it.
    void leave(const std::shared_ptr<MixInput> &input);

    // Event thread: the levels last published, by stream key.
    QHash<QString, SoundLevel> streamLevels() const { return streams; }
    SoundLevel streamLevel(const QString &key) const { return streams.value(key); }
    SoundLevel microphoneLevel() const { return microphone; }
    // Whether the microphone passes echo cancellation, noise suppression and gain.
    bool voiceProcessingOn() const;
    // The output device the mix plays on is open.
    bool outputOpen() const;

    // Any thread: what the loudspeaker played from startUs on, at 16 kHz (silence where the mix
    // played nothing), for a microphone that stands in for one in a room.
    void loudspeakerAt(std::int64_t startUs, std::int16_t *out, int count) const;
    // Any thread: the time up to which loudspeakerAt knows what was played (0 before any).
    std::int64_t loudspeakerKnownUntilUs() const;

    // Any thread: a microphone's captured sound into the voice chain; the result comes back
    // through Microphone::samplesReady, from the media thread.
    void microphoneCaptured(const std::shared_ptr<MicrophoneLink> &link, const QByteArray &pcm,
                            int sampleRate, qint64 firstSampleUs);

signals:
    void levelsChanged();

private:
    friend class MixWorker;
    MeetingSound();
    MixWorker *ensureWorker();
    void publish(const QHash<QString, SoundLevel> &streamLevels, const SoundLevel &mic);

    mutable QMutex lock;
    MixWorker *worker = nullptr;
    AudioMixer mixer;
    QHash<QString, SoundLevel> streams;
    SoundLevel microphone;
};

} // namespace media
