#include "media/VoiceProcessing.h"

#include <speex/speex_echo.h>
#include <speex/speex_preprocess.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <deque>
#include <vector>

namespace media {

namespace {

// speexdsp's multi-delay block echo canceller with its preprocessor (residual echo
// suppression, noise suppression, gain). The filter spans 200 ms of the echo path, loudspeaker
// delay and room included: longer filters converge more slowly and cancel less (measured in
// bench_sound_echo), shorter ones miss the tail of a 150 ms loudspeaker delay.
class SpeexVoiceProcessing final : public VoiceProcessing
{
public:
    static constexpr int filterSamples = sampleRate / 5;

    SpeexVoiceProcessing()
        : echo(speex_echo_state_init(frameSamples, filterSamples)),
          preprocess(speex_preprocess_state_init(frameSamples, sampleRate)), far(frameSamples)
    {
        int rate = sampleRate;
        speex_echo_ctl(echo, SPEEX_ECHO_SET_SAMPLING_RATE, &rate);
        int on = 1;
        speex_preprocess_ctl(preprocess, SPEEX_PREPROCESS_SET_DENOISE, &on);
        speex_preprocess_ctl(preprocess, SPEEX_PREPROCESS_SET_AGC, &on);
        // Far less than the default 30 dB, which lifts the echo's residue along with a quiet
        // speaker.
        int maxGain = 12;
        speex_preprocess_ctl(preprocess, SPEEX_PREPROCESS_SET_AGC_MAX_GAIN, &maxGain);
        speex_preprocess_ctl(preprocess, SPEEX_PREPROCESS_SET_ECHO_STATE, echo);
        // Residual echo is suppressed harder than speexdsp's defaults (-40 dB, -15 dB while the
        // near end talks): a few dB more of echo gone, the near end's level unchanged.
        int suppress = -60;
        int suppressWhileTalking = -30;
        speex_preprocess_ctl(preprocess, SPEEX_PREPROCESS_SET_ECHO_SUPPRESS, &suppress);
        speex_preprocess_ctl(preprocess, SPEEX_PREPROCESS_SET_ECHO_SUPPRESS_ACTIVE,
                             &suppressWhileTalking);
    }
    ~SpeexVoiceProcessing() override
    {
        speex_preprocess_state_destroy(preprocess);
        speex_echo_state_destroy(echo);
    }

    const char *libraryName() const override { return "speexdsp"; }

    void farEnd(const std::int16_t *samples) override
    {
        waiting.insert(waiting.end(), samples, samples + frameSamples);
        // Far-end sound the microphone never caught up with is of no use past the filter.
        const auto excess = qsizetype(waiting.size()) - filterSamples;
        if (excess > 0)
            waiting.erase(waiting.begin(), waiting.begin() + excess);
    }

    void nearEnd(std::int16_t *samples) override
    {
        // The canceller wants the far-end frame played while this one was captured; the
        // filter's length takes up the loudspeaker's and the room's delay.
        if (waiting.size() >= std::size_t(frameSamples)) {
            std::copy(waiting.begin(), waiting.begin() + frameSamples, far.begin());
            waiting.erase(waiting.begin(), waiting.begin() + frameSamples);
        } else {
            std::fill(far.begin(), far.end(), 0);
        }
        speex_echo_cancellation(echo, samples, far.data(), out.data());
        speex_preprocess_run(preprocess, out.data());
        std::memcpy(samples, out.data(), sizeof(std::int16_t) * frameSamples);
    }

private:
    using qsizetype = std::ptrdiff_t;
    SpeexEchoState *echo;
    SpeexPreprocessState *preprocess;
    std::vector<spx_int16_t> far;
    std::vector<spx_int16_t> out = std::vector<spx_int16_t>(frameSamples);
    std::deque<spx_int16_t> waiting;
};

} // namespace

std::unique_ptr<VoiceProcessing> VoiceProcessing::createSpeex()
{
    return std::make_unique<SpeexVoiceProcessing>();
}

std::unique_ptr<VoiceProcessing> VoiceProcessing::create()
{
    return createSpeex();
}

} // namespace media
