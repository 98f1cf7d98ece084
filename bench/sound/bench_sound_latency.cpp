// How late one attendee's voice comes out of another's mix, through the local meeting service
// on loopback, beside the picture of the same stream: the publisher's synthetic microphone
// plays a short beep every 1.7 s (capture time known to the sample), the player's stream goes
// through the play buffer into the meeting's mix, and the time the beep reaches the mix's
// output minus its capture time is its delay; pictures carry their capture time in the stamp
// strip as in bench_media_latency. With the client's play buffer (1 s) and with none. Then what
// the mix itself adds: sound written into a mix input as a decoder writes it, to the mix's
// output. Prints medians and 95th percentiles; asserts nothing.

#include "BenchLogin.h"
#include "MeetingServiceProcess.h"
#include "SpeechSignals.h"

#include "media/MediaClock.h"
#include "media/MeetingSound.h"
#include "media/StreamPlayer.h"
#include "media/StreamPublisher.h"
#include "media/SyntheticCamera.h"
#include "media/SyntheticMicrophone.h"
#include "media/TestPattern.h"
#include "media/VideoEncoder.h"
#include "media/VideoSurface.h"
#include "platform/rtmp/NetConnection.h"
#include "platform/rtmp/NetStream.h"
#include "platform/rtmp/RtmpServices.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int measureSeconds = 12;
constexpr int beepMs = 100;
constexpr int loud = 3000;

using benchlogin::Login;
using benchlogin::waitUntil;

void report(const char *what, std::vector<double> delays)
{
    if (delays.empty()) {
        std::printf("  %-40s nothing measured\n", what);
        return;
    }
    std::sort(delays.begin(), delays.end());
    const double median = delays[delays.size() / 2];
    const double p95 = delays[std::size_t(double(delays.size() - 1) * 0.95)];
    std::printf("  %-40s median %7.1f ms  p95 %7.1f ms  (%zu)\n", what, median, p95, delays.size());
    std::fflush(stdout);
}

// Starts of beeps in what the mix played, by their play time: polled from the loudspeaker's
// record of the last second.
class MixOnsets
{
public:
    void poll()
    {
        const std::int64_t now = media::MediaClock::nowUs();
        const std::int64_t from = std::max(now - 500000, scannedUntil);
        const int count = int((now - from) * speechsignals::rate / 1000000);
        if (count <= 0)
            return;
        std::vector<std::int16_t> heard(static_cast<std::size_t>(count));
        media::MeetingSound::instance().loudspeakerAt(from, heard.data(), count);
        for (int i = 0; i < count; ++i) {
            const std::int64_t at = from + std::int64_t(i) * 1000000 / speechsignals::rate;
            if (std::abs(int(heard[std::size_t(i)])) > loud) {
                if (at - lastLoud > 400000)
                    onsets.push_back(at);
                lastLoud = at;
            }
        }
        // The newest 30 ms may still be written: looked at again next time.
        scannedUntil = now - 30000;
    }
    std::vector<std::int64_t> onsets;

private:
    std::int64_t scannedUntil = 0;
    std::int64_t lastLoud = 0;
};

std::vector<double> pair(const std::vector<std::int64_t> &sent,
                         const std::vector<std::int64_t> &heard)
{
    std::vector<double> delays;
    for (std::int64_t s : sent) {
        for (std::int64_t h : heard) {
            if (h >= s && h - s < 3000000) {
                delays.push_back(double(h - s) / 1000.0);
                break;
            }
        }
    }
    return delays;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("CONFERENCE_BINARY_DIR"))
        qputenv("CONFERENCE_BINARY_DIR", QCoreApplication::applicationDirPath().toUtf8() + "/..");
    QTemporaryDir dir;

    // A beep every 1.7 s, a period apart from the delays measured, so that each beep heard is
    // told from the one before.
    speechsignals::Sound second(std::size_t(speechsignals::rate * 17 / 10), 0.0f);
    for (int i = 0; i < speechsignals::rate * beepMs / 1000; ++i)
        second[std::size_t(i)] =
            0.5f * float(std::sin(2 * 3.14159265 * 1000.0 * i / speechsignals::rate));
    const QString beeps = dir.filePath(QStringLiteral("beeps.wav"));
    speechsignals::writeWav(beeps, second);

    MeetingServiceProcess service;
    if (!service.start(dir.path(),
                       {QStringLiteral("--seed-demo"), QStringLiteral("--demo-host-user"),
                        QStringLiteral("soundhost"), QStringLiteral("--demo-host-password"),
                        QStringLiteral("sound-pass-3"), QStringLiteral("--demo-guest-code"),
                        QStringLiteral("28462846")})) {
        std::printf("meeting-service does not start: %s\n", qPrintable(service.errorText));
        return 1;
    }
    const Login login = benchlogin::signIn(service, true, QStringLiteral("soundhost"),
                                           QStringLiteral("sound-pass-3"));
    const Login guest =
        benchlogin::signIn(service, false, QStringLiteral("Listener"), QStringLiteral("28462846"));
    QString publisherId;
    QString playerId;
    auto publisher = benchlogin::connect(service, login, "Sound Publisher", &publisherId);
    auto player = benchlogin::connect(service, guest, "Sound Player", &playerId);
    if (login.conferenceId.isEmpty() || !publisher || !player) {
        std::printf("sign-in or RTMP connect failed\n");
        return 1;
    }

    media::SyntheticCamera camera;
    camera.setQuality(0, 90);
    camera.setMode(320, 240, 18);
    media::SyntheticMicrophone microphone;
    if (!microphone.setSoundFile(beeps))
        return 1;
    QMutex sentLock;
    std::vector<std::int64_t> sent;
    std::int64_t lastLoud = 0;
    QObject::connect(
        &microphone, &media::Microphone::samplesCaptured, &microphone,
        [&](const QByteArray &pcm, int rate, qint64 firstUs) {
            const auto *samples = reinterpret_cast<const std::int16_t *>(pcm.constData());
            QMutexLocker locker(&sentLock);
            for (qsizetype i = 0; i < pcm.size() / 2; ++i) {
                if (std::abs(int(samples[i])) > loud) {
                    const std::int64_t at = firstUs + std::int64_t(i) * 1000000 / rate;
                    if (at - lastLoud > 400000)
                        sent.push_back(at);
                    lastLoud = at;
                }
            }
        },
        Qt::DirectConnection);
    NetStream *main = RtmpServices::createNetStream(publisher.get(), publisher.get());
    main->setBufferTime(0);
    media::StreamPublisher::ensure(main)->setH264Settings(20);
    main->publish(publisherId);
    if (media::VideoEncoder::h264Available())
        media::StreamPublisher::of(main)->attachCamera(&camera);
    media::StreamPublisher::of(main)->attachMicrophone(&microphone);

    std::printf("microphone to the mix's output, beside capture to display, through "
                "meeting-service on loopback, %d s each:\n",
                measureSeconds);
    for (const double buffer : {1.0, 0.0}) {
        NetStream *stream = RtmpServices::createNetStream(player.get(), player.get());
        stream->setBufferTime(buffer);
        media::VideoSurface surface;
        surface.attachNetStream(stream);
        std::vector<double> pictures;
        bool measuring = false;
        QObject::connect(&surface, &media::VideoSurface::frameShown, &surface, [&] {
            if (!measuring)
                return;
            if (const auto stamp = media::TestPattern::read(surface.currentFrame())) {
                const std::int64_t now = media::MediaClock::nowUs() & 0xffffffffffffLL;
                pictures.push_back(double(now - stamp->captureUs) / 1000.0);
            }
        });
        MixOnsets mixed;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (measuring)
                mixed.poll();
        });
        poll.start(50);
        stream->play(publisherId);
        waitUntil([] { return false; }, int(buffer * 1000) + 3000);
        {
            QMutexLocker locker(&sentLock);
            sent.clear();
        }
        const std::int64_t startUs = media::MediaClock::nowUs();
        measuring = true;
        waitUntil([] { return false; }, measureSeconds * 1000);
        // The last beeps still on their way.
        waitUntil([] { return false; }, int(buffer * 1000) + 500);
        mixed.poll();
        measuring = false;
        std::vector<std::int64_t> beepsSent;
        {
            QMutexLocker locker(&sentLock);
            for (std::int64_t s : sent) {
                if (s >= startUs && s < startUs + measureSeconds * 1000000LL)
                    beepsSent.push_back(s);
            }
        }
        char label[64];
        std::snprintf(label, sizeof label, "sound, play buffer %.0f s", buffer);
        report(label, pair(beepsSent, mixed.onsets));
        std::snprintf(label, sizeof label, "picture (H.264), play buffer %.0f s", buffer);
        report(label, pictures);
        stream->close();
        delete stream;
    }
    media::StreamPublisher::of(main)->attachCamera(nullptr);
    media::StreamPublisher::of(main)->attachMicrophone(nullptr);
    main->close();

    // What the mix adds: 20 ms blocks written at their time, as a decoder hands them over, a
    // beep every half second, to the beep's start at the mix's output.
    {
        std::shared_ptr<media::MixInput> input =
            media::MeetingSound::instance().join(QStringLiteral("probe"), {});
        constexpr int block = media::AudioMixer::sampleRate / 50;
        std::vector<std::int16_t> quiet(static_cast<std::size_t>(block), 0);
        std::vector<std::int16_t> beep(static_cast<std::size_t>(block));
        for (int i = 0; i < block; ++i)
            beep[std::size_t(i)] = std::int16_t(
                12000 * std::sin(2 * 3.14159265 * 1000.0 * i / media::AudioMixer::sampleRate));
        std::vector<std::int64_t> written;
        MixOnsets mixed;
        QTimer feed;
        feed.setTimerType(Qt::PreciseTimer);
        int n = 0;
        QObject::connect(&feed, &QTimer::timeout, [&] {
            const bool loudBlock = n % 25 == 5;
            if (loudBlock)
                written.push_back(media::MediaClock::nowUs());
            input->write((loudBlock ? beep : quiet).data(), block);
            ++n;
            mixed.poll();
        });
        feed.start(20);
        waitUntil([&] { return n >= 50 * measureSeconds; }, measureSeconds * 2000);
        waitUntil([] { return false; }, 200);
        mixed.poll();
        feed.stop();
        media::MeetingSound::instance().leave(input);
        std::printf("the mix itself, from a decoder's write to the mix's output:\n");
        report("mix", pair(written, mixed.onsets));
    }
    player->close();
    publisher->close();
    waitUntil([] { return false; }, 200);
    service.stop();
    return 0;
}
