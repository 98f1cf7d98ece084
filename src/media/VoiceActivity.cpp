/*
 * Tells from sound, in 10 ms frames, whether someone is talking and how loudly. Both sample
 * formats add to one partly filled frame that carries over between calls; each full one goes to
 * judge as a mean square, while ready-measured frames go there directly. judge compares the
 * smoothed loudness with the quietest recent frame.
 */
#include "media/VoiceActivity.h"

#include <algorithm>
#include <cmath>

namespace media {

// Low rates are raised to 1000 so that neither divisor, rate nor frameSamples, can be zero.
VoiceActivity::VoiceActivity(int sampleRate)
    : rate(std::max(sampleRate, 1000)), frameSamples(std::max(sampleRate, 1000) / 100)
{}

void VoiceActivity::feed(const std::int16_t *samples, int count, std::int64_t startUs)
{
    for (int i = 0; i < count; ++i) {
        if (!frameStartSet) {
            // Widened before multiplying: an int would overflow from index 2148 on.
            frameStart = startUs + std::int64_t(i) * 1000000 / rate;
            frameStartSet = true;
        }
        const double value = samples[i] / 32768.0;
        energy += value * value;
        if (++gathered == frameSamples)
            frameDone(frameStart);
    }
}

void VoiceActivity::feedFloat(const float *samples, int count, std::int64_t startUs)
{
    for (int i = 0; i < count; ++i) {
        if (!frameStartSet) {
            frameStart = startUs + std::int64_t(i) * 1000000 / rate;
            frameStartSet = true;
        }
        const double value = samples[i];
        energy += value * value;
        if (++gathered == frameSamples)
            frameDone(frameStart);
    }
}

void VoiceActivity::feedFrame(double meanSquare, std::int64_t startUs)
{
    judge(meanSquare, startUs);
}

void VoiceActivity::frameDone(std::int64_t frameStartUs)
{
    const double meanSquare = energy / frameSamples;
    energy = 0;
    gathered = 0;
    frameStartSet = false;
    judge(meanSquare, frameStartUs);
}

void VoiceActivity::judge(double meanSquare, std::int64_t frameStartUs)
{
    // The 1e-12 keeps the logarithm finite; pure silence reads -120 dB.
    frameDb = 10.0 * std::log10(meanSquare + 1e-12);

    recentDb.push_back(frameDb);
    const std::size_t window = std::size_t(floorWindowMs / 10);
    while (recentDb.size() > window)
        recentDb.pop_front();
    // The window holds the current frame, so it is never empty, and a loud first frame is its own
    // floor, not speech.
    const double floorDb = *std::min_element(recentDb.begin(), recentDb.end());
    // Syllables come and go within tens of milliseconds; a short smoothing keeps their shape.
    smoothedDb = frameDb > smoothedDb ? frameDb : smoothedDb + 0.5 * (frameDb - smoothedDb);

    const double above = smoothedDb - floorDb;
    const bool voiced = smoothedDb > quietestSpeechDb && above > marginDb;
    // Speech ends at the 31st quiet frame in a row (310 > 300 ms); shorter pauses leave since
    // unchanged.
    if (voiced) {
        if (!talking)
            since = frameStartUs;
        talking = true;
        quietFrames = 0;
    } else if (talking && ++quietFrames * 10 > hangoverMs) {
        talking = false;
    }
    // At 25 dB above the floor, loudness is 0.5 and the target 0.575.
    const double loudness = std::clamp((above - marginDb) / 30.0, 0.0, 1.0);
    const double target = talking ? speakingLevel + (1.0 - speakingLevel) * loudness : 0.0;
    // Quick to rise, slower to fall, as a meter reads.
    currentLevel = target > currentLevel ? target : currentLevel + 0.25 * (target - currentLevel);
    if (!talking && currentLevel < 0.01)
        currentLevel = 0;
    // Drops the fading tail below speakingLevel at once, so it cannot read as speech.
    if (!talking)
        currentLevel = std::min(currentLevel, speakingLevel * 0.5);
}

} // namespace media
