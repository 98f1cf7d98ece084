/*
 * Gathers 16-bit samples in one queue per input and sums them block by block into a single limited
 * 16-bit stream. Writers append to their own input, while the mix takes from the front of each
 * queue. The mixer's lock guards the list of inputs and each input's lock guards its queue and
 * primed state; the two are not held together here.
 */
#include "media/AudioMixer.h"

#include <QMutexLocker>

#include <algorithm>
#include <cmath>

namespace media {

void MixInput::write(const std::int16_t *samples, int count)
{
    if (count <= 0)
        return;
    QMutexLocker locker(&lock);
    queue.insert(queue.end(), samples, samples + count);
    // Signed arithmetic, so a queue below the limit gives a negative excess and loses nothing.
    // With 9500 samples queued and 480 written, 9980 exceeds 9600 and the oldest 380 go.
    const auto excess = qsizetype(queue.size()) - AudioMixer::maxQueuedSamples;
    if (excess > 0)
        queue.erase(queue.begin(), queue.begin() + excess);
}

int MixInput::queuedSamples() const
{
    QMutexLocker locker(&lock);
    return int(queue.size());
}

std::shared_ptr<MixInput> AudioMixer::addInput(const QString &key)
{
    // Keys are not checked for duplicates; removal goes by pointer, so inputs sharing a key stay
    // separate.
    auto input = std::make_shared<MixInput>(key);
    QMutexLocker locker(&lock);
    inputs.push_back(input);
    return input;
}

void AudioMixer::removeInput(const std::shared_ptr<MixInput> &input)
{
    QMutexLocker locker(&lock);
    inputs.erase(std::remove(inputs.begin(), inputs.end(), input), inputs.end());
}

int AudioMixer::inputCount() const
{
    QMutexLocker locker(&lock);
    return int(inputs.size());
}

float AudioMixer::limit(float sample)
{
    const float magnitude = std::fabs(sample);
    if (magnitude <= limiterKnee)
        return sample;
    // Above the knee the curve bends smoothly towards full scale and never reaches past it.
    constexpr float room = 1.0f - limiterKnee;
    // The curve meets the straight part at the knee with the same slope, so there is no audible
    // step. A sum of 1.0 gives 0.7 + 0.3 * tanh(1), about 0.93.
    const float bent = limiterKnee + room * std::tanh((magnitude - limiterKnee) / room);
    return std::copysign(bent, sample);
}

std::vector<std::int16_t> AudioMixer::mix(int count, std::vector<Contribution> *contributions)
{
    std::vector<float> sum(std::size_t(std::max(count, 0)), 0.0f);
    if (contributions)
        contributions->clear();
    std::vector<std::shared_ptr<MixInput>> current;
    {
        // Copying the list keeps its inputs alive through this block even if one is removed
        // meanwhile, and leaves adding and removing free during the summing.
        QMutexLocker locker(&lock);
        current = inputs;
    }
    for (const std::shared_ptr<MixInput> &input : current) {
        int given = 0;
        double energy = 0;
        {
            QMutexLocker locker(&input->lock);
            if (!input->primed && int(input->queue.size()) >= primeSamples)
                input->primed = true;
            if (input->primed) {
                given = std::min<int>(count, int(input->queue.size()));
                for (int i = 0; i < given; ++i) {
                    const float value = float(input->queue[std::size_t(i)]) / 32768.0f;
                    sum[std::size_t(i)] += value;
                    energy += double(value) * value;
                }
                input->queue.erase(input->queue.begin(), input->queue.begin() + given);
                // Only a shortfall ends priming: exactly 480 queued samples for a block of 480
                // empty the queue but leave the input primed.
                if (input->queue.empty() && given < count)
                    input->primed = false;
            }
        }
        // The energy is divided by the whole block, so missing samples count as silence: 240
        // samples at 0.5 in a block of 480 give about 0.35.
        if (contributions)
            contributions->push_back(
                {input->key(), count > 0 ? float(std::sqrt(energy / count)) : 0.0f, given});
    }
    std::vector<std::int16_t> out(sum.size());
    // The upper bound is one step below full scale because 1.0 * 32768 would not fit in 16 bits,
    // while -1.0 gives -32768, which does.
    for (std::size_t i = 0; i < sum.size(); ++i)
        out[i] = std::int16_t(
            std::lround(std::clamp(limit(sum[i]), -1.0f, 32767.0f / 32768.0f) * 32768.0f));
    return out;
}

} // namespace media
