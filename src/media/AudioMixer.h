#pragma once

#include <QMutex>
#include <QString>

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace media {

// One heard stream's decoded sound on its way into the mix: the stream's playback thread writes,
// the mix takes. A stream that stalls simply has nothing to give; the mix plays silence for it
// and goes on with the others.
class MixInput
{
public:
    explicit MixInput(QString key) : name(std::move(key)) {}

    const QString &key() const { return name; }

    // Mono signed 16-bit samples at the mix rate.
    void write(const std::int16_t *samples, int count);
    int queuedSamples() const;

private:
    friend class AudioMixer;
    mutable QMutex lock;
    std::deque<std::int16_t> queue;
    // Sound plays once a little has gathered, so that packets arriving a few milliseconds late
    // do not break it into pieces; after it ran dry it gathers again.
    bool primed = false;
    const QString name;
};

// The sum of every heard stream at one rate, mono. Levels add in floating point and pass a
// soft limiter on the way back to 16 bits, so that loud sums are compressed instead of wrapping
// or clipping hard.
class AudioMixer
{
public:
    static constexpr int sampleRate = 48000;
    // Gathered before an input plays (10 ms): all the delay the mix adds to a steady stream.
    static constexpr int primeSamples = sampleRate / 100;
    // Held at most per input (200 ms); beyond, the oldest is dropped, so delay cannot build up.
    static constexpr int maxQueuedSamples = sampleRate / 5;
    // Below this share of full scale the limiter leaves samples alone.
    static constexpr float limiterKnee = 0.7f;

    struct Contribution
    {
        QString key;
        // Root mean square of what the input gave to this block, 0 .. 1 of full scale.
        float rms = 0;
        // Samples the input had for the block (the rest was silence).
        int samples = 0;
    };

    std::shared_ptr<MixInput> addInput(const QString &key);
    // At once: the next block is made without it.
    void removeInput(const std::shared_ptr<MixInput> &input);
    int inputCount() const;

    // The next count samples of the mix.
    std::vector<std::int16_t> mix(int count, std::vector<Contribution> *contributions = nullptr);

    static float limit(float sample);

private:
    mutable QMutex lock;
    std::vector<std::shared_ptr<MixInput>> inputs;
};

} // namespace media
