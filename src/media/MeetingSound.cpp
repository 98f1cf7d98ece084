/*
 * Mixes the sound of the joined streams on a media thread, plays it, runs the microphone's sound
 * through voice processing and measures who is speaking. Joining a stream or capturing sound wakes
 * a timer; its ticks mix blocks that go to the output and into a ring of recent loudspeaker sound,
 * from which captured frames fetch their echo reference by time. Work for the worker is queued to
 * its thread, while the ring has its own lock and is read directly. Levels travel back to
 * MeetingSound's thread at intervals.
 */
#include "media/MeetingSound.h"

#include "media/AudioOutput.h"
#include "media/MediaClock.h"
#include "media/Microphone.h"
#include "media/MonoResampler.h"
#include "media/PlaybackThreads.h"
#include "media/VoiceActivity.h"
#include "media/VoiceProcessing.h"
#include "platform/Settings.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <vector>

namespace media {

namespace {

constexpr int mixBlock = AudioMixer::sampleRate / 100;
constexpr int voiceRate = VoiceProcessing::sampleRate;
constexpr int voiceFrame = VoiceProcessing::frameSamples;
// What the loudspeaker played is kept this long, for the echo canceller and for a microphone
// standing in a room.
constexpr int loudspeakerKeptSamples = voiceRate;
// The canceller's far end leads the microphone frame by this much: far-end sound is certainly
// mixed by the time the frame is processed, even with the mix's clock a tick late, and the
// echo canceller's filter takes up the rest of the echo path.
constexpr std::int64_t referenceLeadUs = 10000;

double toDb(double meanSquare)
{
    // The small addend keeps silence finite, at -120 dB; a mean square of 0.25 gives about -6 dB.
    return 10.0 * std::log10(meanSquare + 1e-12);
}

} // namespace

// The media-thread half: the mix's clock, its output, the voice chain and the detectors.
class MixWorker : public QObject
{
public:
    explicit MixWorker(MeetingSound *owner, bool processVoice)
        : sound(owner), processing(processVoice ? VoiceProcessing::create() : nullptr),
          microphoneVoice(voiceRate)
    {
        toFarEnd.configure(AudioMixer::sampleRate, voiceRate);
    }

    void setDevice(const QAudioDevice &device)
    {
        // The first real device wins and is kept, also when the output is closed and later opened
        // again.
        if (!deviceGiven && !device.isNull()) {
            outputDevice = device;
            deviceGiven = true;
        }
    }

    void wake()
    {
        // wake runs on the worker's thread, and a QTimer has to be started on the thread it lives
        // in.
        if (!timer) {
            timer = new QTimer(this);
            timer->setTimerType(Qt::PreciseTimer);
            timer->setInterval(MeetingSound::tickMs);
            QObject::connect(timer, &QTimer::timeout, this, [this] { tick(); });
        }
        if (timer->isActive())
            return;
        // These two define the mix's time: a block begins at originUs plus the length of the
        // samples mixed before it, so they are reset together.
        originUs = MediaClock::nowUs();
        mixed = 0;
        {
            // The loudspeaker plays at the mix's steady rate, each block one tick after it is
            // due: by then every block has been handed over, however late its tick came.
            QMutexLocker locker(&ringLock);
            ring.clear();
            ringStartUs = originUs + MeetingSound::tickMs * 1000;
        }
        if (!outputTried && deviceGiven) {
            outputTried = true;
            if (output.open(outputDevice)) {
                toOutput.configure(AudioMixer::sampleRate, output.sampleRate(), output.channels());
                outputOpen = true;
            }
        }
        timer->start();
    }

    void loudspeakerAt(std::int64_t startUs, std::int16_t *out, int count) const
    {
        QMutexLocker locker(&ringLock);
        // Index of the wanted time in the ring, which begins at ringStartUs; 20 ms after it is
        // sample voiceRate / 50. Positions before the ring or past its end read as silence.
        const std::int64_t first = (startUs - ringStartUs) * voiceRate / 1000000;
        for (int i = 0; i < count; ++i) {
            const std::int64_t at = first + i;
            out[i] = at >= 0 && at < std::int64_t(ring.size()) ? ring[std::size_t(at)] : 0;
        }
    }

    std::int64_t knownUntilUs() const
    {
        QMutexLocker locker(&ringLock);
        // The time just past the last sample held; from there on loudspeakerAt gives zeros. A
        // result of 0 means the ring is empty.
        return ring.empty() ? 0 : ringStartUs + std::int64_t(ring.size()) * 1000000 / voiceRate;
    }

    void captured(const std::shared_ptr<MicrophoneLink> &link, const QByteArray &pcm, int rate,
                  qint64 firstUs)
    {
        // Another microphone starts clean: samples left from the last one must not be joined to
        // its first frame.
        if (link != currentLink) {
            currentLink = link;
            fromMicrophone.configure(rate, voiceRate);
            pendingVoice.clear();
        }
        if (fromMicrophone.inputRate() != rate)
            fromMicrophone.configure(rate, voiceRate);
        const auto *samples = reinterpret_cast<const std::int16_t *>(pcm.constData());
        const int count = int(pcm.size() / 2);
        // The given time counts only when nothing is left over. Otherwise the new samples continue
        // the old ones, and time advances by their number.
        if (pendingVoice.empty())
            pendingStartUs = firstUs;
        if (rate == voiceRate)
            pendingVoice.insert(pendingVoice.end(), samples, samples + count);
        else
            fromMicrophone.convert(samples, count, pendingVoice);
        lastCaptureUs = MediaClock::nowUs();

        // Whole frames only: 25 ms waiting gives two frames, and the last 5 ms stay for the next
        // call.
        const int frames = int(pendingVoice.size()) / voiceFrame;
        if (frames == 0)
            return;
        const int done = frames * voiceFrame;
        std::int16_t far[voiceFrame];
        for (int f = 0; f < frames; ++f) {
            std::int16_t *frame = pendingVoice.data() + std::size_t(f) * voiceFrame;
            const std::int64_t frameUs = pendingStartUs + std::int64_t(f) * 10000;
            if (processing) {
                // The far end is matched to the microphone by time, not by arrival: what the
                // loudspeaker played just before this frame was captured. Sound that waited in
                // a queue on either side is still paired with its own echo.
                loudspeakerAt(frameUs - referenceLeadUs, far, voiceFrame);
                processing->farEnd(far);
                // frame points into pendingVoice, so whatever the chain writes there is what is
                // measured below and sent on.
                processing->nearEnd(frame);
            }
            double energy = 0;
            for (int i = 0; i < voiceFrame; ++i)
                energy += double(frame[i]) * frame[i];
            // Mean square relative to full scale: a steady level of 16384 gives 0.25.
            energy /= double(voiceFrame) * 32768.0 * 32768.0;
            microphoneVoice.feedFrame(energy, frameUs);
            microphoneEnergy += energy;
            ++microphoneFrames;
        }
        QByteArray out(reinterpret_cast<const char *>(pendingVoice.data()), qsizetype(done) * 2);
        const qint64 outUs = qint64(pendingStartUs);
        pendingVoice.erase(pendingVoice.begin(), pendingVoice.begin() + done);
        pendingStartUs += std::int64_t(done) * 1000000 / voiceRate;
        {
            // The lock covers both the check and the emit, so the pointer cannot be cleared in
            // between by code that takes the same lock. Directly connected slots run with it held.
            QMutexLocker locker(&link->lock);
            if (link->microphone)
                emit link->microphone->samplesReady(out, voiceRate, outUs);
        }
        wake();
    }

private:
    void tick()
    {
        const std::int64_t now = MediaClock::nowUs();
        // What should have been mixed since the origin, less what was, so a late tick catches up
        // and rounding does not add up. After 25 ms with nothing mixed, two blocks are made and 5
        // ms stay due.
        std::int64_t due = (now - originUs) * AudioMixer::sampleRate / 1000000 - mixed;
        // More than 200 ms behind. With 500 ms due, 490 are skipped and one block is mixed; the
        // ring restarts at that block's time, since its old samples no longer adjoin.
        if (due > AudioMixer::sampleRate / 5) {
            // The thread was held up for long (a suspended device): start from now.
            mixed += due - mixBlock;
            due = mixBlock;
            QMutexLocker locker(&ringLock);
            ring.clear();
            ringStartUs =
                originUs + mixed * 1000000 / AudioMixer::sampleRate + MeetingSound::tickMs * 1000;
        }
        std::vector<AudioMixer::Contribution> parts;
        while (due >= mixBlock) {
            const std::int64_t blockUs = originUs + mixed * 1000000 / AudioMixer::sampleRate;
            const std::vector<std::int16_t> block = sound->mixer.mix(mixBlock, &parts);
            mixed += mixBlock;
            due -= mixBlock;
            play(block);
            for (const AudioMixer::Contribution &part : parts) {
                auto found = streamVoices.find(part.key);
                if (found == streamVoices.end())
                    found = streamVoices.emplace(part.key, Heard{}).first;
                const double energy = double(part.rms) * part.rms;
                found->second.voice.feedFrame(energy, blockUs);
                found->second.energy += energy;
                ++found->second.frames;
                found->second.present = true;
            }
        }
        if (now - lastPublishUs >= MeetingSound::publishMs * 1000)
            publish(now);
        // Nothing to hear and nothing captured for a while: the clock rests.
        if (sound->mixer.inputCount() == 0 && now - lastCaptureUs > 1000000 &&
            streamVoices.empty()) {
            // streamVoices is emptied only by publish, so the levels without those streams have
            // been sent on before the clock stops. The next wake sets a new origin and tries the
            // output again.
            timer->stop();
            output.close();
            outputTried = false;
            outputOpen = false;
        }
    }

    void play(const std::vector<std::int16_t> &block)
    {
        farEnd.clear();
        toFarEnd.convert(block.data(), int(block.size()), farEnd);
        farPending.insert(farPending.end(), farEnd.begin(), farEnd.end());
        const std::size_t used = farPending.size() - farPending.size() % voiceFrame;
        {
            QMutexLocker locker(&ringLock);
            ring.insert(ring.end(), farPending.begin(), farPending.begin() + std::ptrdiff_t(used));
            const auto excess = std::ptrdiff_t(ring.size()) - loudspeakerKeptSamples;
            if (excess > 0) {
                // Dropping the oldest samples moves the start time by the same length, so times
                // still map to the right samples; dropping one frame adds 10 ms.
                ring.erase(ring.begin(), ring.begin() + excess);
                ringStartUs += std::int64_t(excess) * 1000000 / voiceRate;
            }
        }
        farPending.erase(farPending.begin(), farPending.begin() + std::ptrdiff_t(used));
        if (outputOpen) {
            converted.clear();
            if (output.sampleRate() == AudioMixer::sampleRate && output.channels() == 1)
                converted = block;
            else
                toOutput.convert(block.data(), int(block.size()), converted);
            output.write(QByteArray(reinterpret_cast<const char *>(converted.data()),
                                    qsizetype(converted.size()) * 2));
        }
    }

    void publish(std::int64_t now)
    {
        lastPublishUs = now;
        QHash<QString, SoundLevel> levels;
        for (auto it = streamVoices.begin(); it != streamVoices.end();) {
            Heard &heard = it->second;
            if (!heard.present) {
                // Left the mix: it is gone from the levels too.
                it = streamVoices.erase(it);
                continue;
            }
            // Energy is averaged over the blocks since the last publish and then reset, so each
            // report covers its own interval.
            levels.insert(it->first, {heard.voice.level(), heard.voice.speaking(),
                                      heard.voice.speakingSinceUs(),
                                      toDb(heard.frames ? heard.energy / heard.frames : 0)});
            heard.energy = 0;
            heard.frames = 0;
            heard.present = false;
            ++it;
        }
        SoundLevel mic;
        // After half a second without captured sound the default level is sent, not the last one
        // heard.
        if (now - lastCaptureUs < 500000) {
            mic = {microphoneVoice.level(), microphoneVoice.speaking(),
                   microphoneVoice.speakingSinceUs(),
                   toDb(microphoneFrames ? microphoneEnergy / microphoneFrames : 0)};
        }
        microphoneEnergy = 0;
        microphoneFrames = 0;
        // Copies travel with the call, which runs on MeetingSound's thread, so the worker can go
        // on changing its own state.
        QMetaObject::invokeMethod(sound, [s = sound, levels, mic] { s->publish(levels, mic); });
    }

    struct Heard
    {
        VoiceActivity voice{AudioMixer::sampleRate};
        double energy = 0;
        int frames = 0;
        bool present = false;
    };

public:
    bool outputOpen = false;

private:
    MeetingSound *sound;
    std::unique_ptr<VoiceProcessing> processing;
    QTimer *timer = nullptr;
    AudioOutput output;
    QAudioDevice outputDevice;
    bool deviceGiven = false;
    bool outputTried = false;
    MonoResampler toOutput;
    MonoResampler toFarEnd;
    MonoResampler fromMicrophone;
    std::int64_t originUs = 0;
    std::int64_t mixed = 0;
    std::int64_t lastPublishUs = 0;
    // Far enough back that a worker that has captured nothing does not look recently active, even
    // with a clock near zero.
    std::int64_t lastCaptureUs = -10000000;
    std::vector<std::int16_t> farEnd;
    std::vector<std::int16_t> farPending;
    std::vector<std::int16_t> converted;
    std::map<QString, Heard> streamVoices;
    VoiceActivity microphoneVoice;
    double microphoneEnergy = 0;
    int microphoneFrames = 0;
    std::shared_ptr<MicrophoneLink> currentLink;
    std::vector<std::int16_t> pendingVoice;
    std::int64_t pendingStartUs = 0;

    // Guards ring and ringStartUs, which must change together: other threads read them through
    // loudspeakerAt and knownUntilUs.
    mutable QMutex ringLock;
    std::deque<std::int16_t> ring;
    std::int64_t ringStartUs = 0;
};

MeetingSound &MeetingSound::instance()
{
    // Never deleted, so the pointer held by the worker and its queued calls stays valid until the
    // process ends.
    static MeetingSound *sound = new MeetingSound;
    return *sound;
}

MeetingSound::MeetingSound()
{
    // Levels are read on the event thread, whichever thread asked first.
    if (QCoreApplication *app = QCoreApplication::instance())
        moveToThread(app->thread());
}

bool MeetingSound::voiceProcessingOn() const
{
    return Settings::instance().voiceProcessing();
}

bool MeetingSound::outputOpen() const
{
    QMutexLocker locker(&lock);
    return worker && worker->outputOpen;
}

MixWorker *MeetingSound::ensureWorker()
{
    // Held through the creation, so two threads asking at once get the same worker. The voice
    // processing setting is read here once; a later change does not reach an existing worker. When
    // there is no thread to take, the next call tries again.
    QMutexLocker locker(&lock);
    if (!worker) {
        QThread *thread = PlaybackThreads::take();
        if (!thread)
            return nullptr;
        worker = new MixWorker(this, voiceProcessingOn());
        worker->moveToThread(thread);
    }
    return worker;
}

std::shared_ptr<MixInput> MeetingSound::join(const QString &key, const QAudioDevice &device)
{
    // Added before the wake, so the first tick already counts an input and keeps running.
    std::shared_ptr<MixInput> input = mixer.addInput(key);
    if (MixWorker *mix = ensureWorker()) {
        QMetaObject::invokeMethod(mix, [mix, device] {
            mix->setDevice(device);
            mix->wake();
        });
    }
    return input;
}

void MeetingSound::leave(const std::shared_ptr<MixInput> &input)
{
    if (input)
        mixer.removeInput(input);
}

void MeetingSound::loudspeakerAt(std::int64_t startUs, std::int16_t *out, int count) const
{
    MixWorker *mix = nullptr;
    {
        QMutexLocker locker(&lock);
        mix = worker;
    }
    if (mix)
        mix->loudspeakerAt(startUs, out, count);
    else
        std::fill(out, out + count, std::int16_t(0));
}

std::int64_t MeetingSound::loudspeakerKnownUntilUs() const
{
    MixWorker *mix = nullptr;
    {
        QMutexLocker locker(&lock);
        mix = worker;
    }
    return mix ? mix->knownUntilUs() : 0;
}

void MeetingSound::microphoneCaptured(const std::shared_ptr<MicrophoneLink> &link,
                                      const QByteArray &pcm, int sampleRate, qint64 firstSampleUs)
{
    if (pcm.size() < 2 || sampleRate < 1000 || sampleRate > 384000)
        return;
    MixWorker *mix = ensureWorker();
    if (!mix)
        return;
    // The shared pointer in the call keeps the link alive until the worker gets to it.
    QMetaObject::invokeMethod(mix, [mix, link, pcm, sampleRate, firstSampleUs] {
        mix->captured(link, pcm, sampleRate, firstSampleUs);
    });
}

void MeetingSound::publish(const QHash<QString, SoundLevel> &streamLevels, const SoundLevel &mic)
{
    // Reached through the worker's call into this object's thread, so these need no lock as long
    // as they are read there.
    streams = streamLevels;
    microphone = mic;
    emit levelsChanged();
}

} // namespace media
