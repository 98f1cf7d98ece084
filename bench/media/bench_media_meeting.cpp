// One client in a live meeting of the local meeting service: its threads, CPU and resident
// memory while it plays every camera of the meeting, as a user's device would.
//
//   bench_media_meeting [--attendees=16] [--publishers=16] [--seconds=20] [--warmup=8]
//                       [--hidden=0] [--scene]
//
// The meeting holds `attendees` people: the measured client (a host who publishes its synthetic
// camera and microphone) and attendees-1 engine peers. Of those, publishers-1 publish a 320x240
// H.264 camera at 18 fps with Nellymoser sound; the others have switched camera and microphone
// off again ("null null" in the cam/mic object), as people do in a large meeting. The client
// core runs in a child process (this program with --client): it signs in through the web pages,
// and its meeting screen play every stream and show each camera as a tile in the live-video pod
// (the first `hidden` ones scrolled out of view). With --scene the screen is drawn by its QML in
// a 1280x800 window (run under xvfb-run); without it the screen runs undrawn, as in the headless
// client. The figures are read from /proc; nothing is asserted.
//
// With --scene the measurement ends with the scene in motion as a user moves it: the tablet
// turned between landscape and portrait six times (the live-video grid reflows), then the
// window at phone size with the chat sheet slid up and down six times; the times between the
// frames drawn in the half second after each move give the frame time (p50, p99).

#include "BenchMeeting.h"
#include "MeetingServiceProcess.h"

#include "../service/PeerGroup.h"
#include "../service/ProcessCpu.h"
#include "../service/RtmpPeer.h"

#include "ApplicationFacade.h"
#include "Conference.h"
#include "Views/components/AfterHostLoginView.h"
#include "Views/components/LoginSelectionView.h"
#include "Views/components/TivoraLoginView.h"
#include "media/AudioEncoder.h"
#include "media/StreamPlayer.h"
#include "media/TestPattern.h"
#include "media/VideoEncoder.h"
#include "media/VideoSurface.h"
#include "model/vocs/NoticeBoard.h"
#include "model/vocs/StreamRecord.h"
#include "model/vocs/UtilityClass.h"
#include "mvc/Mediator.h"
#include "mvc/Notification.h"
#include "platform/ScreenNavigator.h"
#include "platform/rtmp/NetStream.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using rtmp::amf::Value;

namespace {

// ---------------------------------------------------------------------------------------------
// The client

// What the meeting screen shows of the cameras: its own tiles, in the pod shown (the live-video
// pod, so that every camera has room), the first `hidden` of them scrolled out of view as a
// finger would leave them.
QJsonObject screenReport(int hidden)
{
    // The id goes in first, so a report made before the meeting screen exists still carries it.
    // The parent waits for a non-empty id before it starts the peers, and reads keys that are
    // absent as zero.
    QJsonObject report{{"clientId", UtilityClass::getInstance()->clientID()}};
    auto *meeting = qobject_cast<AfterHostLoginView *>(ScreenNavigator::instance()->activeView());
    if (!meeting)
        return report;
    // The report runs on every tick, so the button is pressed only while the pod is not visible.
    if (!meeting->videoConferencing()->visible())
        meeting->btn_videoConferencing_clickHandler();
    quint64 frames = 0;
    int shown = 0;
    int index = 0;
    int decoders = 0;
    const QList<QObject *> tiles = meeting->videoConferencing()->maincontent()->items();
    for (QObject *each : tiles) {
        auto *tile = qobject_cast<VideoTile *>(each);
        if (!tile)
            continue;
        // Only video tiles advance the index, so other items in the list do not use up the hidden
        // count. With hidden = 4, tiles 0 to 3 are out of view. It is repeated in each report
        // because tiles can appear later.
        if (index++ < hidden)
            tile->setInView(false);
        // A running total since each tile began, not a rate: runMeeting subtracts the value at the
        // start of the measurement from the one at its end.
        frames += tile->framesShown();
        shown += tile->framesShown() > 0 ? 1 : 0;
    }
    // Streams are counted separately from tiles, so that the output can tell how many of them hold
    // a decoder. An entry that is null or no NetStream adds no decoder.
    const UtilityClass::StreamMap streams = UtilityClass::getInstance()->streamsArray();
    for (auto it = streams.cbegin(); it != streams.cend(); ++it) {
        auto *stream = qobject_cast<NetStream *>(it.value().data());
        const media::StreamPlayer *player = stream ? media::StreamPlayer::of(stream) : nullptr;
        decoders += player && player->hasDecoder() ? 1 : 0;
    }
    report.insert("tiles", int(tiles.size()));
    report.insert("tilesShowing", shown);
    // JSON numbers are doubles here, which hold a count exactly up to 2^53.
    report.insert("frames", double(frames));
    report.insert("streams", int(streams.size()));
    report.insert("decoders", decoders);
    return report;
}

// Frame times while the scene moves: the gaps between the frames drawn after each move, the
// first measured from the move itself.
class MotionRun : public QObject
{
public:
    // The window may emit frameSwapped from its render thread. With this object as context the
    // handler runs in the object's own thread, so it shares recording, phase, last and gaps with
    // next() without a lock.
    MotionRun(QQuickWindow *window, QObject *parent) : QObject(parent), window(window)
    {
        clock.start();
        connect(window, &QQuickWindow::frameSwapped, this, [this] {
            if (!recording)
                return;
            const qint64 now = clock.nsecsElapsed();
            // For a move at 100 ms and frames at 118 and 135 ms, the gaps are 18 and 17 ms.
            gaps[phase].push_back(double(now - last) / 1e6);
            last = now;
        });
    }

    // Runs the whole motion, then calls done with the figures.
    void start(std::function<void(QJsonObject)> finished)
    {
        // Builds 25 steps: twelve rotations, one change to phone size and twelve sheet moves. At
        // 500 ms each, and 1500 ms for the change of size, the motion takes about 13.5 s, well
        // inside the 60 s the parent waits for its figures.
        done = std::move(finished);
        steps.clear();
        for (int i = 0; i < 6; ++i) {
            steps.push_back({QStringLiteral("rotate"), [this] { window->resize(800, 1280); }});
            steps.push_back({QStringLiteral("rotate"), [this] { window->resize(1280, 800); }});
        }
        // The phone size first, unmeasured, so that only the sheet moves after it.
        steps.push_back({QString(), [this] { window->resize(360, 640); }});
        for (int i = 0; i < 6; ++i) {
            // The meeting view is looked up when the step runs, not when the list is built, so a
            // step does nothing if another screen is active by then.
            steps.push_back({QStringLiteral("sheets"), [] {
                                 if (auto *meeting = activeMeeting())
                                     meeting->btn_chat_clickHandler();
                             }});
            steps.push_back({QStringLiteral("sheets"), [] {
                                 if (auto *meeting = activeMeeting())
                                     meeting->closeSheet();
                             }});
        }
        next();
    }

private:
    // One move and the name its gaps are filed under. An empty phase means the move is made but
    // not measured.
    struct Step
    {
        QString phase;
        std::function<void()> move;
    };

    static AfterHostLoginView *activeMeeting()
    {
        return qobject_cast<AfterHostLoginView *>(ScreenNavigator::instance()->activeView());
    }

    // Makes one move and schedules itself for the next, so the event loop stays free to draw
    // between moves. Once the list is used up it turns the gaps into figures and calls done
    // instead.
    void next()
    {
        // Recording stops before anything else, so frames drawn while a step is being changed are
        // not filed under the wrong phase.
        recording = false;
        if (index >= steps.size()) {
            QJsonObject figures;
            for (auto it = gaps.begin(); it != gaps.end(); ++it) {
                std::vector<double> sorted = it->second;
                std::sort(sorted.begin(), sorted.end());
                // Picks the element at q times the size, cut off and held to the last index. With
                // 30 gaps, p50 is element 15 and p99 is element 29 (29.7 cut off).
                const auto at = [&sorted](double q) {
                    return sorted.empty() ? 0.0
                                          : sorted[std::min(sorted.size() - 1,
                                                            size_t(q * double(sorted.size())))];
                };
                figures.insert(it->first, QJsonObject{{"p50", at(0.5)},
                                                      {"p99", at(0.99)},
                                                      {"frames", int(sorted.size())}});
            }
            done(QJsonObject{{"motion", figures}});
            return;
        }
        const Step step = steps[index++];
        // Phase, start time and recording are set before the move, so that the time the move
        // itself takes is part of the first gap.
        phase = step.phase;
        last = clock.nsecsElapsed();
        recording = !phase.isEmpty();
        step.move();
        // The timer is bound to this object, so it does not fire after the object is gone. The
        // unmeasured step gets 1500 ms, which lets the new layout settle before the sheets move.
        QTimer::singleShot(phase.isEmpty() ? 1500 : 500, this, [this] { next(); });
    }

    QQuickWindow *window;
    QElapsedTimer clock;
    std::vector<Step> steps;
    size_t index = 0;
    QString phase;
    bool recording = false;
    // Time of the move or of the last recorded frame, in nanoseconds of clock.
    qint64 last = 0;
    // An entry is created by the first frame of its phase. A phase in which no frame was drawn is
    // therefore absent from the figures, and the parent prints zeros for it.
    std::map<QString, std::vector<double>> gaps;
    std::function<void(QJsonObject)> done;
};

// One compact object per line is the protocol between child and parent, which reads by lines. The
// flush is needed because standard output is a pipe here, and lines would otherwise sit in its
// buffer.
void printLine(const QJsonObject &object)
{
    std::printf("%s\n", QJsonDocument(object).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
}

// Brings up the optional window, signs in by driving the login views as a user would, then reports
// twice a second until the parent kills it. Returns 2 when the QML does not load or an expected
// login view is not the active one.
int runClient(int argc, char *argv[], const QString &user, const QString &password, int hidden,
              bool scene)
{
    // The platform is chosen when the application object is built, so this comes first. A platform
    // already set in the environment is kept, which lets the scene use a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // With the scene, the application's own window draws the meeting screen as on a device.
    std::unique_ptr<Conference> conference;
    // Declared after conference, so the engine and its QML objects are destroyed before it.
    std::unique_ptr<QQmlApplicationEngine> engine;
    quint64 swaps = 0;
    if (scene) {
        conference = std::make_unique<Conference>();
        LoginSelectionView::registerScreens();
        conference->initialize();
        // The types have to be registered before the engine loads the QML that uses them.
        Conference::registerQmlTypes();
        engine = std::make_unique<QQmlApplicationEngine>();
        engine->load(QUrl(QStringLiteral("qrc:/app/Conference.qml")));
        // load() returns nothing, so an empty list of root objects is the sign that it failed.
        if (engine->rootObjects().isEmpty())
            return 2;
        if (auto *window = qobject_cast<QQuickWindow *>(engine->rootObjects().first())) {
            window->resize(1280, 800);
            QObject::connect(window, &QQuickWindow::frameSwapped, &app, [&swaps] { ++swaps; });
        }
        conference->applicationComplete();
    }
    // "motion" on standard input: the scene in motion, its frame times on one line.
    MotionRun *motion = nullptr;
    if (scene && !engine->rootObjects().isEmpty()) {
        if (auto *window = qobject_cast<QQuickWindow *>(engine->rootObjects().first()))
            motion = new MotionRun(window, &app);
    }
    QSocketNotifier commands(0, QSocketNotifier::Read);
    QObject::connect(&commands, &QSocketNotifier::activated, &app, [&commands, motion] {
        char line[64] = {};
        if (!std::fgets(line, sizeof line, stdin)) {
            // At end of input the descriptor stays readable, so the notifier would fire without
            // end if it were left enabled.
            commands.setEnabled(false);
            return;
        }
        // Compares only the start of the line, because fgets keeps the newline. Without a scene
        // motion is null and the command is ignored.
        if (motion && std::string(line).rfind("motion", 0) == 0)
            motion->start([](const QJsonObject &figures) { printLine(figures); });
    });

    ScreenNavigator *navigator = ScreenNavigator::instance();
    navigator->resetTo([]() -> QObject * { return new LoginSelectionView; });
    auto *selection = qobject_cast<LoginSelectionView *>(navigator->activeView());
    if (!selection)
        return 2;
    selection->hostLogin_clickHandler();
    // The login view must already be active when the click handler returns; the cast checks that
    // before its fields are filled in.
    auto *login = qobject_cast<TivoraLoginView *>(navigator->activeView());
    if (!login)
        return 2;
    login->setUserNameText(user);
    login->setPasswordText(password);
    login->btnTryLogin_clickHandler();

    bool publishing = false;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &app, [&] {
        UtilityClass *state = UtilityClass::getInstance();
        // The client id is empty until the client has joined. The flag makes this happen once,
        // although the timer keeps running.
        if (!publishing && !state->clientID().isEmpty()) {
            // Camera and microphone on, as the bottom bar's buttons do.
            publishing = true;
            state->setPublishVideo(true);
            ApplicationFacade::getInstance().sendNotification(ApplicationFacade::START_WEBCAM,
                                                              QStringLiteral("1"));
            state->setPublishAudio(true);
            ApplicationFacade::getInstance().sendNotification(ApplicationFacade::START_AUDIO);
        }
        QJsonObject report = screenReport(hidden);
        // The swap count belongs to the window and not to the meeting view, so it is added here.
        // It stays 0 without a scene.
        report.insert("swaps", double(swaps));
        printLine(report);
    });
    tick.start(500);
    return app.exec();
}

// ---------------------------------------------------------------------------------------------
// The meeting

struct Options
{
    // The publishers include the measured client, so 16 means 15 publishing peers. runMeeting sets
    // every field and uses these same defaults as its fallbacks; keep the two in step.
    int attendees = 16;
    int publishers = 16;
    int seconds = 20;
    int warmup = 8;
    int hidden = 0;
    bool scene = false;
};

// One encoded loop shared by all publishing peers. The tags are in order of time, and lengthMs is
// what each further pass adds to their timestamps. An empty loop means that no video encoder
// opened.
struct Media
{
    struct Tag
    {
        bool video;
        uint32_t timestampMs;
        QByteArray body;
    };
    std::vector<Tag> loop;
    uint32_t lengthMs = 0;
};

// Four seconds of a moving camera picture with sound, sent in a loop with rising timestamps.
Media encodeMedia()
{
    // Falls back to Sorenson when H.264 is not available. If the sound encoder does not open, the
    // loop holds video only.
    Media media;
    media::VideoEncoderSettings settings;
    settings.codec = media::VideoEncoder::h264Available()
                         ? media::VideoEncoderSettings::Codec::H264
                         : media::VideoEncoderSettings::Codec::Sorenson;
    settings.width = 320;
    settings.height = 240;
    settings.frameRate = 18;
    settings.h264Level = 20;
    media::VideoEncoder video;
    if (!video.open(settings))
        return media;
    // 72 pictures at 18 fps fill 4 s. The last one is at 71 * 1000 / 18 = 3944 ms, so the first of
    // the next pass, at 4000 ms, follows at the usual distance.
    const int frames = 72;
    for (int i = 0; i < frames; ++i) {
        const uint32_t t = uint32_t(i * 1000 / 18);
        for (auto &tag : video.encode(media::TestPattern::render(320, 240, uint32_t(i), t), t))
            media.loop.push_back({true, tag.timestampMs, tag.body});
    }
    media::AudioEncoder audio;
    if (audio.open(16000)) {
        // Four seconds of 16-bit samples at 16000 a second, 128000 bytes.
        QByteArray pcm(16000 * 4 * 2, '\0');
        auto *samples = reinterpret_cast<qint16 *>(pcm.data());
        // A 440 Hz tone makes 1760 whole cycles in 4 s, so the waveform joins up where the loop
        // repeats.
        for (int i = 0; i < 16000 * 4; ++i)
            samples[i] = qint16(8000 * std::sin(2 * M_PI * 440 * i / 16000.0));
        for (auto &tag : audio.encode(pcm, 16000, 0))
            media.loop.push_back({false, uint32_t(tag.timestampMs), tag.body});
    }
    // Video and sound were appended one after the other and have to be interleaved by time. The
    // sort is stable so that tags with equal times keep their order, which leaves the encoder's
    // own sequence intact.
    std::stable_sort(
        media.loop.begin(), media.loop.end(),
        [](const Media::Tag &a, const Media::Tag &b) { return a.timestampMs < b.timestampMs; });
    media.lengthMs = 4000;
    return media;
}

// State of one peer, used on the worker thread alone. next and loops together give the position in
// the endless stream, and start is the moment its time 0 stands for.
struct Peer
{
    RtmpPeer *rtmp = nullptr;
    bool publishes = false;
    bool announced = false;
    uint32_t streamId = 0;
    bool live = false;
    std::chrono::steady_clock::time_point start;
    size_t next = 0;
    uint32_t loops = 0;
};

// The peers, on their own thread: connect, announce the cam/mic state, publish in real time.
class Meeting
{
public:
    // The media is encoded here, on the caller's thread, before the worker exists. After that it
    // is only read, so it needs no lock.
    Meeting(int port, std::string conferenceId, std::string guestUserId, const Options &options)
        : port(port), conferenceId(std::move(conferenceId)), guestUserId(std::move(guestUserId)),
          options(options), media(encodeMedia())
    {}

    void start()
    {
        worker = std::thread([this] { run(); });
    }
    // Has to be called once start() has run, because destroying a std::thread that is still
    // joinable ends the program. The worker sees the flag after its current round, then closes the
    // peers before the join returns.
    void stop()
    {
        stopping = true;
        if (worker.joinable())
            worker.join();
    }
    // These counters only go up: they tell how many peers have gone live or joined so far, not how
    // many still are.
    int publishing() const { return live.load(); }
    int connected() const { return joined.load(); }
    bool hasMedia() const { return !media.loop.empty(); }

private:
    void run()
    {
        PeerGroup group;
        // Sized once and never resized, because the event handlers below keep references to its
        // elements. With one attendee there are no peers at all.
        std::vector<Peer> peers(size_t(std::max(0, options.attendees - 1)));
        for (size_t i = 0; i < peers.size(); ++i) {
            Peer &peer = peers[i];
            // The measured client is one of the publishers, so with 4 publishers peers 0, 1 and 2
            // publish.
            peer.publishes = int(i) < options.publishers - 1;
            // The group owns the RtmpPeer; the pointer kept here is valid as long as the group,
            // which is destroyed after the peers vector.
            peer.rtmp = &group.add(std::make_unique<RtmpPeer>("peer " + std::to_string(i)));
            peer.rtmp->onEvent = [&peer, this](RtmpPeer &rtmp, rtmp::SessionEvent &event,
                                               RtmpPeer::Clock::time_point) {
                // Publishing takes two answers from the server: the created stream brings the id
                // to publish on, and Publish.Start makes the peer live. If creation fails, the
                // peer stays in the meeting but sends nothing.
                if (auto *created = std::get_if<rtmp::StreamCreated>(&event);
                    created && created->success) {
                    peer.streamId = created->streamId;
                    rtmp.session.publish(peer.streamId, rtmp.clientId);
                } else if (auto *status = std::get_if<rtmp::StatusReceived>(&event)) {
                    // The peer's clock starts only now, so its first tag goes out at time 0 and
                    // the wait for the server does not cause a burst. The check on live keeps a
                    // repeated status from restarting the clock or counting the peer twice.
                    if (status->code() == "NetStream.Publish.Start" && !peer.live) {
                        peer.live = true;
                        peer.start = std::chrono::steady_clock::now();
                        ++live;
                    }
                }
            };
            const std::string name = "Attendee " + std::to_string(i + 1);
            peer.rtmp->start(port, "conference",
                             {Value(name), Value(conferenceId), Value("false"), Value(guestUserId),
                              Value(conferenceId)});
        }
        while (!stopping) {
            group.pollOnce(5);
            const auto now = std::chrono::steady_clock::now();
            for (Peer &peer : peers) {
                // Peers that are still connecting or have gone down are passed over, so one failed
                // peer does not hold up the others.
                if (!peer.rtmp->connected || peer.rtmp->isDown())
                    continue;
                // Done once per peer, in the first round after it connects. The cam/mic state is
                // announced before the stream is requested.
                if (!peer.announced) {
                    peer.announced = true;
                    ++joined;
                    Value cammic = Value::object(
                        {{"cammic_" + peer.rtmp->clientId,
                          Value(peer.publishes ? "microphone camera" : "null null")}});
                    peer.rtmp->session.call("changeCammicSharedObject", {cammic});
                    if (peer.publishes)
                        peer.rtmp->session.createStream();
                }
                if (!peer.live || media.loop.empty())
                    continue;
                const auto elapsed =
                    uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(now - peer.start)
                                 .count());
                // Sends everything that is due, so a late round catches up instead of slowing the
                // stream down. In the second pass at 4100 ms elapsed, the picture at 55 ms becomes
                // 4055 and is sent, while the one at 111 ms becomes 4111 and waits.
                while (true) {
                    const Media::Tag &tag = media.loop[peer.next];
                    const uint32_t t = tag.timestampMs + peer.loops * media.lengthMs;
                    if (t > elapsed)
                        break;
                    const std::span<const uint8_t> body(
                        reinterpret_cast<const uint8_t *>(tag.body.constData()),
                        size_t(tag.body.size()));
                    if (tag.video)
                        peer.rtmp->session.sendVideo(peer.streamId, t, body);
                    else
                        peer.rtmp->session.sendAudio(peer.streamId, t, body);
                    // At the end of the loop the position goes back to the start and loops rises,
                    // so timestamps keep growing across the seam.
                    if (++peer.next == media.loop.size()) {
                        peer.next = 0;
                        ++peer.loops;
                    }
                }
                // One flush after all due tags of this peer, not one per tag.
                peer.rtmp->flush();
            }
        }
        group.closeAll();
    }

    int port;
    std::string conferenceId;
    std::string guestUserId;
    Options options;
    Media media;
    std::thread worker;
    std::atomic<bool> stopping{false};
    std::atomic<int> live{0};
    std::atomic<int> joined{0};
};

// Reads the count from the Threads: line of the process's status file, whose label is 8 characters
// long. Returns -1 when the process is gone or the line is absent, which cannot raise the maximum
// kept by the caller.
int threadsOf(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    }
    return -1;
}

// The first match wins, and the name must be followed directly by the equals sign. Text that is no
// number gives 0, not the fallback, and the caller's limits then raise it where 0 is not allowed.
int optionValue(const QStringList &args, const QString &name, int fallback)
{
    for (const QString &arg : args) {
        if (arg.startsWith(QStringLiteral("--") + name + QLatin1Char('=')))
            return arg.section(QLatin1Char('='), 1).toInt();
    }
    return fallback;
}

int runMeeting(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    Options options;
    options.attendees = std::max(1, optionValue(args, QStringLiteral("attendees"), 16));
    // At least 1, since the client itself always publishes, and at most the attendees: 40
    // publishers among 16 attendees become 16. Attendees are limited first so that the upper bound
    // is never below the lower one.
    options.publishers =
        std::clamp(optionValue(args, QStringLiteral("publishers"), 16), 1, options.attendees);
    options.seconds = std::max(1, optionValue(args, QStringLiteral("seconds"), 20));
    options.warmup = std::max(1, optionValue(args, QStringLiteral("warmup"), 8));
    options.hidden = std::max(0, optionValue(args, QStringLiteral("hidden"), 0));
    // The meeting screen drawn in a window (needs an X display: run under xvfb-run).
    options.scene = args.contains(QStringLiteral("--scene"));

    QTemporaryDir dir;
    BenchMeeting bench("bench_media_meeting");
    if (!bench.start(dir.path(), QStringLiteral("Media benchmark"),
                     QStringLiteral("[media]\nsyntheticCamera=true\nsyntheticMicrophone=true\n")))
        return 1;
    MeetingServiceProcess &service = bench.service;
    const QString conferenceId = bench.conferenceId;
    const std::string guestUserId = bench.guestUserId;

    QProcess client;
    // Without the scene the last argument is an empty string, which matches no option in the
    // client.
    if (!bench.startClient(client, options.scene,
                           {QStringLiteral("--hidden=%1").arg(options.hidden),
                            options.scene ? QStringLiteral("--scene") : QString()}))
        return 1;
    // Only the newest report is kept. Every wait below goes through readClient, which both passes
    // the time and keeps the client's output pipe drained.
    QJsonObject last;
    const auto readClient = [&](int waitMs) {
        BenchMeeting::readLines(client, waitMs, [&last](const QJsonObject &line) { last = line; });
    };
    QElapsedTimer clock;
    clock.start();
    // The client joins before the peers are started, so it sees all of them arrive.
    while (last.value(QStringLiteral("clientId")).toString().isEmpty() && clock.elapsed() < 60000)
        readClient(500);
    if (last.value(QStringLiteral("clientId")).toString().isEmpty()) {
        std::fprintf(stderr, "bench_media_meeting: the client did not join\n");
        client.kill();
        return 1;
    }

    Meeting meeting(service.rtmpPort, conferenceId.toStdString(), guestUserId, options);
    if (!meeting.hasMedia()) {
        std::fprintf(stderr, "bench_media_meeting: no encoder\n");
        client.kill();
        return 1;
    }
    meeting.start();
    const int peerPublishers = options.publishers - 1;
    clock.restart();
    // Waits until the peers are in and publishing and the displayed tiles have a picture: with 16
    // publishers and 4 hidden that is 12 tiles. After 120 s the run goes on with whatever has been
    // reached.
    while ((meeting.publishing() < peerPublishers || meeting.connected() < options.attendees - 1 ||
            last.value(QStringLiteral("tilesShowing")).toInt() <
                options.publishers - options.hidden) &&
           clock.elapsed() < 120000)
        readClient(500);
    const int joinedMs = int(clock.elapsed());
    clock.restart();
    while (clock.elapsed() < options.warmup * 1000)
        readClient(500);

    const qint64 pid = client.processId();
    // Processor time is cumulative, so the figure is the difference between this reading and the
    // one after the loop. If either reading fails, the line with threads, CPU and memory is left
    // out.
    const auto before = ProcessCpu::read(pid);
    // Frame and swap counts come from the client's latest report, which it sends every half
    // second, and not from this very moment.
    const double framesBefore = last.value(QStringLiteral("frames")).toDouble();
    const double swapsBefore = last.value(QStringLiteral("swaps")).toDouble();
    int maxThreads = threadsOf(pid);
    long maxRss = before ? before->residentKiB : 0;
    clock.restart();
    // Threads and resident memory are sampled about twice a second, so a shorter peak between two
    // samples is not seen.
    while (clock.elapsed() < options.seconds * 1000) {
        readClient(500);
        maxThreads = std::max(maxThreads, threadsOf(pid));
        if (const auto now = ProcessCpu::read(pid))
            maxRss = std::max(maxRss, now->residentKiB);
    }
    const double wall = double(clock.elapsed()) / 1000.0;
    const auto after = ProcessCpu::read(pid);
    const double frames = last.value(QStringLiteral("frames")).toDouble() - framesBefore;
    const int tiles = last.value(QStringLiteral("tiles")).toInt();
    // Kept at 1 or more because it is a divisor below.
    const int shownTiles = std::max(1, tiles - options.hidden);

    std::printf("== One client in a meeting of %d attendees, %d publishing (the client among "
                "them), %d tiles not displayed\n",
                options.attendees, options.publishers, options.hidden);
    std::printf("   everyone in and every displayed tile moving after %.1f s; measured over "
                "%.1f s after %d s\n",
                joinedMs / 1000.0, wall, options.warmup);
    std::printf("   play streams %d, with a decoder %d, tiles %d, showing %d\n",
                last.value(QStringLiteral("streams")).toInt(),
                last.value(QStringLiteral("decoders")).toInt(), tiles,
                last.value(QStringLiteral("tilesShowing")).toInt());
    // 5 s of processor time over 20 s is 25 % of one core; a client that keeps several cores busy
    // goes above 100 %.
    if (before && after) {
        std::printf("   threads %d (most seen), CPU %.1f %% of one core, resident %.1f MiB "
                    "(most %.1f MiB)\n",
                    maxThreads, 100.0 * (after->totalSeconds() - before->totalSeconds()) / wall,
                    after->residentKiB / 1024.0, maxRss / 1024.0);
    }
    // For example, 5760 pictures in 20 s on 16 tiles give 18.0, the full rate of the cameras.
    std::printf("   pictures shown per displayed tile per second: %.1f\n",
                frames / wall / shownTiles);
    if (options.scene) {
        std::printf("   window frames drawn per second: %.1f\n",
                    (last.value(QStringLiteral("swaps")).toDouble() - swapsBefore) / wall);
        // Sent only after the last reading, so that the motion does not count towards the CPU and
        // frame figures above.
        client.write("motion\n");
        QJsonObject motion;
        clock.restart();
        while (motion.isEmpty() && clock.elapsed() < 60000) {
            client.waitForReadyRead(500);
            while (client.canReadLine()) {
                // The regular reports keep coming during the motion, so each line is checked for
                // the motion key. If none arrives within 60 s, the object stays empty and the
                // figures print as zeros.
                const QJsonObject line = QJsonDocument::fromJson(client.readLine()).object();
                if (line.contains(QStringLiteral("motion")))
                    motion = line.value(QStringLiteral("motion")).toObject();
            }
        }
        // These names have to match the phases that MotionRun::start gives its steps.
        for (const char *phase : {"rotate", "sheets"}) {
            const QJsonObject figures = motion.value(QLatin1String(phase)).toObject();
            std::printf("   frame time while %s: p50 %.1f ms, p99 %.1f ms (%d frames)\n",
                        std::string(phase) == "rotate" ? "the grid reflows on rotation"
                                                       : "the chat sheet slides",
                        figures.value(QStringLiteral("p50")).toDouble(),
                        figures.value(QStringLiteral("p99")).toDouble(),
                        figures.value(QStringLiteral("frames")).toInt());
        }
    }

    // The peers are stopped and their thread joined while the service still runs. The client has
    // no exit of its own, so it is killed, and the service goes last.
    meeting.stop();
    client.kill();
    client.waitForFinished(5000);
    service.stop();
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // Decided before any application object exists, because the client needs a QGuiApplication and
    // the parent a QCoreApplication. User name and password are positional, so options are read
    // from the fourth argument on.
    if (argc >= 4 && std::string(argv[1]) == "--client") {
        bool scene = false;
        int hidden = 0;
        for (int i = 4; i < argc; ++i) {
            const std::string arg = argv[i];
            if (arg == "--scene")
                scene = true;
            if (arg.rfind("--hidden=", 0) == 0)
                hidden = std::atoi(arg.c_str() + 9);
        }
        return runClient(argc, argv, QString::fromLocal8Bit(argv[2]),
                         QString::fromLocal8Bit(argv[3]), hidden, scene);
    }
    return runMeeting(argc, argv);
}
