// Time from a "playing" record's arrival on a guest to the player's first report that it
// plays, with the player page already loaded (warm) and with the page still to load (cold),
// and how far the guest then stands from the presenter's position (positive: ahead). The
// presenter's position comes through a recording shared object answered at once, so the
// figures are the player's and the page's, not the network's.
//
//     bench_online_video [rounds]      (default 5; needs CONFERENCE_BINARY_DIR or ./server)
#include "MeetingServiceProcess.h"

#include "Views/components/PresentVideoComp.h"
#include "model/vocs/UtilityClass.h"
#include "platform/EmbeddedPlayer.h"
#include "platform/Settings.h"
#include "platform/WebViewStartup.h"
#include "platform/rtmp/RecordingNetConnection.h"
#include "platform/rtmp/RecordingRtmpFactory.h"
#include "platform/rtmp/RecordingSharedObject.h"
#include "platform/rtmp/RtmpServices.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using rtmp::amf::Value;

namespace {

// Seconds into the clip. It has to lie well inside the generated 100 s clip, so that there is
// something left to play while the guest catches up.
constexpr double PRESENTER_POSITION = 30;

// Polls done while running the event loop, since the page, the player and the window all need
// events handled to get on. The condition is tested before the clock, so one that came true in the
// last pass still counts after the limit.
bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        // Returns as soon as no events are pending and after 5 ms at the latest, so a change of
        // state is seen within milliseconds and hardly adds to the measured time.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

struct Sample
{
    double ms = 0;
    double offset = 0;
};

// Takes the samples by value because it sorts them. Rounds that timed out left no sample, so the
// printed count can be lower than the number asked for.
void print(const char *what, std::vector<Sample> samples)
{
    if (samples.empty()) {
        std::printf("%-34s no sample\n", what);
        return;
    }
    std::sort(samples.begin(), samples.end(),
              [](const Sample &a, const Sample &b) { return a.ms < b.ms; });
    // With 5 samples this is index 2, the middle one; with 4 it is also index 2, the slower of the
    // two middle ones. The offset printed beside it belongs to that same round and is not a median
    // of the offsets.
    const Sample &median = samples[samples.size() / 2];
    double worstOffset = 0;
    for (const Sample &s : samples)
        worstOffset = std::max(worstOffset, std::abs(s.offset));
    std::printf("%-34s median %7.0f ms, worst %7.0f ms; offset at start %+.2f s (worst %.2f s), "
                "%zu rounds\n",
                what, median.ms, samples.back().ms, median.offset, worstOffset, samples.size());
}

} // namespace

int main(int argc, char **argv)
{
    // Stays ahead of the application object, because Qt's web view set-up has to be done before
    // QGuiApplication is constructed.
    WebViewStartup::initialize();
    QGuiApplication app(argc, argv);
    // Rounds of each kind. Text that is not a number gives 0 from atoi and is raised to 1.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    if (qEnvironmentVariableIsEmpty("CONFERENCE_BINARY_DIR"))
        qputenv("CONFERENCE_BINARY_DIR", QCoreApplication::applicationDirPath().toUtf8() + "/..");

    QTemporaryDir data;
    MeetingServiceProcess service;
    if (!service.start(data.filePath(QStringLiteral("service")), {QStringLiteral("--seed-demo")})) {
        std::fprintf(stderr, "%s\n", qPrintable(service.errorText));
        return 1;
    }
    // The seeded clips are shorter than the presenter's position.
    QProcess ffmpeg;
    // The clip goes straight into the service's video folder, and its base name, benchClip100, is
    // the id in the link each round sends. The realtime options trade quality for a short encoding
    // time.
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-y", "-f", "lavfi", "-i",
                  "testsrc=size=320x240:rate=25:duration=100", "-c:v", "libvpx", "-b:v", "200k",
                  "-deadline", "realtime", "-cpu-used", "8",
                  data.filePath(QStringLiteral("service/videos/benchClip100.webm"))});
    // Also false when ffmpeg could not be started at all, so a missing program ends the run here.
    if (!ffmpeg.waitForFinished(300000) || ffmpeg.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg could not make the clip\n");
        return 1;
    }
    const QString ini = data.filePath(QStringLiteral("client.ini"));
    QFile file(ini);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(QStringLiteral("[service]\nplayerUrl=%1\n")
                   .arg(service.url(QStringLiteral("apiplayer")).toString())
                   .toUtf8());
    file.close();
    Settings::instance().loadFrom(ini);

    // Must exist before createNetConnection is called: the static_cast below holds only if the
    // connection made is a recording one.
    RecordingRtmpFactory rtmpDoubles;
    auto *connection =
        static_cast<RecordingNetConnection *>(RtmpServices::createNetConnection(&app));
    connection->connect(QStringLiteral("rtmp://127.0.0.1/conference"));
    // The test double is told of its success by hand; no server answers at that address.
    connection->succeed(QStringLiteral("guest"));
    UtilityClass *state = UtilityClass::getInstance();
    state->setIsHost(false);
    state->setNetConnection(connection);
    KeyValueRecord login;
    login.insert(QStringLiteral("conference_id"), QStringLiteral("1"));
    state->setLoginConfiguration(login);

    std::vector<Sample> warm, cold;
    for (int round = 0; round < rounds * 2; ++round) {
        // Even passes are cold and odd ones warm, so the default of 5 gives 10 passes, and a slow
        // spell of the machine falls on both kinds alike.
        const bool isCold = round % 2 == 0;
        QQuickView window;
        window.resize(480, 320);
        auto *area = new QQuickItem(window.contentItem());
        area->setSize(QSizeF(480, 320));
        QQmlEngine::setContextForObject(area, window.rootContext());
        window.show();
        // Declared after the window so that it is destroyed first, while the area it uses as
        // player host still exists.
        PresentVideoComp pod;
        pod.setPlayerHost(area);
        // A warm round gives the pod its size and waits for the player before the clock starts,
        // which keeps the page load out of the figure.
        if (!isCold) {
            pod.setPlayerAreaSize(480, 320);
            if (!waitFor([&] { return pod.playerReady(); }, 60000))
                continue;
        }
        QElapsedTimer clock;
        clock.start();
        pod.setYouTubePlayerStatusForGuest(Value::object(
            {{"status", "playing"}, {"streamName", "https://youtu.be/benchClip100"}}));
        // A cold round gives the size only now, with the clock running and the record already in,
        // so the page load is counted.
        if (isCold)
            pod.setPlayerAreaSize(480, 320);
        const QString timerName = QStringLiteral("youTubeTimerSO-1");
        // The position can be handed over only once the pod has made and connected this shared
        // object. If that takes over 60 s the round is dropped without a sample.
        if (!waitFor(
                [&] {
                    RecordingSharedObject *timer = rtmpDoubles.sharedObject(timerName);
                    return timer && timer->isConnected();
                },
                60000))
            continue;
        rtmpDoubles.sharedObject(timerName)->serverSync(
            Value::object({{"playbackTime", PRESENTER_POSITION}}));
        if (!waitFor([&] { return pod.playerVisible(); }, 30000))
            continue;
        // Milliseconds with their fraction, taken before the player is asked for its position.
        const double elapsed = clock.nsecsElapsed() / 1e6;
        // Where the presenter stands now, had the record left at the moment it arrived.
        const double presenter = PRESENTER_POSITION + elapsed / 1000.0;
        // If 800 ms went by, the presenter is at 30.8 s; a player at 30.5 s then gives an offset
        // of -0.3, behind the presenter.
        const Sample sample{elapsed, pod.embeddedPlayer()->getCurrentTime() - presenter};
        (isCold ? cold : warm).push_back(sample);
    }
    std::printf("A 100 s clip, the presenter at %.0f s when the record arrives.\n",
                PRESENTER_POSITION);
    print("record -> playing, player loaded", warm);
    print("record -> playing, cold player", cold);
    // The shared state is not owned here, so it lets go of the connection before main's objects
    // are destroyed.
    state->setNetConnection(nullptr);
    return 0;
}
