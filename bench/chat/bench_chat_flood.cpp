// One client in a meeting whose guests flood the chat: how late the client's event loop answers
// and how its resident memory moves while the lines pour in, as a user's device would feel it.
//
//   bench_chat_flood [--rate=200] [--seconds=60] [--senders=4] [--tick=10] [--idle=3] [--scene]
//
// The measured client (a host) signs in through the web pages and sits on its meeting screen;
// `senders` engine peers join as guests and together send `rate` chat messages a second to
// everyone for `seconds`, each through the same server call the client's chat pod makes. The
// client core runs in a child process (this program with --client). Inside it a timer asks to
// run every `tick` ms; how much later than that each turn comes is the event loop's lateness,
// what a finger on the screen would wait for. With --scene the screen is drawn by its QML in a
// 1280x800 window (run under xvfb-run). Memory is read from /proc; nothing is asserted.

#include "BenchMeeting.h"
#include "MeetingServiceProcess.h"

#include "../service/PeerGroup.h"
#include "../service/ProcessCpu.h"
#include "../service/RtmpPeer.h"

#include "BuildSettings.h"
#include "Conference.h"
#include "Views/components/AfterHostLoginView.h"
#include "Views/components/LoginSelectionView.h"
#include "Views/components/TivoraLoginView.h"
#include "model/vocs/UtilityClass.h"
#include "platform/ScreenNavigator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using rtmp::amf::Value;

namespace {

// The first argument that starts with --name= wins and the text after its '=' is read, so
// --rate=50 gives 50. Text that is no number becomes 0 through toInt(), not the fallback; the
// callers here raise the result to at least 1.
int optionValue(const QStringList &args, const QString &name, int fallback)
{
    for (const QString &arg : args) {
        if (arg.startsWith(QStringLiteral("--") + name + QLatin1Char('=')))
            return arg.section(QLatin1Char('='), 1).toInt();
    }
    return fallback;
}

void printLine(const QJsonObject &object)
{
    // Compact JSON has no line breaks of its own, so one object is one line, which is what
    // readClient in the parent splits on.
    std::printf("%s\n", QJsonDocument(object).toJson(QJsonDocument::Compact).constData());
    // In the child stdout is a pipe and so fully buffered; without the flush the reports would sit
    // in the buffer while the parent waits for them.
    std::fflush(stdout);
}

// ---------------------------------------------------------------------------------------------
// The client

int runClient(int argc, char *argv[])
{
    // Has to come before QGuiApplication, which picks its platform when constructed. The parent
    // sets the variable itself, so this default serves a client started by hand.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Positions follow the argument list built in runFlood: --client at 1, then user and password.
    const QString user = args.value(2);
    const QString password = args.value(3);
    const bool scene = args.contains(QStringLiteral("--scene"));
    const int tickMs = std::max(1, optionValue(args, QStringLiteral("tick"), 10));

    // Declared before the engine so that it is destroyed after it: the QML objects go first, then
    // the Conference they may still refer to.
    std::unique_ptr<Conference> conference;
    std::unique_ptr<QQmlApplicationEngine> engine;
    if (scene) {
        conference = std::make_unique<Conference>();
        LoginSelectionView::registerScreens();
        conference->initialize();
        Conference::registerQmlTypes();
        engine = std::make_unique<QQmlApplicationEngine>();
        engine->load(QUrl(QStringLiteral("qrc:/app/Conference.qml")));
        // load() returns nothing; a failed load shows as an empty list of root objects. The exit
        // ends the parent's wait, which watches the process state.
        if (engine->rootObjects().isEmpty())
            return 2;
        if (auto *window = qobject_cast<QQuickWindow *>(engine->rootObjects().first()))
            window->resize(1280, 800);
        conference->applicationComplete();
    }

    // With or without a window the client walks the same screens through the navigator. After each
    // step the active view is cast to the type expected next, and a null cast ends the client with
    // 2.
    ScreenNavigator *navigator = ScreenNavigator::instance();
    navigator->resetTo([]() -> QObject * { return new LoginSelectionView; });
    auto *selection = qobject_cast<LoginSelectionView *>(navigator->activeView());
    if (!selection)
        return 2;
    selection->hostLogin_clickHandler();
    auto *login = qobject_cast<TivoraLoginView *>(navigator->activeView());
    if (!login)
        return 2;
    login->setUserNameText(user);
    login->setPasswordText(password);
    // The outcome is not checked here: the report timer below notices when the active view has
    // become AfterHostLoginView, and the parent gives up if that takes too long.
    login->btnTryLogin_clickHandler();

    // The probe: a precise timer whose every turn should come tickMs after the one before.
    std::vector<qint64> lateUs;
    QElapsedTimer sinceTurn;
    QTimer probe;
    // Qt's default coarse timers may shift a turn by some percent of the interval, which would be
    // counted as lateness of the event loop.
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, &app, [&] {
        // The first turn has none before it and only starts the clock. With a tick of 10, a turn
        // 13.4 ms after the last gives 13400 - 10000 = 3400 µs; one that comes early counts as 0.
        if (sinceTurn.isValid())
            lateUs.push_back(std::max<qint64>(0, sinceTurn.nsecsElapsed() / 1000 - tickMs * 1000));
        // Restarted at every turn, so a single stall is counted once and not carried into the
        // turns that follow.
        sinceTurn.start();
    });
    probe.start(tickMs);

    qint64 received = 0;
    // A QPointer turns null when the model is destroyed, so a new model that happens to get the
    // same address is not mistaken for the one already connected.
    QPointer<ChatLines> watched;
    QTimer report;
    QObject::connect(&report, &QTimer::timeout, &app, [&] {
        auto *meeting = qobject_cast<AfterHostLoginView *>(navigator->activeView());
        ChatLines *chat = meeting ? meeting->chatComponent()->chatContainer() : nullptr;
        // Connects once per model. Without the comparison each report would add another connection
        // and every inserted row would be counted several times. Rows 5 to 7 inserted together
        // count as 3.
        if (chat && chat != watched) {
            watched = chat;
            QObject::connect(
                chat, &QAbstractItemModel::rowsInserted, &app,
                [&](const QModelIndex &, int first, int last) { received += last - first + 1; });
        }
        QJsonArray late;
        for (qint64 each : lateUs)
            late.append(double(each));
        // Each lateness value travels in one report only; the parent gathers them over the phase
        // it is measuring.
        lateUs.clear();
        // lines is -1 until a meeting with a chat is on the screen. The parent takes that,
        // together with an empty clientId, as not there yet.
        printLine({{"clientId", UtilityClass::getInstance()->clientID()},
                   {"received", double(received)},
                   {"lines", chat ? chat->rowCount() : -1},
                   {"late", late}});
    });
    report.start(250);
    return app.exec();
}

// ---------------------------------------------------------------------------------------------
// The flood

struct Options
{
    int rate = 200;
    int seconds = 60;
    int senders = 4;
    int tickMs = 10;
    // Seconds of quiet meeting measured before the flood, once the guests have joined.
    int idle = 3;
    bool scene = false;
};

// Words of an ordinary chat, a link now and then, so that the lines are of mixed length and the
// client's text formatting sees what it sees in a meeting.
std::string messageText(long n)
{
    // The text depends on n alone, so every run sends the same lines. The 15 in the index below
    // must stay the number of words here.
    static const char *const words[] = {"ok",     "slide",  "next",   "please", "question",
                                        "thanks", "agreed", "volume", "the",    "budget",
                                        "can",    "you",    "see",    "my",     "screen"};
    std::string text = "#" + std::to_string(n);
    // Between 4 and 16 words. For n = 0 there are 4, at indexes 0, 3, 6 and 9: "#0 ok please
    // agreed budget", followed by the link since 0 is divisible by 5.
    const int count = 4 + int(n % 13);
    for (int i = 0; i < count; ++i)
        text += std::string(" ") + words[(n * 7 + i * 3) % 15];
    if (n % 5 == 0)
        text += " https://example.org/notes/" + std::to_string(n);
    return text;
}

// The guests, on their own thread: connect, then once told to, send the flood at an even pace.
class Flood
{
public:
    Flood(int port, std::string conferenceId, std::string guestUserId, const Options &options)
        : port(port), conferenceId(std::move(conferenceId)), guestUserId(std::move(guestUserId)),
          options(options)
    {}

    void start()
    {
        // The thread begins here and not in the constructor, when all the members it reads, the
        // atomics declared after worker included, have been constructed.
        worker = std::thread([this] { run(); });
    }
    // Raises a flag that the worker looks at on its next turn. The guests join before this, so
    // their connecting is no part of the measured flood.
    void go() { flooding = true; }
    void stop()
    {
        // The flag must be set before the join, as the worker's loop ends on it. Has to be called
        // before a started Flood is destroyed, since destroying a joinable std::thread terminates
        // the program; a second call does nothing more.
        stopping = true;
        if (worker.joinable())
            worker.join();
    }
    int connected() const { return joined.load(); }
    long sent() const { return sentCount.load(); }
    bool finished() const { return done.load(); }
    // A plain string the worker writes as it ends, so it may be read only after stop() has joined
    // the thread.
    std::string failure() const { return failed; }

private:
    void run()
    {
        // The group lives on the worker's stack: peers are made, polled, used and closed on this
        // one thread, and the other thread sees nothing of them but the atomics.
        PeerGroup group;
        for (int i = 0; i < options.senders; ++i) {
            RtmpPeer &peer =
                group.add(std::make_unique<RtmpPeer>("guest " + std::to_string(i + 1)));
            const std::string name = "Guest " + std::to_string(i + 1);
            peer.start(port, "conference",
                       {Value(name), Value(conferenceId), Value("false"), Value(guestUserId),
                        Value(conferenceId)});
        }
        // Widened to long before the multiplication, so a high rate over a long time does not
        // overflow an int.
        const long total = long(options.rate) * options.seconds;
        std::chrono::steady_clock::time_point began;
        bool started = false;
        while (!stopping) {
            // Polled on every turn, before the flood and after its last message as well, because
            // the guests stay in the meeting until stop().
            group.pollOnce(2);
            int up = 0;
            for (const auto &peer : group.peers)
                up += peer->connected && !peer->isDown() ? 1 : 0;
            // Counted afresh each turn, so the number falls again when a guest goes down.
            joined = up;
            if (!flooding || done)
                continue;
            if (!started) {
                started = true;
                // The pace is counted from the first turn after go(); counted from the thread's
                // start, the time spent joining would be made up for in one burst.
                began = std::chrono::steady_clock::now();
            }
            const auto elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now() - began)
                                       .count();
            // How many messages should have left by now: at a rate of 200, after 1234 ms, 246.
            // Working from the whole elapsed time keeps rounding from adding up, and a slow turn
            // is caught up by sending several in the next.
            const long due = std::min(total, long(elapsedMs * options.rate / 1000));
            long n = sentCount;
            while (n < due) {
                // Guests take turns: with four of them message 6 goes to index 2, which signs as
                // "Guest 3".
                RtmpPeer &peer = *group.peers[size_t(n) % group.peers.size()];
                if (peer.connected && !peer.isDown()) {
                    // The date is wall-clock time in milliseconds since the epoch, as AMF dates
                    // are, hence system_clock here while the pace uses steady_clock.
                    const Value message = Value::object({
                        {"newMessage", Value(messageText(n))},
                        {"date",
                         Value::date(double(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                std::chrono::system_clock::now().time_since_epoch())
                                                .count()))},
                        {"from", Value(peer.clientId)},
                        {"to", Value("Everyone")},
                        {"user", Value("Guest " + std::to_string(n % group.peers.size() + 1))},
                        {"conference_id", Value(conferenceId)},
                    });
                    peer.session.call("changeChatSharedObject", {message});
                }
                // Moves on whether or not the peer was up, so a guest that went down cannot hold
                // the loop below due for ever.
                ++n;
            }
            sentCount = n;
            for (const auto &peer : group.peers)
                peer->flush();
            // Set after sentCount is stored, so whoever sees finished() also reads the full count
            // from sent().
            if (n >= total)
                done = true;
        }
        // Asked before closeAll(), while the group still stands as the flood left it.
        if (!group.allConnected())
            failed = group.firstFailure();
        group.closeAll();
    }

    int port;
    std::string conferenceId;
    std::string guestUserId;
    Options options;
    std::thread worker;
    // What crosses between the threads: the caller writes stopping and flooding, the worker writes
    // done, joined and sentCount.
    std::atomic<bool> stopping{false};
    std::atomic<bool> flooding{false};
    std::atomic<bool> done{false};
    std::atomic<int> joined{0};
    std::atomic<long> sentCount{0};
    std::string failed;
};

// Takes its own copy in any order, in microseconds, and answers in milliseconds. The index is p
// times the count, capped at the last: of 200 values 0.99 picks index 198, and 1.0 picks 199, the
// largest.
double percentile(std::vector<qint64> sorted, double p)
{
    if (sorted.empty())
        return 0;
    std::sort(sorted.begin(), sorted.end());
    const size_t at = std::min(sorted.size() - 1, size_t(p * double(sorted.size())));
    return double(sorted[at]) / 1000.0;
}

long residentKiB(qint64 pid)
{
    const auto now = ProcessCpu::read(pid_t(pid));
    // A process that cannot be read gives 0, which leaves the running maximum untouched.
    return now ? now->residentKiB : 0;
}

int runFlood(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("CONFERENCE_BINARY_DIR"))
        qputenv("CONFERENCE_BINARY_DIR", buildsettings::binaryDir);
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    Options options;
    options.rate = std::max(1, optionValue(args, QStringLiteral("rate"), 200));
    options.seconds = std::max(1, optionValue(args, QStringLiteral("seconds"), 60));
    options.senders = std::max(1, optionValue(args, QStringLiteral("senders"), 4));
    options.tickMs = std::max(1, optionValue(args, QStringLiteral("tick"), 10));
    options.idle = std::max(1, optionValue(args, QStringLiteral("idle"), 3));
    options.scene = args.contains(QStringLiteral("--scene"));

    QTemporaryDir dir;
    BenchMeeting bench("bench_chat_flood");
    if (!bench.start(dir.path(), QStringLiteral("Chat benchmark")))
        return 1;
    MeetingServiceProcess &service = bench.service;
    const QString conferenceId = bench.conferenceId;
    const std::string guestUserId = bench.guestUserId;

    QProcess client;
    QStringList clientArgs{QStringLiteral("--tick=%1").arg(options.tickMs)};
    if (options.scene)
        clientArgs << QStringLiteral("--scene");
    if (!bench.startClient(client, options.scene, clientArgs))
        return 1;

    QJsonObject last;
    std::vector<qint64> late;
    bool collecting = false;
    const auto readClient = [&](int waitMs) {
        BenchMeeting::readLines(client, waitMs, [&](const QJsonObject &line) {
            last = line;
            if (collecting) {
                for (const auto &each : line.value(QStringLiteral("late")).toArray())
                    late.push_back(qint64(each.toDouble()));
            }
        });
    };
    const auto stopAll = [&](int code) {
        client.kill();
        client.waitForFinished(5000);
        service.stop();
        return code;
    };

    QElapsedTimer clock;
    clock.start();
    while (last.value(QStringLiteral("lines")).toInt() < 0 ||
           last.value(QStringLiteral("clientId")).toString().isEmpty()) {
        if (clock.elapsed() > 60000 || client.state() != QProcess::Running) {
            std::fprintf(stderr, "bench_chat_flood: the client did not reach its meeting\n");
            return stopAll(1);
        }
        readClient(250);
    }

    Flood flood(service.rtmpPort, conferenceId.toStdString(), guestUserId, options);
    flood.start();
    clock.restart();
    while (flood.connected() < options.senders && clock.elapsed() < 30000)
        readClient(250);
    if (flood.connected() < options.senders) {
        flood.stop();
        std::fprintf(stderr, "bench_chat_flood: %d of %d guests joined: %s\n", flood.connected(),
                     options.senders, flood.failure().c_str());
        return stopAll(1);
    }

    // The quiet meeting first, as the floor the flood is compared with.
    const qint64 pid = client.processId();
    collecting = true;
    clock.restart();
    while (clock.elapsed() < options.idle * 1000)
        readClient(250);
    std::vector<qint64> idleLate;
    idleLate.swap(late);
    const long rssStart = residentKiB(pid);

    flood.go();
    clock.restart();
    std::vector<std::pair<int, long>> rssSeen;
    long rssMost = rssStart;
    int nextSample = 0;
    while (!flood.finished() && clock.elapsed() < (options.seconds + 30) * 1000) {
        readClient(250);
        const long rss = residentKiB(pid);
        rssMost = std::max(rssMost, rss);
        if (clock.elapsed() >= nextSample * 1000) {
            rssSeen.emplace_back(nextSample, rss);
            nextSample += std::max(1, options.seconds / 6);
        }
    }
    const double floodSeconds = double(clock.elapsed()) / 1000.0;
    const long rssEnd = residentKiB(pid);
    // What is still on its way when the last message leaves.
    const long sent = flood.sent();
    QElapsedTimer drain;
    drain.start();
    while (last.value(QStringLiteral("received")).toDouble() < double(sent) &&
           drain.elapsed() < 10000)
        readClient(250);
    collecting = false;
    const int drainMs = int(drain.elapsed());
    const double received = last.value(QStringLiteral("received")).toDouble();
    flood.stop();

    std::printf("== One client while %d guests send %d chat messages a second for %d s\n",
                options.senders, options.rate, options.seconds);
    std::printf("   event loop lateness over %d ms turns, idle: p50 %.2f ms, p99 %.2f ms "
                "(%zu turns)\n",
                options.tickMs, percentile(idleLate, 0.5), percentile(idleLate, 0.99),
                idleLate.size());
    std::printf("   event loop lateness during the flood: p50 %.2f ms, p99 %.2f ms, most %.2f ms "
                "(%zu turns)\n",
                percentile(late, 0.5), percentile(late, 0.99), percentile(late, 1.0), late.size());
    std::printf("   messages sent %ld over %.1f s, shown by the client %.0f (%d ms after the "
                "last left), lines kept %d\n",
                sent, floodSeconds, received, drainMs, last.value(QStringLiteral("lines")).toInt());
    std::printf("   resident memory: start %.1f MiB, end %.1f MiB, most %.1f MiB\n",
                rssStart / 1024.0, rssEnd / 1024.0, rssMost / 1024.0);
    std::printf("   resident memory over the flood:");
    for (const auto &[second, kib] : rssSeen)
        std::printf(" %ds %.1f MiB;", second, kib / 1024.0);
    std::printf("\n");
    return stopAll(0);
}

} // namespace

int main(int argc, char *argv[])
{
    // Without both user and password after --client the program runs as the flood itself.
    if (argc >= 4 && std::string(argv[1]) == "--client")
        return runClient(argc, argv);
    return runFlood(argc, argv);
}
