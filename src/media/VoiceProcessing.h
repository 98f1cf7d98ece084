#pragma once

#include <cstdint>
#include <memory>

namespace media {

// What the microphone's sound passes before it is encoded: an acoustic echo canceller fed with
// what the loudspeaker plays (the far end), then noise suppression and automatic gain. Frames
// are 10 ms of mono 16-bit sound at 16 kHz; far-end frames are given as they are played and
// near-end frames as they are captured, both on the same thread.
class VoiceProcessing
{
public:
    static constexpr int sampleRate = 16000;
    static constexpr int frameSamples = sampleRate / 100;

    virtual ~VoiceProcessing() = default;

    virtual const char *libraryName() const = 0;
    virtual void farEnd(const std::int16_t *frame) = 0;
    // In place.
    virtual void nearEnd(std::int16_t *frame) = 0;

    // The chain the client uses: speexdsp's, chosen over WebRTC's audio processing by
    // measurement on the same signals (bench_sound_echo): both cancel the echo by 20 dB and
    // more, but WebRTC's (Debian's 0.3) takes 10 dB off the near-end speaker whenever the far
    // end talks too, so that nobody can interrupt.
    static std::unique_ptr<VoiceProcessing> create();
    static std::unique_ptr<VoiceProcessing> createSpeex();
};

} // namespace media
