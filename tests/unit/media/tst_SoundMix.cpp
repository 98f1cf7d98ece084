/*
 * Checks the mixing and limiting of several sound streams, and the detector that tells speech from
 * steady sound, using signals computed in the test. Mixer tests queue samples on inputs, pull
 * blocks with mix, and then either measure one frequency in the result or compare it sample by
 * sample. Detector tests feed blocks with made-up capture times and read back the level, the
 * speaking state and the start of speech. No sound device or real clock takes part, and the random
 * generators have fixed seeds, so a run can be repeated.
 */
#include "media/AudioMixer.h"
#include "media/VoiceActivity.h"

#include <QTest>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

using media::AudioMixer;
using media::VoiceActivity;

namespace {

// Samples per second for tone, amplitudeAt and the mixer blocks: rate / 100 is 10 ms and rate / 10
// is 100 ms. The detector tests use their own 16000 instead.
constexpr int rate = AudioMixer::sampleRate;

// The amplitude is a share of full scale and must not exceed 1.0, which peaks at 32767; a larger
// value would no longer fit the 16-bit sample.
std::vector<std::int16_t> tone(double hz, double amplitude, int count, int offset = 0)
{
    std::vector<std::int16_t> out(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        out[std::size_t(i)] = std::int16_t(std::lround(
            amplitude * 32767.0 * std::sin(2.0 * std::numbers::pi * hz * (i + offset) / rate)));
    return out;
}

// The amplitude of one frequency in a block (Goertzel), as a share of full scale.
double amplitudeAt(const std::vector<std::int16_t> &block, double hz)
{
    // Correlates the block with a cosine and a sine of the wanted frequency. The block should hold
    // whole periods of the tones in it, or one tone leaks into the reading of another: 100 ms
    // holds 50 periods of 500 Hz, 80 of 800 Hz and 120 of 1200 Hz.
    const double w = 2.0 * std::numbers::pi * hz / rate;
    double re = 0, im = 0;
    for (std::size_t i = 0; i < block.size(); ++i) {
        re += block[i] / 32768.0 * std::cos(w * double(i));
        im += block[i] / 32768.0 * std::sin(w * double(i));
    }
    // Combining both sums makes the result independent of the phase. A tone of 0.3 over N samples
    // gives about 0.3 * N / 2, which 2 / N turns back into 0.3. An empty block would give NaN.
    return 2.0 * std::hypot(re, im) / double(block.size());
}

std::vector<std::int16_t> mixSeconds(AudioMixer &mixer, double seconds)
{
    std::vector<std::int16_t> out;
    for (int i = 0; i < int(seconds * 100); ++i) {
        const auto block = mixer.mix(rate / 100);
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

} // namespace

class tst_SoundMix : public QObject
{
    Q_OBJECT
private slots:
    void twoTonesKeepTheirLevels();
    void loudSumsAreLimitedNeverWrapped_data();
    void loudSumsAreLimitedNeverWrapped();
    void removedStreamLeavesTheOtherIntact();
    void stalledStreamLeavesSilenceNotAGap();
    void backlogIsBounded();
    void levelDetector_data();
    void levelDetector();
    void levelDetectorMarksWhenSpeechBegan();
};

void tst_SoundMix::twoTonesKeepTheirLevels()
{
    AudioMixer mixer;
    auto low = mixer.addInput(QStringLiteral("low"));
    auto high = mixer.addInput(QStringLiteral("high"));
    // 100 ms blocks of whole periods of both tones.
    const auto a = tone(500, 0.3, rate / 10);
    const auto b = tone(1200, 0.15, rate / 10);
    low->write(a.data(), int(a.size()));
    high->write(b.data(), int(b.size()));
    const auto out = mixer.mix(rate / 10);
    QCOMPARE(int(out.size()), rate / 10);
    // The inputs have to be added, not averaged: dividing by their number would read 0.15 here and
    // 0.075 for the other tone. The sum stays at or below 0.45 of full scale, where the limiter
    // must not change the levels noticeably.
    QVERIFY2(std::fabs(amplitudeAt(out, 500) - 0.3) < 0.005,
             qPrintable(QString::number(amplitudeAt(out, 500))));
    QVERIFY(std::fabs(amplitudeAt(out, 1200) - 0.15) < 0.005);
    // Nothing else: a frequency between them is absent.
    QVERIFY(amplitudeAt(out, 800) < 0.002);
}

void tst_SoundMix::loudSumsAreLimitedNeverWrapped_data()
{
    QTest::addColumn<int>("streams");
    QTest::addColumn<double>("amplitude");
    // The sums peak at 2.0, 4.0 and 0.9 of full scale. The first and third rows also go through
    // the flat-top check further down, which applies up to 2.0.
    QTest::newRow("two at full scale") << 2 << 1.0;
    QTest::newRow("eight at half scale") << 8 << 0.5;
    QTest::newRow("three just below the knee") << 3 << 0.3;
}

void tst_SoundMix::loudSumsAreLimitedNeverWrapped()
{
    QFETCH(int, streams);
    QFETCH(double, amplitude);
    AudioMixer mixer;
    // The same wave in every stream: their sum peaks at streams x amplitude of full scale.
    const auto wave = tone(300, amplitude, rate / 10);
    // The handle from addInput is dropped right after the write, so this relies on the mixer
    // keeping the input and its queued samples.
    for (int i = 0; i < streams; ++i)
        mixer.addInput(QString::number(i))->write(wave.data(), int(wave.size()));
    const auto out = mixer.mix(rate / 10);
    int peak = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        // Held as a double because it goes far beyond 16 bits: eight streams at half scale reach
        // about 131,000.
        const double sum = double(wave[i]) * streams;
        // Never of the opposite sign (a wrap), never louder than the sum.
        if (sum > 100)
            QVERIFY2(out[i] > 0, qPrintable(QStringLiteral("sample %1 wrapped").arg(i)));
        // Sums within 100 of zero are left out of both sign checks, since a tiny value rounded to
        // zero would not be a wrap.
        if (sum < -100)
            QVERIFY2(out[i] < 0, qPrintable(QStringLiteral("sample %1 wrapped").arg(i)));
        // The one extra step allows for rounding.
        QVERIFY(std::abs(out[i]) <= std::abs(sum) + 1);
        peak = std::max(peak, std::abs(int(out[i])));
    }
    // Loud stays loud; up to twice full scale the top is rounded rather than cut flat.
    QVERIFY(peak > int(32767 * AudioMixer::limiterKnee));
    // Fewer than one sample in fifty may sit at full scale. Cutting a sine of peak 2.0 flat would
    // hold it there whenever its sine is beyond 0.5 either way, which is two thirds of the time.
    if (streams * amplitude <= 2.0) {
        int atTop = 0;
        for (std::int16_t v : out)
            atTop += std::abs(int(v)) >= 32767 ? 1 : 0;
        QVERIFY2(atTop < int(out.size()) / 50, qPrintable(QString::number(atTop)));
    }
    // The limiter's curve rises and stays within full scale.
    for (float x = 0; x < 8.0f; x += 0.01f) {
        // Neighbouring points 0.01 apart may be equal but must not fall, since a dip would fold
        // loud peaks back. The range to 8.0 is twice the highest sum mixed above.
        QVERIFY(AudioMixer::limit(x + 0.01f) >= AudioMixer::limit(x));
        QVERIFY(AudioMixer::limit(x) <= 1.0f && AudioMixer::limit(-x) >= -1.0f);
    }
}

void tst_SoundMix::removedStreamLeavesTheOtherIntact()
{
    AudioMixer mixer;
    auto stays = mixer.addInput(QStringLiteral("stays"));
    auto leaves = mixer.addInput(QStringLiteral("leaves"));
    // One second is written to each input and 100 ms is mixed before the removal.
    const auto a = tone(500, 0.3, rate);
    const auto b = tone(1200, 0.3, rate);
    stays->write(a.data(), int(a.size()));
    leaves->write(b.data(), int(b.size()));
    auto first = mixer.mix(rate / 10);
    // Shows that the second tone really was audible, without which its absence later would prove
    // nothing.
    QVERIFY(amplitudeAt(first, 1200) > 0.29);
    // Gone with sound still queued: the very next block is without it.
    mixer.removeInput(leaves);
    QCOMPARE(mixer.inputCount(), 1);
    const auto after = mixer.mix(rate / 10);
    QVERIFY(amplitudeAt(after, 1200) < 0.002);
    // A single tone at 0.3 must pass the mixer without any change, which is what lets the next
    // loop ask for equal samples rather than similar ones.
    QVERIFY(std::fabs(amplitudeAt(after, 500) - 0.3) < 0.005);
    // Sample for sample what the staying stream wrote, right where it left off.
    for (int i = 0; i < rate / 10; ++i)
        QCOMPARE(after[std::size_t(i)], a[std::size_t(rate / 10 + i)]);
}

void tst_SoundMix::stalledStreamLeavesSilenceNotAGap()
{
    AudioMixer mixer;
    auto steady = mixer.addInput(QStringLiteral("steady"));
    auto stalls = mixer.addInput(QStringLiteral("stalls"));
    const auto a = tone(500, 0.3, rate);
    std::vector<std::int16_t> heard;
    std::vector<AudioMixer::Contribution> parts;
    const int block = rate / 100;
    // Three blocks of sound, used up by turns 0 to 2 of the loop. From turn 3 on this input has
    // nothing queued.
    const auto b = tone(1200, 0.3, block * 3);
    stalls->write(b.data(), int(b.size()));
    for (int i = 0; i < 50; ++i) {
        // The steady stream delivers its 10 ms each turn; the other gave 30 ms and then stalls.
        steady->write(a.data() + std::size_t(i) * block, block);
        const auto out = mixer.mix(block, &parts);
        heard.insert(heard.end(), out.begin(), out.end());
    }
    // The list describes the latest block: after 50 calls it still has two entries, so mix refills
    // it and does not append. The stalled input keeps its place, second as it was added, with 0
    // samples.
    QCOMPARE(parts.size(), std::size_t(2));
    QCOMPARE(parts[1].samples, 0);
    // Past the stalled stream's last sound, the steady one plays unbroken and untouched.
    for (std::size_t i = std::size_t(block) * 3; i < heard.size(); ++i)
        QCOMPARE(heard[i], a[i]);
}

void tst_SoundMix::backlogIsBounded()
{
    AudioMixer mixer;
    auto input = mixer.addInput(QStringLiteral("burst"));
    // Two seconds must be more than maxQueuedSamples for the exact comparison below to hold. The
    // excess has to go during the write, as mix is not called here.
    const auto a = tone(500, 0.3, rate * 2);
    input->write(a.data(), int(a.size()));
    // A burst after a stall is not kept as delay.
    QCOMPARE(input->queuedSamples(), AudioMixer::maxQueuedSamples);
}

namespace {

// Normally distributed noise whose RMS, not its peak, lies db decibels from full scale: -20 gives
// 0.1 * 32768, about 3277, and -60 about 33. Single samples go well beyond the RMS, so they are
// clamped before the cast.
std::vector<std::int16_t> noise(double db, int count, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> gauss(0, std::pow(10.0, db / 20.0) * 32768.0);
    std::vector<std::int16_t> out(static_cast<std::size_t>(count));
    for (auto &v : out)
        v = std::int16_t(std::clamp(gauss(random), -32768.0, 32767.0));
    return out;
}

// Syllables: voiced bursts (a buzz with harmonics) of 80 to 250 ms with short pauses, over a
// quiet room, as speech is for a level meter.
std::vector<std::int16_t> speechLike(int sampleRate, double seconds)
{
    std::mt19937 random(3);
    std::uniform_int_distribution<int> syllable(80, 250);
    std::uniform_int_distribution<int> pause(40, 200);
    std::vector<std::int16_t> out = noise(-60, int(seconds * sampleRate), 5);
    // The first half second is room noise alone. levelDetectorMarksWhenSpeechBegan counts on this
    // exact length.
    std::size_t at = std::size_t(sampleRate / 2);
    while (at < out.size()) {
        // Milliseconds to samples: 80 ms at 16000 is 1280.
        const int length = syllable(random) * sampleRate / 1000;
        for (int i = 0; i < length && at + std::size_t(i) < out.size(); ++i) {
            // Half a sine, from zero up and back to zero, so a syllable begins and ends without a
            // click.
            const double envelope = std::sin(std::numbers::pi * i / length);
            double v = 0;
            // Harmonics of 130 Hz up to 1040 Hz, each weaker by its number. Their weights add up
            // to about 2.72, so with the factor 6000 a syllable stays under about 16,400 before
            // the room noise is added.
            for (int h = 1; h <= 8; ++h)
                v += std::sin(2 * std::numbers::pi * 130.0 * h * i / sampleRate) / h;
            out[at + std::size_t(i)] = std::int16_t(
                std::clamp(out[at + std::size_t(i)] + 6000 * envelope * v, -32768.0, 32767.0));
        }
        // Steps over the syllable and then a pause of 40 to 200 ms, in which the room noise is
        // left as it is.
        at += std::size_t(length + pause(random) * sampleRate / 1000);
    }
    return out;
}

} // namespace

void tst_SoundMix::levelDetector_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("speech");
    QTest::newRow("digital silence") << "silence" << false;
    QTest::newRow("quiet room") << "room" << false;
    // This noise and the hum are loud yet steady, so a detector that went by loudness alone would
    // fail these rows.
    QTest::newRow("steady loud noise") << "noise" << false;
    QTest::newRow("steady hum") << "hum" << false;
    QTest::newRow("speech") << "speech" << true;
    QTest::newRow("speech over steady noise") << "noisySpeech" << true;
}

void tst_SoundMix::levelDetector()
{
    QFETCH(QString, kind);
    QFETCH(bool, speech);
    const int sampleRate = 16000;
    const int count = sampleRate * 6;
    std::vector<std::int16_t> sound;
    // tone works at the mixer's rate, so the hum's frequency is scaled by the ratio of the two
    // rates. Played at 16000 samples per second it comes out as 100 Hz.
    if (kind == "silence")
        sound.assign(std::size_t(count), 0);
    else if (kind == "room")
        sound = noise(-65, count, 1);
    else if (kind == "noise")
        sound = noise(-20, count, 2);
    else if (kind == "hum")
        sound = tone(100.0 * AudioMixer::sampleRate / sampleRate, 0.3, count);
    else
        sound = speechLike(sampleRate, 6.0);
    if (kind == "noisySpeech") {
        // About 583 RMS, far above the room noise already inside speechLike, so speech must be
        // found over a raised background.
        const auto room = noise(-35, count, 9);
        for (std::size_t i = 0; i < sound.size(); ++i)
            sound[i] = std::int16_t(std::clamp(sound[i] + room[i], -32768, 32767));
    }

    VoiceActivity detector(sampleRate);
    int speakingFrames = 0;
    int frames = 0;
    double loudest = 0;
    // 20 ms blocks, as capture brings them.
    for (int at = 0; at + 320 <= count; at += 320) {
        // The start time of the block in microseconds. The widening comes before the
        // multiplication, since 16000 * 1000000 already overflows 32 bits.
        detector.feed(sound.data() + at, 320, std::int64_t(at) * 1000000 / sampleRate);
        // The first second is fed but not judged, which gives the detector time to settle. Of the
        // 300 blocks, 50 are skipped and 250 counted.
        if (at < sampleRate)
            continue;
        ++frames;
        speakingFrames += detector.speaking() ? 1 : 0;
        loudest = std::max(loudest, detector.level());
        QVERIFY(detector.level() >= 0.0 && detector.level() <= 1.0);
        // The two readings must agree in every block, and a level exactly at the threshold counts
        // as speaking.
        QCOMPARE(detector.speaking(), detector.level() >= VoiceActivity::speakingLevel);
    }
    if (speech) {
        // At least 188 of the 250 blocks. Syllables average 165 ms and pauses 120 ms, so sound
        // fills only about 58 percent of the time; the detector has to stay on through short
        // pauses to pass.
        QVERIFY2(speakingFrames > frames * 3 / 4,
                 qPrintable(QStringLiteral("%1 of %2").arg(speakingFrames).arg(frames)));
        QVERIFY(loudest > 0.3);
    } else {
        // Not a single block may be taken for speech here.
        QCOMPARE(speakingFrames, 0);
        QVERIFY(loudest < VoiceActivity::speakingLevel);
    }
}

void tst_SoundMix::levelDetectorMarksWhenSpeechBegan()
{
    const int sampleRate = 16000;
    VoiceActivity detector(sampleRate);
    const auto quiet = noise(-60, sampleRate * 2, 4);
    const auto speech = speechLike(sampleRate, 2.0);
    // A start other than zero shows that the reported time comes from the times passed to feed,
    // and keeps it apart from the 0 that means nobody is speaking.
    const std::int64_t base = 5'000'000;
    // Two seconds in one call, so the next block has to start at base + 2'000'000 to follow
    // without a gap.
    detector.feed(quiet.data(), int(quiet.size()), base);
    QVERIFY(!detector.speaking());
    QCOMPARE(detector.speakingSinceUs(), std::int64_t(0));
    // speechLike begins after half a second of room.
    detector.feed(speech.data(), sampleRate, base + 2'000'000);
    QVERIFY(detector.speaking());
    // The second call covers one second of sound, with the first syllable half a second into it,
    // hence 2'500'000 after base.
    const std::int64_t began = detector.speakingSinceUs() - (base + 2'500'000);
    // The start must be found inside the block, at most 30 ms late and not early. Reporting the
    // time of the block itself would give -500'000.
    QVERIFY2(began >= 0 && began < 30'000, qPrintable(QString::number(began)));
}

QTEST_GUILESS_MAIN(tst_SoundMix)
#include "tst_SoundMix.moc"
