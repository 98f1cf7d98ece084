// One host and three guests in a meeting, every one publishing camera and microphone, each
// behind a link of one profile (wifi, 3g, edge, congested; see tests/integration/faults/
// ShapedLink.h): what they hear and see of one another. Per profile: gaps in the sound (count,
// longest), the delay from capture to play of sound and of pictures (p50, p95, and its drift
// from the first to the last third of the run), pictures shown per tile per second, the bit rate
// each sends, and the link-quality sign's readings. Samples every client's state once a second.
// Prints the figures; asserts nothing.
//
// bench_shaped_links [--seconds=300] [--profiles=wifi,3g,edge,congested]
// Needs root, nft, vde_switch and wirefilter. CONFERENCE_BINARY_DIR names the build folder
// (default: the program's parent folder). Under "congested" the uplinks fall to the profile's
// low rate for a third of the run from its first third on.
#include "HeadlessClient.h"
#include "MeetingServiceProcess.h"
#include "NetworkNamespace.h"
#include "ShapedLink.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QMap>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

QJsonObject shown(const QJsonObject &state)
{
    return state.value(QStringLiteral("shown")).toObject();
}

// A missing level yields an empty object, so a client that is not publishing reads as having no
// start time and zero bit rates.
QJsonObject publishing(const QJsonObject &state)
{
    return state.value(QStringLiteral("session"))
        .toObject()
        .value(QStringLiteral("publishing"))
        .toObject();
}

// Takes the values by copy because it sorts them, then picks the element at the rounded-down
// index: of ten values, p50 is index 5 and p95 index 9 (9.5 cut down). The index is capped at the
// last element, and an empty set gives -1.
qint64 percentile(std::vector<qint64> values, double share)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(double(values.size()) * share))];
}

// One delay measurement, in milliseconds, stamped with the time since measuring began so that
// thirds of the run can be compared.
struct Sample
{
    qint64 atMs;
    qint64 value;
};

// The window includes its start and excludes its end, so a sample on the border of two
// neighbouring windows counts in one of them only.
qint64 medianBetween(const std::vector<Sample> &samples, qint64 fromMs, qint64 toMs)
{
    std::vector<qint64> values;
    for (const Sample &sample : samples) {
        if (sample.atMs >= fromMs && sample.atMs < toMs)
            values.push_back(sample.value);
    }
    return percentile(values, 0.5);
}

std::vector<qint64> valuesOf(const std::vector<Sample> &samples)
{
    std::vector<qint64> values;
    for (const Sample &sample : samples)
        values.push_back(sample.value);
    return values;
}

// What one client has seen of one other client's stream. The counters in the clients' states are
// running totals, so the first and the latest reading are kept and their difference is what
// happened during the measurement.
struct Pair
{
    // -1 marks a pair not seen yet; real counts start at 0.
    qint64 gapsAtStart = -1;
    qint64 gapsAtEnd = 0;
    qint64 longestGap = 0;
    qint64 framesAtStart = -1;
    qint64 framesAtEnd = 0;
};

// Builds the whole setup for one profile (service, meeting, four linked clients), samples it for
// the given seconds and prints three lines of figures. Returns false, with the reason printed,
// when the service, a link, a client's start or a join fails.
bool runProfile(const LinkProfile &profile, int seconds)
{
    // Declared ahead of the service so that it is destroyed after it: the service's data folder
    // outlives the service.
    QTemporaryDir data;
    MeetingServiceProcess service;
    // Port 0 leaves the choice of a free port to the system; the settings written below therefore
    // take the HTTP port from the service once it has started.
    const QString at = ShapedHost::serviceAddress() + QStringLiteral(":0");
    if (!data.isValid() ||
        !service.start(data.filePath(QStringLiteral("service")),
                       {QStringLiteral("--http"), at, QStringLiteral("--rtmp"), at})) {
        std::fprintf(stderr, "bench_shaped_links: %s\n", qPrintable(service.errorText));
        return false;
    }
    const QJsonObject meeting =
        service.control("POST", QStringLiteral("/meetings"),
                        {{QStringLiteral("title"), QStringLiteral("Links")},
                         {QStringLiteral("host"),
                          QJsonObject{{QStringLiteral("username"), QStringLiteral("linkhost")},
                                      {QStringLiteral("password"), QStringLiteral("pw-links-7")}}},
                         {QStringLiteral("guest_code"), QStringLiteral("5791")}});
    const QString conference = meeting.value(QStringLiteral("conference_id")).toString();
    const QString settings = data.filePath(QStringLiteral("client.ini"));
    QFile ini(settings);
    ini.open(QIODevice::WriteOnly);
    ini.write(QStringLiteral("[service]\nbaseUrlMain=http://%1:%2/\nbaseUrlStage1=http://%1:%2/\n"
                             "[media]\nsyntheticCamera=true\nsyntheticMicrophone=true\n")
                  .arg(ShapedHost::serviceAddress())
                  .arg(service.httpPort)
                  .toUtf8());
    // Closing writes the buffered text out before any client is started with this file.
    ini.close();

    // Links are declared before clients, so on every return path the clients are destroyed first,
    // while their links still exist.
    std::vector<std::unique_ptr<ShapedHost>> links;
    std::vector<std::unique_ptr<HeadlessClient>> clients;
    for (int i = 0; i < 4; ++i) {
        QString error;
        links.push_back(ShapedHost::add(profile, &error));
        if (!links.back()) {
            std::fprintf(stderr, "bench_shaped_links: %s\n", qPrintable(error));
            return false;
        }
        clients.push_back(std::make_unique<HeadlessClient>(
            i == 0 ? QStringLiteral("host") : QStringLiteral("guest%1").arg(i)));
        HeadlessClient *client = clients.back().get();
        // The start runs through the link's inside(), which ties each client to its own link
        // rather than to a shared one.
        if (!links.back()->inside([&] { return client->start(settings, &error); })) {
            std::fprintf(stderr, "bench_shaped_links: %s\n", qPrintable(error));
            return false;
        }
        // Client 0 signs in as the host with the name and password the meeting was made with;
        // clients 1 to 3 are Guest1 to Guest3 and use its guest code.
        client->send(i == 0 ? QStringLiteral("host linkhost pw-links-7")
                            : QStringLiteral("guest Guest%1 5791").arg(i));
        // Each client must have its attendee list, within 90 seconds, before the next one is
        // added, so the joins happen one after another.
        if (client->notification(QStringLiteral("populateAttendeesList"), 90000).isEmpty()) {
            std::fprintf(stderr, "bench_shaped_links: %s did not join\n",
                         qPrintable(client->label));
            return false;
        }
    }
    HeadlessClient *host = clients.front().get();
    host->send(
        QStringLiteral("call updateGuestRights '{\"VOIP\":\"true\",\"LIVE_VIDEO\":\"true\"}'"));
    // The layout's middle size at its higher frame rate (480x360, 18 pictures a second).
    service.control("POST", QStringLiteral("/layout"),
                    {{QStringLiteral("conference_id"), conference},
                     {QStringLiteral("slots"),
                      QJsonObject{{QStringLiteral("liveVideoConferencingBoxSize"), 3},
                                  {QStringLiteral("liveVideoConferencingBoxQuality"), 1}}}});
    // The rights granted by the host take time to reach the guests, so each client is given up to
    // 30 seconds to report allowVideo before it is told to start its camera and microphone.
    for (auto &client : clients) {
        client->stateWhere(
            [](const QJsonObject &s) { return s.value(QStringLiteral("allowVideo")).toBool(); },
            30000);
        client->send(QStringLiteral("call startStream cam on 0"));
        client->send(QStringLiteral("call startStream mic on"));
    }
    // Publishing, and everybody's players started.
    for (auto &client : clients)
        client->pump(2500);

    // Keyed by the publisher's client ID and filled from the publisher's own state; viewers' tiles
    // carry the same ID as their name, which is how a played timestamp is matched to its stream's
    // start.
    QMap<QString, qint64> streamStart;
    QMap<QString, Pair> pairs;
    std::vector<Sample> soundDelay;
    std::vector<Sample> pictureDelay;
    QMap<QString, int> readings;
    std::vector<qint64> sentRates;
    QElapsedTimer clock;
    clock.start();
    const qint64 total = qint64(seconds) * 1000;
    bool fallen = false;
    bool recovered = false;
    while (clock.elapsed() < total) {
        const qint64 now = clock.elapsed();
        // Applies only to profiles with a fallen rate, and the flags make each change happen once.
        // In a 300 second run the uplinks drop at 100 seconds and the second change comes at 200
        // seconds.
        if (profile.fallenUpKbit > 0 && !fallen && now >= total / 3) {
            for (auto &link : links) {
                QString error;
                link->setUplink(profile.fallenUpKbit, &error);
            }
            fallen = true;
        }
        if (profile.fallenUpKbit > 0 && fallen && !recovered && now >= 2 * total / 3) {
            for (auto &link : links) {
                QString error;
                link->setUplink(0, &error);
            }
            recovered = true;
        }
        for (auto &client : clients) {
            const QJsonObject state = client->state(10000);
            const QJsonObject sent = publishing(state);
            const QString own = state.value(QStringLiteral("clientID")).toString();
            if (sent.contains(QStringLiteral("streamStartMs")))
                streamStart[own] = sent.value(QStringLiteral("streamStartMs")).toInteger();
            // Camera and microphone rates are added up in bits per second, one entry per client
            // and round; the division by 1000 comes at printing.
            sentRates.push_back(sent.value(QStringLiteral("videoBitRate")).toInteger() +
                                sent.value(QStringLiteral("audioBitRate")).toInteger());
            const QJsonObject link = shown(state).value(QStringLiteral("link")).toObject();
            readings[link.value(QStringLiteral("quality")).toString()] += 1;
            // Taken after the state has arrived, on the steady clock, which processes on one
            // machine share. The played-at times in the state are compared with it to tell fresh
            // samples from old ones.
            const qint64 stateAt = std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now().time_since_epoch())
                                       .count();
            for (const QJsonValue &value : shown(state).value(QStringLiteral("strip")).toArray()) {
                const QJsonObject tile = value.toObject();
                const QString stream = tile.value(QStringLiteral("name")).toString();
                // Skips the client's own tile, and streams whose start is not known yet, since no
                // delay can be worked out for them. In the first round this can pass over clients
                // that come later in the loop; they are picked up a round later.
                if (stream == own || !streamStart.contains(stream))
                    continue;
                const QJsonObject play = tile.value(QStringLiteral("play")).toObject();
                Pair &pair = pairs[own + QLatin1Char('>') + stream];
                const qint64 gaps = play.value(QStringLiteral("soundGaps")).toInteger();
                const qint64 frames = tile.value(QStringLiteral("framesShown")).toInteger();
                // The first sighting sets the baseline, so gaps and pictures from before the
                // measurement are left out of the totals.
                if (pair.gapsAtStart < 0) {
                    pair.gapsAtStart = gaps;
                    pair.framesAtStart = frames;
                }
                pair.gapsAtEnd = gaps;
                pair.framesAtEnd = frames;
                // Overwritten instead of compared, as the client reports this figure for the whole
                // time since play began; it may therefore include a gap from before the baseline.
                pair.longestGap = play.value(QStringLiteral("longestSoundGapMs")).toInteger();
                const qint64 start = streamStart.value(stream);
                // Only what played just now: an old sample says nothing of the present delay.
                const qint64 soundAt = play.value(QStringLiteral("soundPlayedAtMs")).toInteger();
                // Delay is the time of play less the time of capture, which is stream start plus
                // timestamp. A stream started at 10000 with timestamp 5000, played at 15180, gives
                // 180 ms.
                if (soundAt > stateAt - 500)
                    soundDelay.push_back(
                        {now,
                         soundAt -
                             (start + play.value(QStringLiteral("soundTimestampMs")).toInteger())});
                const qint64 pictureAt =
                    play.value(QStringLiteral("picturePlayedAtMs")).toInteger();
                // Pictures get a window of 1000 ms where sound gets 500.
                if (pictureAt > stateAt - 1000)
                    pictureDelay.push_back(
                        {now, pictureAt -
                                  (start +
                                   play.value(QStringLiteral("pictureTimestampMs")).toInteger())});
            }
        }
        // Waits out the rest of the second: a round that took 300 ms pumps for 700, and one that
        // took longer than a second pumps for 0, so the next starts at once.
        host->pump(std::max<qint64>(0, 1000 - (clock.elapsed() - now)));
    }
    // The real length, which can exceed the requested one because the last round is finished
    // before the loop ends; the picture rates are divided by it.
    const double measured = double(clock.elapsed()) / 1000.0;

    qint64 gapCount = 0;
    qint64 longest = 0;
    double pictures = 0;
    for (const Pair &pair : std::as_const(pairs)) {
        gapCount += pair.gapsAtEnd - pair.gapsAtStart;
        longest = std::max(longest, pair.longestGap);
        // Adds up a rate per pair; dividing by the number of pairs when printing turns the sum
        // into the mean per tile. Four clients that each see the other three make 12 pairs.
        pictures += double(pair.framesAtEnd - pair.framesAtStart) / measured;
    }
    const qint64 third = total / 3;
    std::printf("%-10s %3.0f s, %d tiles: sound gaps over 300 ms %lld (longest gap %lld ms since "
                "play began)\n",
                qPrintable(profile.name), measured, int(pairs.size()),
                static_cast<long long>(gapCount), static_cast<long long>(longest));
    // Drift is the median delay of the last third less that of the first, so a positive figure
    // means the delay grew. In a 300 second run that compares 200 to 300 seconds with 0 to 100;
    // the middle third, when the uplinks are down under a falling profile, is left out.
    std::printf("%-10s sound delay p50 %lld ms p95 %lld ms, drift %+lld ms; picture delay p50 "
                "%lld ms p95 %lld ms, drift %+lld ms\n",
                "", static_cast<long long>(percentile(valuesOf(soundDelay), 0.5)),
                static_cast<long long>(percentile(valuesOf(soundDelay), 0.95)),
                static_cast<long long>(medianBetween(soundDelay, 2 * third, total) -
                                       medianBetween(soundDelay, 0, third)),
                static_cast<long long>(percentile(valuesOf(pictureDelay), 0.5)),
                static_cast<long long>(percentile(valuesOf(pictureDelay), 0.95)),
                static_cast<long long>(medianBetween(pictureDelay, 2 * third, total) -
                                       medianBetween(pictureDelay, 0, third)));
    // With no pairs seen the picture rate prints as 0.0 instead of dividing by zero. Readings of
    // other or missing quality are counted but not shown.
    std::printf("%-10s pictures per tile per second %.1f; sent per client p50 %lld kbit/s p95 "
                "%lld kbit/s; sign good %d weak %d poor %d\n",
                "", pairs.isEmpty() ? 0.0 : pictures / double(pairs.size()),
                static_cast<long long>(percentile(sentRates, 0.5) / 1000),
                static_cast<long long>(percentile(sentRates, 0.95) / 1000),
                readings.value(QStringLiteral("good")), readings.value(QStringLiteral("weak")),
                readings.value(QStringLiteral("poor")));
    // Gets this profile's figures out before the next one runs, even when the output goes to a
    // pipe or file and is buffered.
    std::fflush(stdout);
    for (auto &client : clients)
        client->stop();
    return true;
}

} // namespace

// Prepares the network, reads the options and runs the chosen profiles one at a time. Both network
// calls return an empty text on success and otherwise the reason, which is printed before leaving
// with status 1.
int main(int argc, char **argv)
{
    const QString skip = NetworkNamespace::enter();
    QCoreApplication application(argc, argv);
    if (!skip.isEmpty()) {
        std::fprintf(stderr, "bench_shaped_links: %s\n", qPrintable(skip));
        return 1;
    }
    const QString network = ShapedHost::prepareNetwork();
    if (!network.isEmpty()) {
        std::fprintf(stderr, "bench_shaped_links: %s\n", qPrintable(network));
        return 1;
    }
    // A value already set by the caller wins. The default needs the application object, because
    // applicationDirPath() works only once that exists.
    if (qEnvironmentVariableIsEmpty("CONFERENCE_BINARY_DIR"))
        qputenv(
            "CONFERENCE_BINARY_DIR",
            QFile::encodeName(QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/.."))
                                  .absolutePath()));
    int seconds = 300;
    QStringList names = {QStringLiteral("wifi"), QStringLiteral("3g"), QStringLiteral("edge"),
                         QStringLiteral("congested")};
    // Run length is at least 10 seconds, which is also what text that is no number ends up as,
    // since it converts to 0. Empty names are skipped, so "wifi,,3g" gives two profiles; arguments
    // matching neither option are ignored.
    for (const QString &argument : QCoreApplication::arguments().mid(1)) {
        if (argument.startsWith(QLatin1String("--seconds=")))
            seconds = std::max(10, argument.mid(10).toInt());
        else if (argument.startsWith(QLatin1String("--profiles=")))
            names = argument.mid(11).split(QLatin1Char(','), Qt::SkipEmptyParts);
    }
    for (const QString &name : std::as_const(names)) {
        const auto &table = linkProfiles();
        const auto found = std::find_if(table.begin(), table.end(),
                                        [&](const LinkProfile &p) { return p.name == name; });
        // Names are looked up only when their turn comes, so an unknown one ends the program after
        // the profiles before it have run and printed their figures.
        if (found == table.end()) {
            std::fprintf(stderr, "bench_shaped_links: no profile %s\n", qPrintable(name));
            return 1;
        }
        if (!runProfile(*found, seconds))
            return 1;
    }
    return 0;
}
