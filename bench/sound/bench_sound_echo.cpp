// The microphone's chain on the same signals for both libraries measured for it (speexdsp,
// which the client keeps, and WebRTC's audio processing): speech made with espeak-ng and sox,
// through a room's echo path with the loudspeaker 40, 100 and 150 ms away. Prints, per library
// and delay, the echo return loss enhancement once converged and the time to converge, what is
// left of the near-end speaker while both talk, and the CPU the chain costs per second of
// sound; then the CPU of the mix of 8 streams with their level detectors. Asserts nothing.

#include "SpeechSignals.h"
#include "WebRtcVoiceProcessing.h"

#include "media/AudioMixer.h"
#include "media/MonoResampler.h"
#include "media/VoiceActivity.h"
#include "media/VoiceProcessing.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>

namespace ss = speechsignals;

namespace {

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double db(double ratio)
{
    return 10.0 * std::log10(ratio + 1e-15);
}

struct Run
{
    ss::Sound out;
    double cpuSeconds = 0;
};

// The chain as the client runs it: each far-end frame as it is played, then the microphone
// frame captured meanwhile, and the microphone's level detector after the chain.
Run process(media::VoiceProcessing &chain, const ss::Sound &farEnd, const ss::Sound &microphone)
{
    const std::vector<std::int16_t> far = ss::toPcm(farEnd);
    std::vector<std::int16_t> mic = ss::toPcm(microphone);
    media::VoiceActivity level(ss::rate);
    const int frame = media::VoiceProcessing::frameSamples;
    const double start = threadCpuSeconds();
    for (std::size_t at = 0; at + std::size_t(frame) <= mic.size(); at += std::size_t(frame)) {
        chain.farEnd(far.data() + at);
        chain.nearEnd(mic.data() + at);
        level.feed(mic.data() + at, frame);
    }
    Run run;
    run.cpuSeconds = threadCpuSeconds() - start;
    run.out.resize(mic.size());
    for (std::size_t i = 0; i < mic.size(); ++i)
        run.out[i] = float(mic[i]) / 32768.0f;
    return run;
}

struct Library
{
    const char *name;
    std::function<std::unique_ptr<media::VoiceProcessing>()> make;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString missing;
    if (!ss::toolsPresent(&missing)) {
        std::printf("%s is missing (scripts/install-deps.sh installs it)\n", qPrintable(missing));
        return 1;
    }
    QTemporaryDir folder;
    constexpr double farSeconds = 12;
    constexpr double talkSeconds = 8;
    const ss::Sound farEnd = ss::farEndSpeech(folder.path(), farSeconds + talkSeconds);
    const ss::Sound nearEnd = ss::nearEndSpeech(folder.path(), talkSeconds);
    if (farEnd.empty() || nearEnd.empty()) {
        std::printf("espeak-ng or sox failed\n");
        return 1;
    }

    const std::vector<Library> libraries = {
        {"speexdsp", [] { return media::VoiceProcessing::createSpeex(); }},
        {"webrtc-audio-processing", [] { return media::createWebRtcVoiceProcessing(); }},
    };
    std::printf("echo cancellation, noise suppression and gain; 16 kHz; far end alone %.0f s, "
                "then %.0f s of double talk\n",
                farSeconds, talkSeconds);
    std::printf("%-24s %6s %14s %12s %16s %14s %12s %12s\n", "library", "delay", "ERLE converged",
                "converged at", "ERLE from 2 s", "near kept dB", "near env r", "CPU/s sound");
    const std::size_t talkStart = std::size_t(farSeconds * ss::rate);
    for (const Library &library : libraries) {
        for (const int delay : {40, 100, 150}) {
            ss::EchoPath path;
            path.delayMs = delay;
            const ss::Sound echo = ss::throughEcho(farEnd, path);
            ss::Sound nearPart(farEnd.size(), 0.0f);
            for (std::size_t i = 0; i < nearEnd.size() && talkStart + i < nearPart.size(); ++i)
                nearPart[talkStart + i] = nearEnd[i] * 0.5f;
            const ss::Sound microphone = ss::add(echo, nearPart);
            std::unique_ptr<media::VoiceProcessing> chain = library.make();
            const Run run = process(*chain, farEnd, microphone);

            // ERLE in half-second windows of far-end speech (pauses, where the microphone
            // hears little, say nothing about the canceller).
            const std::size_t window = ss::rate / 2;
            double convergedAt = -1;
            for (std::size_t at = 0; at + window <= talkStart; at += window) {
                bool holds = true;
                for (std::size_t w = at; w + window <= talkStart; w += window) {
                    const double heard = ss::meanSquare(microphone, w, w + window);
                    if (db(heard) < -45)
                        continue;
                    if (db(heard / ss::meanSquare(run.out, w, w + window)) < 20) {
                        holds = false;
                        break;
                    }
                }
                if (holds) {
                    convergedAt = double(at) / ss::rate;
                    break;
                }
            }
            const std::size_t settled = std::size_t(4 * ss::rate);
            const double erle = db(ss::meanSquare(microphone, settled, talkStart) /
                                   ss::meanSquare(run.out, settled, talkStart));
            const double early = db(ss::meanSquare(microphone, 2 * ss::rate, talkStart) /
                                    ss::meanSquare(run.out, 2 * ss::rate, talkStart));
            const double kept = db(ss::meanSquare(run.out, talkStart, run.out.size()) /
                                   ss::meanSquare(nearPart, talkStart, nearPart.size()));
            const double envelope =
                ss::envelopeCorrelation(nearPart, run.out, talkStart, run.out.size());
            char converged[32];
            if (convergedAt < 0)
                std::snprintf(converged, sizeof converged, "never");
            else
                std::snprintf(converged, sizeof converged, "%.1f s", convergedAt);
            std::printf("%-24s %4d ms %11.1f dB %12s %13.1f dB %11.1f dB %12.2f %9.2f ms\n",
                        library.name, delay, erle, converged, early, kept, envelope,
                        run.cpuSeconds * 1000.0 / (double(microphone.size()) / ss::rate));
            std::fflush(stdout);
        }
    }

    // The mix: 8 heard streams at 48 kHz into one output, each with its level detector, and the
    // far-end reference taken from it at 16 kHz, as MeetingSound does every 10 ms.
    {
        constexpr int streams = 8;
        constexpr int seconds = 20;
        media::AudioMixer mixer;
        std::vector<std::shared_ptr<media::MixInput>> inputs;
        std::vector<media::VoiceActivity> levels;
        for (int i = 0; i < streams; ++i) {
            inputs.push_back(mixer.addInput(QString::number(i)));
            levels.emplace_back(media::AudioMixer::sampleRate);
        }
        media::MonoResampler toFarEnd;
        toFarEnd.configure(media::AudioMixer::sampleRate, ss::rate);
        const int block = media::AudioMixer::sampleRate / 100;
        std::vector<std::int16_t> speech(static_cast<std::size_t>(block));
        for (int i = 0; i < block; ++i)
            speech[std::size_t(i)] = std::int16_t(8000 * std::sin(i * 0.05));
        std::vector<media::AudioMixer::Contribution> parts;
        std::vector<std::int16_t> far;
        const double start = threadCpuSeconds();
        for (int b = 0; b < seconds * 100; ++b) {
            for (const auto &input : inputs)
                input->write(speech.data(), block);
            const std::vector<std::int16_t> out = mixer.mix(block, &parts);
            for (std::size_t i = 0; i < parts.size(); ++i)
                levels[i].feedFrame(double(parts[i].rms) * parts[i].rms, b * 10000);
            far.clear();
            toFarEnd.convert(out.data(), int(out.size()), far);
        }
        const double cpu = threadCpuSeconds() - start;
        std::printf("mix of %d streams at 48 kHz with their level detectors and the far-end "
                    "reference: %.3f ms of CPU per second of sound\n",
                    streams, cpu * 1000.0 / seconds);
    }
    return 0;
}
