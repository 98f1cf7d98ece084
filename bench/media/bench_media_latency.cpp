// Capture to display through the local meeting service on loopback: the synthetic camera's
// pictures carry their capture time in the stamp strip; a second connection plays the stream,
// and the time a picture reaches its video surface minus its capture time is its delay. For the
// main stream (H.264) and the companion (Sorenson), with a play buffer of 1 s (the client's) and
// of 0. Prints median and 95th percentile; asserts nothing.

#include "BenchLogin.h"
#include "MeetingServiceProcess.h"

#include "media/MediaClock.h"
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
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Length of each of the four measured runs. It also sets the picture count expected in each: 12 s
// at 18 fps is 216.
constexpr int measureSeconds = 12;

using benchlogin::Login;
using benchlogin::waitUntil;

// Takes the delays by value because it sorts its own copy. The empty case has to leave first:
// without a picture there is no element to index, and size() - 1 would wrap.
void report(const char *what, std::vector<double> delays, int expected)
{
    if (delays.empty()) {
        std::printf("  %-34s no pictures\n", what);
        return;
    }
    std::sort(delays.begin(), delays.end());
    const double median = delays[delays.size() / 2];
    // Both figures are elements of the sorted list, with no interpolation. With 216 delays the
    // median is element 108, and p95 is element 204 (215 * 0.95 = 204.25, cut off).
    const double p95 = delays[std::size_t(double(delays.size() - 1) * 0.95)];
    std::printf("  %-34s median %6.1f ms  p95 %6.1f ms  (%zu of ~%d pictures)\n", what, median, p95,
                delays.size(), expected);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    // Has to be set before the application object is built, since its constructor picks the
    // platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Needs the application object for applicationDirPath(), so it stands after it. A value
    // already in the environment wins over the parent of the program's directory.
    if (qEnvironmentVariableIsEmpty("CONFERENCE_BINARY_DIR"))
        qputenv("CONFERENCE_BINARY_DIR", QCoreApplication::applicationDirPath().toUtf8() + "/..");
    if (!media::VideoEncoder::h264Available()) {
        std::printf("no libx264 in this FFmpeg\n");
        return 0;
    }
    QTemporaryDir dir;
    MeetingServiceProcess service;
    // The user name, password and guest code seeded here are the ones the two signIn calls below
    // use; change them together.
    if (!service.start(dir.path(),
                       {QStringLiteral("--seed-demo"), QStringLiteral("--demo-host-user"),
                        QStringLiteral("latencyhost"), QStringLiteral("--demo-host-password"),
                        QStringLiteral("latency-pass-3"), QStringLiteral("--demo-guest-code"),
                        QStringLiteral("37593759")})) {
        std::printf("meeting-service does not start: %s\n", qPrintable(service.errorText));
        return 1;
    }
    const Login login = benchlogin::signIn(service, true, QStringLiteral("latencyhost"),
                                           QStringLiteral("latency-pass-3"));
    if (login.conferenceId.isEmpty()) {
        std::printf("host sign-in failed\n");
        return 1;
    }

    QString publisherId;
    QString playerId;
    auto publisher = benchlogin::connect(service, login, "Latency Publisher", &publisherId);
    const Login guest = benchlogin::signIn(service, false, QStringLiteral("Latency Player"),
                                           QStringLiteral("37593759"));
    auto player = benchlogin::connect(service, guest, "Latency Player", &playerId);
    if (!publisher || !player) {
        std::printf("RTMP connect failed\n");
        return 1;
    }

    // The user's own publishing: 320x240 (layout size 2) at 18 fps, with sound.
    media::SyntheticCamera camera;
    camera.setQuality(0, 90);
    camera.setMode(320, 240, 18);
    media::SyntheticMicrophone microphone;
    NetStream *main = RtmpServices::createNetStream(publisher.get(), publisher.get());
    NetStream *companion = RtmpServices::createNetStream(publisher.get(), publisher.get());
    main->setBufferTime(0);
    companion->setBufferTime(0);
    // Only the main stream gets H.264 settings. The companion keeps the defaults of its publisher,
    // and is the stream played in the runs labelled Sorenson.
    media::StreamPublisher::ensure(main)->setH264Settings(20);
    media::StreamPublisher::ensure(companion);
    main->publish(publisherId);
    companion->publish(publisherId + QStringLiteral("_H263"));
    // Both streams share one camera and one microphone, so the two codecs are measured on the same
    // source.
    for (NetStream *stream : {main, companion}) {
        media::StreamPublisher::of(stream)->attachCamera(&camera);
        media::StreamPublisher::of(stream)->attachMicrophone(&microphone);
    }

    std::printf("capture to display through meeting-service on loopback, 320x240 at 18 fps, %d s "
                "each:\n",
                measureSeconds);
    // Four runs, one per codec and buffer, each with a stream and surface of its own, so that no
    // buffered picture or delay carries over.
    for (const bool h264 : {true, false}) {
        for (const double buffer : {1.0, 0.0}) {
            NetStream *stream = RtmpServices::createNetStream(player.get(), player.get());
            stream->setBufferTime(buffer);
            media::VideoSurface surface;
            surface.attachNetStream(stream);
            std::vector<double> delays;
            bool measuring = false;
            // The handler refers to locals of this run. The surface is also its context object, so
            // the connection ends with it.
            QObject::connect(&surface, &media::VideoSurface::frameShown, &surface, [&] {
                if (!measuring)
                    return;
                // A picture whose stamp cannot be read adds no delay, so the count printed can be
                // lower than the number shown.
                if (const auto stamp = media::TestPattern::read(surface.currentFrame())) {
                    // Camera and surface live in this process, so both times come from one clock,
                    // here cut to its low 48 bits. A now of 5,040,000 against a captureUs of
                    // 5,000,000 gives 40.0 ms.
                    const std::int64_t now = media::MediaClock::nowUs() & 0xffffffffffffLL;
                    delays.push_back(double(now - stamp->captureUs) / 1000.0);
                }
            });
            stream->play(h264 ? publisherId : publisherId + QStringLiteral("_H263"));
            // The first key frame and a full buffer, then the steady state.
            waitUntil([&] { return surface.framesShown() > 0; }, 20000);
            // A condition that is never true makes this a plain wait: 2000 ms with the 1 s buffer,
            // 1000 ms without.
            waitUntil([] { return false; }, int(buffer * 1000) + 1000);
            measuring = true;
            waitUntil([] { return false; }, measureSeconds * 1000);
            measuring = false;
            char label[64];
            std::snprintf(label, sizeof label, "%s, buffer %.0f s",
                          h264 ? "H.264 main" : "Sorenson companion", buffer);
            report(label, delays, measureSeconds * 18);
            // The stream is removed before the next run, which then has the player's connection to
            // itself.
            stream->close();
            delete stream;
        }
    }
    // The camera and microphone are destroyed before the connection that owns these streams, so
    // they are detached while all of them still exist.
    for (NetStream *stream : {main, companion}) {
        media::StreamPublisher::of(stream)->attachCamera(nullptr);
        media::StreamPublisher::of(stream)->attachMicrophone(nullptr);
        stream->close();
    }
    publisher->close();
    player->close();
    waitUntil([] { return false; }, 200);
    service.stop();
    return 0;
}
