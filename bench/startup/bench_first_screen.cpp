// What a person waits for, on 2 cores (taskset -c 0,1), drawn by the client's own QML under an
// X server (Xvfb when there is no display):
//   cold start   process start to the first frame with the splash, and to the first frame
//                of the login selection screen (which the splash holds back for its minimum
//                time, DynamicSplash::MINIMUM_TIME_MS);
//   first tile   in the demo meeting of meeting-service, with its headless crowd (a host and
//                two guests with synthetic cameras, scripts/demo-crowd.sh) running, the tap
//                on the guest sign-in to the first frame that shows a remote camera's decoded
//                picture in a tile.
// Frames are those the window reports swapped; a change counts from the frame whose scene
// was synchronised after it. Every run is a fresh client process with a fresh profile.
//
// bench_first_screen [--runs=5] [--seconds=300]
// It starts the service, the crowd and, without a display, Xvfb by itself, prints the figures
// of every run and their medians, and stops everything within the given time. Nothing asserted.
#include "ClientStartup.h"
#include "Conference.h"
#include "DynamicSplash.h"
#include "MeetingServiceProcess.h"
#include "Views/components/AfterHostLoginView.h"
#include "Views/components/LoginSelectionView.h"
#include "Views/components/TivoraLoginView.h"
#include "Views/components/VideoTile.h"
#include "model/vocs/UtilityClass.h"
#include "platform/PopupHost.h"
#include "platform/ScreenNavigator.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <memory>
#include <unistd.h>

namespace {

// CLOCK_MONOTONIC is one clock for all processes of the machine, so a time the bench takes before
// it starts a client can be subtracted from times taken inside that client.
qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

double msSince(qint64 startNs, qint64 ns)
{
    return double(ns - startNs) / 1e6;
}

// Returns what follows the equals sign of the first matching argument: with "--runs=7", the name
// "runs" gives "7". A bare "--runs" does not match and gives the fallback, while "--runs=" gives
// an empty string.
QString argument(const QStringList &args, const QString &name, const QString &fallback)
{
    const QString prefix = QStringLiteral("--") + name + QLatin1Char('=');
    for (const QString &arg : args) {
        if (arg.startsWith(prefix))
            return arg.mid(prefix.size());
    }
    return fallback;
}

// One compact object per line, because Bench::probe() cuts the client's output at newlines. The
// flush matters as stdout is a pipe there and would otherwise hold the line back in its buffer.
void printLine(const QJsonObject &line)
{
    std::printf("%s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
}

// ---------------------------------------------------------------------------------------------
// One client process, started as src/main.cpp starts it (ClientStartup), watched from inside.
class Probe : public QObject
{
public:
    // startNs is the parent's clock reading from just before the launch. signIn decides whether
    // the run ends at the first screen or goes on to a remote tile.
    Probe(qint64 startNs, bool signIn) : startNs(startNs), signIn(signIn) {}

    // Follows the client through numbered stages. A timer on the GUI thread raises wantedStage
    // when a state is reached, the window's synchronisation copies it to syncedStage, and the swap
    // of that frame stamps swapNs. The timer then sees the stamp of the last stage and reports.
    int run(int argc, char **argv)
    {
        ClientStartup::beforeApplication();
        QGuiApplication app(argc, argv);
        ClientStartup::nameApplication();
        const qint64 appNs = monotonicNs();

        ClientStartup client;
        // Leaving here prints no line, so Bench::probe() returns an empty object and the run is
        // left out of the figures.
        if (!client.load())
            return 1;
        QQuickWindow *window = client.window();
        if (!window)
            return 1;
        Conference &conference = client.conference();

        // Render thread: a frame shows what its synchronisation took from the GUI objects.
        connect(
            window, &QQuickWindow::afterSynchronizing, this,
            [this] { syncedStage = wantedStage.load(); }, Qt::DirectConnection);
        connect(
            window, &QQuickWindow::frameSwapped, this,
            [this] {
                // Uses the stage copied at this frame's own synchronisation, not wantedStage,
                // which the GUI thread may have raised since. If it went from 0 to 1 in between,
                // this frame still counts for the splash alone.
                const int stage = syncedStage;
                const qint64 now = monotonicNs();
                // Stamps the earlier stages too, so none stays empty when one is skipped: going
                // straight from -1 to 1 gives swapNs[0] and swapNs[1] the same time. At -1 the
                // loop does nothing.
                for (int s = 0; s <= stage; ++s) {
                    // Has to start at 0 on every pass, since a failed exchange overwrites it with
                    // the stored time and the next stage's empty slot would then never match. The
                    // exchange succeeds only on an empty slot, so the first frame of a stage is
                    // kept and later ones change nothing.
                    qint64 expected = 0;
                    swapNs[s].compare_exchange_strong(expected, now);
                }
            },
            Qt::DirectConnection);

        // GUI thread: what the person would see next.
        QTimer watch;
        // The polling step bounds how finely the ready times are known: a state can be noticed
        // about 2 ms late, or later when the GUI thread is busy. The swap times do not come from
        // this timer.
        watch.setInterval(2);
        // Capturing the locals by reference works because run() stays inside client.exec() for as
        // long as the timer fires.
        QObject::connect(&watch, &QTimer::timeout, &app, [&] {
            ScreenNavigator *navigator = ScreenNavigator::instance();
            if (wantedStage < 1 && conference.splashVisible())
                wantedStage = 0;
            // Both conditions are needed: the splash gone and the selection view active. Either
            // one alone leaves the stage where it is.
            if (wantedStage < 1 && !conference.splashVisible() &&
                qobject_cast<LoginSelectionView *>(navigator->activeView())) {
                screenReadyNs = monotonicNs();
                wantedStage = 1;
            }
            // The tap waits for swapNs[1], so it never comes before the first screen has been
            // drawn. tapNs is still 0 only before the tap, which keeps later ticks from signing in
            // again.
            if (wantedStage == 1 && swapNs[1] && signIn && !tapNs) {
                if (!tapGuestLogin())
                    finish(2, QStringLiteral("no guest login screen"));
            }
            if (wantedStage == 1 && tapNs && remoteTileShowing()) {
                tileReadyNs = monotonicNs();
                wantedStage = 2;
            }
            // The stage whose frame ends the run. A cold run never taps and so stops at 1.
            const int last = signIn ? 2 : 1;
            if (swapNs[last])
                report(appNs);
        });
        // Set before the first tick, so that a splash already up counts for a frame synchronised
        // before the timer has fired.
        wantedStage = conference.splashVisible() ? 0 : -1;
        watch.start();
        QTimer::singleShot(120000, &app, [this] { finish(3, QStringLiteral("timed out")); });
        return client.exec();
    }

private:
    // Goes through the guest sign-in by calling the views' own click handlers. Returns false when
    // one of the two expected screens is not the active view, and tapNs then stays 0.
    bool tapGuestLogin()
    {
        ScreenNavigator *navigator = ScreenNavigator::instance();
        PopupHost::instance()->closeAll(); // the Wi-Fi tip of a first start
        auto *selection = qobject_cast<LoginSelectionView *>(navigator->activeView());
        if (!selection)
            return false;
        selection->guestLogin_clickHandler();
        // The active view is read again straight after the handler, so the login screen has to be
        // in place by the time the handler returns.
        auto *login = qobject_cast<TivoraLoginView *>(navigator->activeView());
        if (!login)
            return false;
        // Bench::probe() puts both values into the environment of a sign-in run.
        login->setUserNameText(qEnvironmentVariable("BENCH_GUEST_NAME"));
        login->setPasswordText(qEnvironmentVariable("BENCH_GUEST_CODE"));
        // Taken after the fields are filled and just before the handler, so the measured time
        // includes the handler's own work but not the opening of the login screen.
        tapNs = monotonicNs();
        login->btnTryLogin_clickHandler();
        return true;
    }

    // A tile of another attendee's camera, in view, that has been handed a decoded picture.
    bool remoteTileShowing() const
    {
        auto *meeting =
            qobject_cast<AfterHostLoginView *>(ScreenNavigator::instance()->activeView());
        if (!meeting)
            return false;
        // Tiles are matched to attendees by objectName, so comparing it with the client's own ID
        // leaves out the picture of its own camera.
        const QString own = UtilityClass::getInstance()->clientID();
        for (QObject *each : meeting->videoComp()->items()) {
            const auto *tile = qobject_cast<const VideoTile *>(each);
            if (tile && tile->objectName() != own && tile->inView() && tile->onScreen() &&
                tile->framesShown() > 0)
                return true;
        }
        return false;
    }

    // Bench::run() reads these fields by name, and a field it does not find reads as 0 without an
    // error, so a renamed key has to change in both places. With startNs at 5,000,000,000 and
    // swapNs[1] at 7,100,000,000, toFirstScreenMs is 2100.
    void report(qint64 appNs)
    {
        QJsonObject line{
            {QStringLiteral("probe"), signIn ? QStringLiteral("tile") : QStringLiteral("cold")},
            {QStringLiteral("toApplicationMs"), msSince(startNs, appNs)},
            {QStringLiteral("toSplashMs"), msSince(startNs, swapNs[0])},
            {QStringLiteral("toFirstScreenReadyMs"), msSince(startNs, screenReadyNs)},
            {QStringLiteral("toFirstScreenMs"), msSince(startNs, swapNs[1])},
            {QStringLiteral("splashMinimumMs"), DynamicSplash::MINIMUM_TIME_MS},
        };
        if (signIn) {
            line.insert(QStringLiteral("signInToTileReadyMs"), msSince(tapNs, tileReadyNs));
            line.insert(QStringLiteral("signInToTileMs"), msSince(tapNs, swapNs[2]));
        }
        printLine(line);
        finish(0, {});
    }

    // The first call decides the exit status and later ones are ignored. A reason is printed as a
    // line whose probe is "failed", which Bench::probe() shows but does not return as a result; an
    // empty reason prints nothing.
    void finish(int status, const QString &why)
    {
        if (done)
            return;
        done = true;
        if (!why.isEmpty())
            printLine({{QStringLiteral("probe"), QStringLiteral("failed")},
                       {QStringLiteral("error"), why}});
        QCoreApplication::exit(status);
    }

    qint64 startNs;
    bool signIn;
    bool done = false;
    // -1 nothing yet, 0 splash, 1 the first screen, 2 a remote tile with a picture.
    std::atomic<int> wantedStage{-1};
    // Needs no atomic: both window signals are connected directly and come from the thread that
    // renders, which alone touches it after the start.
    int syncedStage = -1;
    // Indexed by stage, with 0 for not drawn yet. Written where the frames are swapped and read by
    // the GUI thread's timer, hence atomic.
    std::atomic<qint64> swapNs[3]{};
    qint64 screenReadyNs = 0;
    qint64 tapNs = 0;
    qint64 tileReadyNs = 0;
};

// ---------------------------------------------------------------------------------------------
// The runs: the service, the crowd, and one probe process per run.
struct Figures
{
    QList<double> values;
    void add(double v) { values.append(v); }
    QString summary() const
    {
        if (values.isEmpty())
            return QStringLiteral("no runs");
        // Sorts a copy, so values keeps the order of the runs.
        QList<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        // An even count takes the mean of the middle two: 390, 400, 410 and 450 give 405. An odd
        // count takes the middle one.
        const double median = sorted.size() % 2
                                  ? sorted[sorted.size() / 2]
                                  : (sorted[sorted.size() / 2 - 1] + sorted[sorted.size() / 2]) / 2;
        return QStringLiteral("median %1 ms (min %2, max %3, %4 runs)")
            .arg(median, 0, 'f', 0)
            .arg(sorted.first(), 0, 'f', 0)
            .arg(sorted.last(), 0, 'f', 0)
            .arg(sorted.size());
    }
};

// Sets up one service, one settings file and one set of accounts, which all the runs share, then
// starts the client again for each run. The cold runs come before the crowd is started, so its
// load does not weigh on them. One deadline covers the lot.
class Bench
{
public:
    Bench(QString self, int runs, QDeadlineTimer deadline)
        : self(std::move(self)), runs(runs), deadline(deadline)
    {}

    int run()
    {
        if (!scratch.isValid())
            return fail(QStringLiteral("no temporary folder"));
        const QString data = scratch.filePath(QStringLiteral("service"));
        if (!service.start(data, {QStringLiteral("--seed-demo")}))
            return fail(service.errorText);
        settingsFile = scratch.filePath(QStringLiteral("settings.ini"));
        QFile settings(settingsFile);
        if (!settings.open(QIODevice::WriteOnly | QIODevice::Text))
            return fail(QStringLiteral("cannot write the settings"));
        // Both keys get the same address, since arg() replaces every occurrence of %1.
        settings.write(QStringLiteral("[service]\nbaseUrlMain=%1\nbaseUrlStage1=%1\n")
                           .arg(service.baseUrl())
                           .toUtf8());
        settings.close();
        accounts = readAccounts(data + QStringLiteral("/demo-accounts.txt"));
        // Checked before any run, because the sign-in runs later cannot do without the code.
        if (accounts.value(QStringLiteral("guest_code")).isEmpty())
            return fail(QStringLiteral("no demo accounts"));

        std::printf("bench_first_screen: the client on cores 0,1; the service and the crowd %s\n",
                    otherCores().isEmpty()
                        ? "share them"
                        : qPrintable(QStringLiteral("on cores ") + otherCores()));
        Figures splash, screen, screenReady, application;
        // The deadline is looked at between runs too, so there may be fewer values than runs asked
        // for. The summary prints how many it had.
        for (int i = 0; i < runs && !deadline.hasExpired(); ++i) {
            const QJsonObject line = probe(false, i);
            if (line.isEmpty())
                continue;
            application.add(line.value(QStringLiteral("toApplicationMs")).toDouble());
            splash.add(line.value(QStringLiteral("toSplashMs")).toDouble());
            screenReady.add(line.value(QStringLiteral("toFirstScreenReadyMs")).toDouble());
            screen.add(line.value(QStringLiteral("toFirstScreenMs")).toDouble());
        }

        if (!startCrowd())
            return fail(QStringLiteral("the crowd did not get going (logs in %1/crowd)")
                            .arg(scratch.path()));
        Figures tile, tileReady;
        for (int i = 0; i < runs && !deadline.hasExpired(); ++i) {
            const QJsonObject line = probe(true, i);
            if (line.isEmpty())
                continue;
            tileReady.add(line.value(QStringLiteral("signInToTileReadyMs")).toDouble());
            tile.add(line.value(QStringLiteral("signInToTileMs")).toDouble());
        }
        stopCrowd();
        service.stop();

        std::printf("cold start, process start to the application object:  %s\n",
                    qPrintable(application.summary()));
        std::printf("cold start, process start to the splash drawn:        %s\n",
                    qPrintable(splash.summary()));
        std::printf("cold start, first screen ready behind the splash:     %s\n",
                    qPrintable(screenReady.summary()));
        std::printf("cold start, process start to the first screen drawn:  %s (the splash "
                    "stays at least %d ms)\n",
                    qPrintable(screen.summary()), DynamicSplash::MINIMUM_TIME_MS);
        std::printf("sign-in tap to a remote camera's picture in its tile: %s\n",
                    qPrintable(tileReady.summary()));
        std::printf("sign-in tap to that tile's frame drawn:               %s\n",
                    qPrintable(tile.summary()));
        // Succeeds when at least one run of each kind gave figures; single failed runs do not
        // change the status.
        return tile.values.isEmpty() || screen.values.isEmpty() ? 1 : 0;
    }

    // Covers the early returns of run(). After a normal end the crowd is already stopped and this
    // does nothing.
    ~Bench() { stopCrowd(); }

private:
    int fail(const QString &why)
    {
        std::fprintf(stderr, "bench_first_screen: %s\n", qPrintable(why));
        return 1;
    }

    static QHash<QString, QString> readAccounts(const QString &path)
    {
        QHash<QString, QString> out;
        QFile file(path);
        if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            for (const QByteArray &line : file.readAll().split('\n')) {
                const qsizetype eq = line.indexOf('=');
                // Splits at the first equals sign, so a value may contain more of them. Lines
                // without one, or with nothing before it, are skipped, and of two equal keys the
                // later wins.
                if (eq > 0)
                    out.insert(QString::fromUtf8(line.left(eq)),
                               QString::fromUtf8(line.mid(eq + 1)).trimmed());
            }
        }
        return out;
    }

    // A core list for taskset with everything but the client's two: 8 cores give "2-7" and 3 give
    // "2-2". With 2 or fewer nothing is left over, and the empty string means sharing.
    static QString otherCores()
    {
        const int cores = QThread::idealThreadCount();
        return cores > 2 ? QStringLiteral("2-%1").arg(cores - 1) : QString();
    }

    // Runs one client and returns its report, or an empty object when it failed, gave no report or
    // ran out of time.
    QJsonObject probe(bool signIn, int index)
    {
        // Removed when this method returns, so no run finds data or caches of the one before in
        // the XDG folders set below.
        QTemporaryDir profile;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("CONFERENCE_SETTINGS"), settingsFile);
        // Makes the client use X11 even where the session would have Qt choose Wayland, so it is
        // drawn on the server DISPLAY names.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        for (const char *xdg : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
            environment.insert(QLatin1String(xdg), profile.filePath(QLatin1String(xdg)));
        if (signIn) {
            environment.insert(QStringLiteral("BENCH_GUEST_NAME"),
                               QStringLiteral("Bench%1").arg(index + 1));
            environment.insert(QStringLiteral("BENCH_GUEST_CODE"),
                               accounts.value(QStringLiteral("guest_code")));
        }
        QProcess client;
        // Only the error output is passed on; stdout stays piped, as the report is read from it.
        client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        client.setProcessEnvironment(environment);
        // Taken before the launch, so the figures include starting the process and taskset itself.
        const qint64 start = monotonicNs();
        client.start(QStringLiteral("taskset"),
                     {QStringLiteral("-c"), QStringLiteral("0,1"), self,
                      signIn ? QStringLiteral("--probe=tile") : QStringLiteral("--probe=cold"),
                      QStringLiteral("--start-ns=%1").arg(start)});
        QJsonObject result;
        // A run gets 90 seconds or what is left of the whole time, whichever is less: with 12
        // seconds left it gets 12.
        const QDeadlineTimer runDeadline(std::min<qint64>(90000, deadline.remainingTime()));
        QByteArray pending;
        // Goes on after the client has exited while output is still unread, otherwise a report
        // printed just before the exit could be lost.
        while (client.state() != QProcess::NotRunning || client.bytesAvailable()) {
            if (runDeadline.hasExpired())
                break;
            client.waitForReadyRead(200);
            pending += client.readAllStandardOutput();
            qsizetype end = 0;
            // A read may end in the middle of a line, so the rest waits in pending until its
            // newline arrives. Complete lines that are not JSON objects parse to an empty one and
            // are dropped.
            while ((end = pending.indexOf('\n')) >= 0) {
                const QJsonObject line = QJsonDocument::fromJson(pending.left(end)).object();
                pending.remove(0, end + 1);
                if (line.isEmpty())
                    continue;
                std::printf("  run %d: %s\n", index + 1,
                            QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
                if (line.value(QStringLiteral("probe")).toString() != QLatin1String("failed"))
                    result = line;
            }
        }
        if (client.state() != QProcess::NotRunning) {
            // taskset replaces itself with the client, so this reaches the client and not just a
            // wrapper. Waiting afterwards frees the two cores before the next run is timed.
            client.kill();
            client.waitForFinished(5000);
        }
        std::fflush(stdout);
        return result;
    }

    // Starts the script and then asks the service twice a second for the conference's streams
    // until enough are listed. Returns false when the script ends first or the time runs out.
    bool startCrowd()
    {
        const QString crowdScript = QStringLiteral(CONFERENCE_SOURCE_DIR "/scripts/demo-crowd.sh");
        // The script gets these by position, so their order matters.
        QStringList command{crowdScript, QStringLiteral(CONFERENCE_BINARY_DIR), scratch.path(),
                            settingsFile,
                            scratch.filePath(QStringLiteral("service/demo-accounts.txt"))};
        const QString cores = otherCores();
        crowd.setProcessChannelMode(QProcess::ForwardedChannels);
        if (cores.isEmpty())
            crowd.start(QStringLiteral("bash"), command);
        else
            crowd.start(QStringLiteral("taskset"),
                        QStringList{QStringLiteral("-c"), cores, QStringLiteral("bash")} + command);
        if (!crowd.waitForStarted(10000))
            return false;
        // Going once the two guests' cameras are relayed.
        const QString conference = accounts.value(QStringLiteral("conference_id"));
        const QDeadlineTimer crowdDeadline(std::min<qint64>(120000, deadline.remainingTime()));
        while (!crowdDeadline.hasExpired() && crowd.state() == QProcess::Running) {
            const QJsonObject streams =
                service.control("GET", QStringLiteral("/streams?conference_id=") + conference);
            int published = 0;
            for (const QJsonValue &each : streams.value(QStringLiteral("streams")).toArray())
                published += each.isObject() || each.isString() ? 1 : 0;
            if (published >= 3)
                return true;
            QThread::msleep(500);
        }
        return false;
    }

    void stopCrowd()
    {
        // Makes a second call harmless, as run() and the destructor both come here.
        if (crowd.state() == QProcess::NotRunning)
            return;
        // The crowd runs in a process group of its own, which takes its attendees along.
        ::kill(-pid_t(crowd.processId()), SIGTERM);
        // The group has 10 seconds to leave on SIGTERM before it is killed outright.
        if (!crowd.waitForFinished(10000)) {
            ::kill(-pid_t(crowd.processId()), SIGKILL);
            crowd.waitForFinished(5000);
        }
    }

    QString self;
    int runs;
    QDeadlineTimer deadline;
    // Declared before service and crowd and so destroyed after them, which keeps the folder in
    // place until both are gone.
    QTemporaryDir scratch;
    MeetingServiceProcess service;
    QString settingsFile;
    QHash<QString, QString> accounts;
    QProcess crowd;
};

} // namespace

// The program plays three parts. With --probe it is the client being measured, without a display
// it starts itself again under xvfb-run, and otherwise it runs the bench.
int main(int argc, char *argv[])
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const QString probe = argument(args, QStringLiteral("probe"), QString());
    if (!probe.isEmpty()) {
        Probe watcher(argument(args, QStringLiteral("start-ns"), QStringLiteral("0")).toLongLong(),
                      probe == QLatin1String("tile"));
        return watcher.run(argc, argv);
    }

    // The web engine's start-up wants its attributes before any application object.
    ClientStartup::beforeApplication();
    const int seconds = argument(args, QStringLiteral("seconds"), QStringLiteral("300")).toInt();
    // The client is drawn: without a display, one of Xvfb's for the whole run.
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        // xvfb-run's -a picks a free display number. It sets DISPLAY for the program it starts, so
        // the inner copy skips this branch, and it gets the same arguments.
        QStringList xvfb{QStringLiteral("-a"), QStringLiteral("-s"),
                         QStringLiteral("-screen 0 800x1280x24"), QString::fromLocal8Bit(argv[0])};
        xvfb += args;
        QCoreApplication app(argc, argv);
        QProcess inner;
        inner.setProcessChannelMode(QProcess::ForwardedChannels);
        inner.start(QStringLiteral("xvfb-run"), xvfb);
        if (!inner.waitForStarted(10000)) {
            std::fprintf(stderr, "bench_first_screen: cannot start xvfb-run\n");
            return 1;
        }
        // The inner copy keeps to the given seconds itself; the extra minute leaves it time to
        // stop its processes. The default of 300 waits 360,000 ms.
        if (!inner.waitForFinished((seconds + 60) * 1000)) {
            inner.kill();
            inner.waitForFinished(5000);
            return 1;
        }
        return inner.exitCode();
    }
    // Values already in the environment win. What is set here reaches the clients, as probe()
    // starts from this process's environment.
    if (qEnvironmentVariableIsEmpty("CONFERENCE_BINARY_DIR"))
        qputenv("CONFERENCE_BINARY_DIR", CONFERENCE_BINARY_DIR);
    // Chromium, on which Qt's web engine is built, refuses to start as root with its sandbox on,
    // so this applies to root alone.
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX") && ::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication app(argc, argv);
    // The deadline starts counting here and covers the service, the crowd and all the runs.
    Bench bench(QCoreApplication::applicationFilePath(),
                argument(args, QStringLiteral("runs"), QStringLiteral("5")).toInt(),
                QDeadlineTimer(qint64(seconds) * 1000));
    return bench.run();
}
