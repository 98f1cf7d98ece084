#include "WebRtcVoiceProcessing.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>
#include <webrtc/modules/interface/module_common_types.h>

#include <algorithm>
#include <cstring>

namespace media {

namespace {

// WebRTC's audio processing (the 0.3 release Debian carries), set up as the client would use
// it: the echo canceller in its extended-filter, delay-agnostic form, which finds the
// loudspeaker's delay by itself (nobody reports an output path's delay), then noise
// suppression and a digital gain. Measured beside the speexdsp chain the client keeps.
class WebRtcVoiceProcessing final : public VoiceProcessing
{
public:
    WebRtcVoiceProcessing()
    {
        webrtc::Config config;
        config.Set<webrtc::ExtendedFilter>(new webrtc::ExtendedFilter(true));
        config.Set<webrtc::DelayAgnostic>(new webrtc::DelayAgnostic(true));
        config.Set<webrtc::ExperimentalAgc>(new webrtc::ExperimentalAgc(false));
        apm.reset(webrtc::AudioProcessing::Create(config));
        apm->high_pass_filter()->Enable(true);
        apm->echo_cancellation()->enable_drift_compensation(false);
        apm->echo_cancellation()->set_suppression_level(webrtc::EchoCancellation::kHighSuppression);
        apm->echo_cancellation()->Enable(true);
        apm->noise_suppression()->set_level(webrtc::NoiseSuppression::kHigh);
        apm->noise_suppression()->Enable(true);
        apm->gain_control()->set_mode(webrtc::GainControl::kAdaptiveDigital);
        apm->gain_control()->set_target_level_dbfs(6);
        apm->gain_control()->set_compression_gain_db(9);
        apm->gain_control()->enable_limiter(true);
        apm->gain_control()->Enable(true);
    }

    const char *libraryName() const override { return "webrtc-audio-processing"; }

    void farEnd(const std::int16_t *samples) override
    {
        fill(render, samples);
        apm->ProcessReverseStream(&render);
    }

    void nearEnd(std::int16_t *samples) override
    {
        fill(capture, samples);
        // The delay is found by the canceller itself; this is only where its search starts.
        apm->set_stream_delay_ms(0);
        apm->ProcessStream(&capture);
        std::memcpy(samples, capture.data_, sizeof(std::int16_t) * frameSamples);
    }

private:
    static void fill(webrtc::AudioFrame &frame, const std::int16_t *samples)
    {
        frame.UpdateFrame(0, 0, samples, frameSamples, sampleRate,
                          webrtc::AudioFrame::kNormalSpeech, webrtc::AudioFrame::kVadUnknown, 1);
    }

    std::unique_ptr<webrtc::AudioProcessing> apm;
    webrtc::AudioFrame render;
    webrtc::AudioFrame capture;
};

} // namespace

std::unique_ptr<VoiceProcessing> createWebRtcVoiceProcessing()
{
    return std::make_unique<WebRtcVoiceProcessing>();
}

} // namespace media
