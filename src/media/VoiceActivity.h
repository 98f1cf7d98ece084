#pragma once

#include <cstdint>
#include <deque>

namespace media {

// How much someone is speaking in a sound, from its 10 ms frames: speech rises well above the
// quietest frames of the last second and a half, while silence and steady noise (a fan, a hum,
// a tone) stay at that floor. The level (0 .. 1) is 0 without speech and at least
// speakingLevel while speaking; it holds a little after the last syllable so that a speaker's
// ring does not flicker between words.
class VoiceActivity
{
public:
    static constexpr double speakingLevel = 0.15;
    // Speech stands at least this far above the noise floor.
    static constexpr double marginDb = 10.0;
    // Quieter than this is never speech, however still the room.
    static constexpr double quietestSpeechDb = -55.0;
    static constexpr int floorWindowMs = 1500;
    static constexpr int hangoverMs = 300;

    explicit VoiceActivity(int sampleRate);

    // Mono samples; startUs: the time of the first (capture or play time), for speakingSinceUs.
    void feed(const std::int16_t *samples, int count, std::int64_t startUs = 0);
    void feedFloat(const float *samples, int count, std::int64_t startUs = 0);
    // One whole 10 ms frame known only by its mean square (0 .. 1), as the mix measures it.
    void feedFrame(double meanSquare, std::int64_t startUs);

    double level() const { return currentLevel; }
    bool speaking() const { return talking; }
    // When the current run of speech began (the time of its first frame); 0 when silent.
    std::int64_t speakingSinceUs() const { return talking ? since : 0; }
    // The loudness of the last frame, dB of full scale.
    double lastFrameDb() const { return frameDb; }

private:
    void frameDone(std::int64_t frameStartUs);
    void judge(double meanSquare, std::int64_t frameStartUs);

    const int rate;
    const int frameSamples;
    double energy = 0;
    int gathered = 0;
    std::int64_t frameStart = 0;
    bool frameStartSet = false;
    std::deque<double> recentDb;
    double frameDb = -120.0;
    double smoothedDb = -120.0;
    double currentLevel = 0;
    bool talking = false;
    int quietFrames = 0;
    std::int64_t since = 0;
};

} // namespace media
