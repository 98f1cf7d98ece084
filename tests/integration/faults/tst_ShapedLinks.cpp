// A meeting over links as phones have them: the client and the local meeting service in network
// namespaces of the test's own, the link between them delayed by vde_switch and wirefilter and
// limited and made lossy by nftables (ShapedLink.h). Sound keeps flowing over a slow uplink,
// pictures step down and up again with the link, a played stream catches up after a stall, the
// link-quality sign tells a good link from a poor one, and a newcomer sees the others' cameras
// after the play buffer. Needs root, nft, vde_switch and wirefilter; skips without.

#include "HeadlessMeeting.h"
#include "NetworkNamespace.h"
#include "ShapedLink.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <csignal>
#include <memory>
#include <vector>

namespace {

// The client's play buffer (StreamController's buffer time for camera streams).
constexpr int PLAY_BUFFER_MS = 1000;
constexpr int EVENT_MS = 30000;

QString &skipReason()
{
    static QString reason;
    return reason;
}

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QJsonObject shown(const QJsonObject &state)
{
    return state.value(QStringLiteral("shown")).toObject();
}

// The strip's tile of that stream, empty when there is none.
QJsonObject tileOf(const QJsonObject &state, const QString &name)
{
    for (const QJsonValue &tile : shown(state).value(QStringLiteral("strip")).toArray()) {
        if (tile.toObject().value(QStringLiteral("name")).toString() == name)
            return tile.toObject();
    }
    return {};
}

QJsonObject playOf(const QJsonObject &state, const QString &name)
{
    return tileOf(state, name).value(QStringLiteral("play")).toObject();
}

QJsonObject publishing(const QJsonObject &state)
{
    return state.value(QStringLiteral("session"))
        .toObject()
        .value(QStringLiteral("publishing"))
        .toObject();
}

} // namespace

class tst_ShapedLinks : public QObject, private HeadlessMeeting
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void soundKeepsFlowingOverA3gUplink();
    void picturesStepDownAndUpWithACongestedUplink();
    void playCatchesUpAfterAStall();
    void qualitySignReadsTheLink_data();
    void qualitySignReadsTheLink();
    void newcomerSeesPicturesAfterThePlayBuffer();

private:
    bool startMeeting();
    HeadlessClient *joinBehind(ShapedHost &link, const Meeting &meeting, const QString &label,
                               const QString &name);
    HeadlessClient *hostBehind(ShapedHost &link, const Meeting &meeting);
    // The host lets guests publish; the layout asks for its largest, smoothest pictures.
    bool allowAndLayOut(HeadlessClient *host, const Meeting &meeting,
                        const QList<HeadlessClient *> &guests);
    // Camera and microphone on; waits until the stream publishes both.
    bool publish(HeadlessClient *client);
    // Waits until `viewer` plays the sound and the pictures of `publisher`'s stream.
    bool waitForPlay(HeadlessClient *viewer, const QString &stream);
    std::unique_ptr<ShapedHost> link(const QString &profile);

    std::unique_ptr<QTemporaryDir> data;
    std::vector<std::unique_ptr<ShapedHost>> links;
};

void tst_ShapedLinks::initTestCase()
{
    if (skipReason().isEmpty())
        skipReason() = ShapedHost::prepareNetwork();
    if (!skipReason().isEmpty())
        QSKIP(qPrintable(QStringLiteral("shaped-link tests skipped: ") + skipReason()));
    QVERIFY2(QFileInfo(HeadlessClient::binaryPath()).isExecutable(),
             qPrintable(HeadlessClient::binaryPath()));
}

void tst_ShapedLinks::init()
{
    data = std::make_unique<QTemporaryDir>();
    QVERIFY(data->isValid());
    QVERIFY(startMeeting());
}

void tst_ShapedLinks::cleanup()
{
    endClients(8000);
    stop();
    links.clear();
}

bool tst_ShapedLinks::startMeeting()
{
    const QString at = ShapedHost::serviceAddress() + QStringLiteral(":0");
    if (!start(data->path(), {QStringLiteral("--http"), at, QStringLiteral("--rtmp"), at},
               QStringLiteral("[media]\nsyntheticCamera=true\nsyntheticMicrophone=true\n"))) {
        qWarning().noquote() << errorText;
        return false;
    }
    // The clients reach the service at its address on the network, not at the test's loopback.
    QFile settings(settingsFile);
    if (!settings.open(QIODevice::ReadOnly))
        return false;
    QByteArray text = settings.readAll();
    settings.close();
    text.replace("http://127.0.0.1:", "http://" + ShapedHost::serviceAddress().toUtf8() + ':');
    if (!settings.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    settings.write(text);
    return true;
}

std::unique_ptr<ShapedHost> tst_ShapedLinks::link(const QString &profile)
{
    QString error;
    std::unique_ptr<ShapedHost> host = ShapedHost::add(linkProfile(profile), &error);
    if (!host)
        qWarning().noquote() << "no shaped link:" << error;
    return host;
}

HeadlessClient *tst_ShapedLinks::joinBehind(ShapedHost &link, const Meeting &meeting,
                                            const QString &label, const QString &name)
{
    // Started in the link's namespace, the client stays there; its sign-in runs from there.
    return link.inside([&] { return joinGuest(meeting, label, name); });
}

HeadlessClient *tst_ShapedLinks::hostBehind(ShapedHost &link, const Meeting &meeting)
{
    return link.inside([&] { return joinHost(meeting); });
}

bool tst_ShapedLinks::allowAndLayOut(HeadlessClient *host, const Meeting &meeting,
                                     const QList<HeadlessClient *> &guests)
{
    host->send(
        QStringLiteral("call updateGuestRights '{\"VOIP\":\"true\",\"LIVE_VIDEO\":\"true\"}'"));
    for (HeadlessClient *guest : guests) {
        const QJsonObject allowed = guest->stateWhere(
            [](const QJsonObject &s) {
                return s.value(QStringLiteral("allowVideo")).toBool() &&
                       s.value(QStringLiteral("allowAudio")).toBool();
            },
            EVENT_MS);
        if (!allowed.value(QStringLiteral("allowVideo")).toBool())
            return false;
    }
    const QJsonObject answer =
        service().control("POST", QStringLiteral("/layout"),
                          {{QStringLiteral("conference_id"), meeting.conferenceId},
                           {QStringLiteral("slots"),
                            QJsonObject{{QStringLiteral("liveVideoConferencingBoxSize"), 5},
                                        {QStringLiteral("liveVideoConferencingBoxQuality"), 1}}}});
    return answer.value(QStringLiteral("httpStatus")).toInt() == 200;
}

bool tst_ShapedLinks::publish(HeadlessClient *client)
{
    client->send(QStringLiteral("call startStream cam on 0"));
    client->send(QStringLiteral("call startStream mic on"));
    const QJsonObject state = client->stateWhere(
        [](const QJsonObject &s) {
            const QJsonObject sent = publishing(s);
            return sent.value(QStringLiteral("videoTags")).toInteger() > 10 &&
                   sent.value(QStringLiteral("audioTags")).toInteger() > 10;
        },
        EVENT_MS);
    return publishing(state).value(QStringLiteral("audioTags")).toInteger() > 10;
}

bool tst_ShapedLinks::waitForPlay(HeadlessClient *viewer, const QString &stream)
{
    const QJsonObject state = viewer->stateWhere(
        [&](const QJsonObject &s) {
            const QJsonObject play = playOf(s, stream);
            return play.value(QStringLiteral("soundPlayed")).toInteger() > 20 &&
                   tileOf(s, stream).value(QStringLiteral("framesShown")).toInteger() > 0;
        },
        60000);
    return playOf(state, stream).value(QStringLiteral("soundPlayed")).toInteger() > 20;
}

void tst_ShapedLinks::soundKeepsFlowingOverA3gUplink()
{
    const Meeting meeting = createMeeting();
    HeadlessClient *host = joinHost(meeting);
    QVERIFY(host);
    links.push_back(link(QStringLiteral("3g")));
    QVERIFY(links.back());
    HeadlessClient *guest =
        joinBehind(*links.back(), meeting, QStringLiteral("guest"), QStringLiteral("Gia"));
    QVERIFY(guest);
    QVERIFY(allowAndLayOut(host, meeting, {guest}));
    QVERIFY(publish(guest));
    const QString stream = clientIdOf(guest);
    QVERIFY2(waitForPlay(host, stream), qPrintable(host->transcript().right(3000)));

    // A minute of the guest's sound at the host, while its pictures ask for far more than the
    // uplink carries.
    const QJsonObject first = playOf(host->state(), stream);
    QElapsedTimer clock;
    clock.start();
    QJsonObject last = first;
    qint64 framesAtStart = tileOf(host->state(), stream).value("framesShown").toInteger();
    while (clock.elapsed() < 60000) {
        host->pump(2000);
        last = playOf(host->state(), stream);
        QVERIFY2(last.value(QStringLiteral("soundGaps")).toInt() ==
                     first.value(QStringLiteral("soundGaps")).toInt(),
                 qPrintable(QStringLiteral("a gap in the sound after %1 ms (longest %2 ms)")
                                .arg(clock.elapsed())
                                .arg(last.value(QStringLiteral("longestSoundGapMs")).toInt())));
    }
    const QJsonObject guestState = guest->state();
    const QJsonObject sent = publishing(guestState);
    qInfo().noquote() << "3g: sound played"
                      << last.value("soundPlayed").toInteger() -
                             first.value("soundPlayed").toInteger()
                      << "pictures shown"
                      << tileOf(host->state(), stream).value("framesShown").toInteger() -
                             framesAtStart
                      << "video bit rate" << sent.value("videoBitRate").toInteger() << "step"
                      << sent.value("adaptationStep").toInt() << "video dropped"
                      << sent.value("videoDropped").toInteger() << "audio dropped"
                      << sent.value("audioDropped").toInteger();
    // A minute of sound at about 30 pieces a second came, and none was given up on the way.
    QVERIFY(last.value(QStringLiteral("soundPlayed")).toInteger() -
                first.value(QStringLiteral("soundPlayed")).toInteger() >
            1000);
    QCOMPARE(sent.value(QStringLiteral("audioDropped")).toInteger(), 0);
}

void tst_ShapedLinks::picturesStepDownAndUpWithACongestedUplink()
{
    const Meeting meeting = createMeeting();
    HeadlessClient *host = joinHost(meeting);
    QVERIFY(host);
    links.push_back(link(QStringLiteral("congested")));
    QVERIFY(links.back());
    ShapedHost &uplink = *links.back();
    HeadlessClient *guest =
        joinBehind(uplink, meeting, QStringLiteral("guest"), QStringLiteral("Cal"));
    QVERIFY(guest);
    QVERIFY(allowAndLayOut(host, meeting, {guest}));
    QVERIFY(publish(guest));
    const QString stream = clientIdOf(guest);
    QVERIFY(waitForPlay(host, stream));

    bool tileLost = false;
    auto watchTile = [&] {
        if (tileOf(host->state(), stream).isEmpty())
            tileLost = true;
    };
    // What the pictures take on the full uplink, once they have settled.
    const QJsonObject settled = guest->stateWhere(
        [](const QJsonObject &s) {
            return publishing(s).value(QStringLiteral("adaptationStep")).toInt() == 0;
        },
        EVENT_MS);
    QCOMPARE(publishing(settled).value(QStringLiteral("adaptationStep")).toInt(), 0);
    guest->pump(4000);
    watchTile();
    const qint64 full =
        publishing(guest->state()).value(QStringLiteral("videoBitRate")).toInteger();
    QVERIFY(full > 0);

    // The fall, held for 20 s here instead of the profile's minute.
    const LinkProfile &profile = uplink.profile();
    QString error;
    QVERIFY2(uplink.setUplink(profile.fallenUpKbit, &error), qPrintable(error));
    QElapsedTimer sinceFall;
    sinceFall.start();
    const QJsonObject fallen = guest->stateWhere(
        [&](const QJsonObject &s) {
            return publishing(s).value(QStringLiteral("videoBitRate")).toInteger() < full * 3 / 4;
        },
        5000);
    const qint64 fallMs = sinceFall.elapsed();
    QVERIFY2(publishing(fallen).value(QStringLiteral("videoBitRate")).toInteger() < full * 3 / 4,
             qPrintable(QStringLiteral("%1 bit/s after %2 ms, %3 before the fall")
                            .arg(publishing(fallen).value("videoBitRate").toInteger())
                            .arg(fallMs)
                            .arg(full)));
    while (sinceFall.elapsed() < 20000) {
        guest->pump(1000);
        watchTile();
    }
    const QJsonObject low = publishing(guest->state());
    QVERIFY(low.value(QStringLiteral("adaptationStep")).toInt() > 0);

    QVERIFY2(uplink.setUplink(profile.upKbit, &error), qPrintable(error));
    QElapsedTimer sinceRecovery;
    sinceRecovery.start();
    QJsonObject back;
    while (sinceRecovery.elapsed() < 30000) {
        back = publishing(guest->state());
        if (back.value(QStringLiteral("adaptationStep")).toInt() == 0 &&
            back.value(QStringLiteral("videoBitRate")).toInteger() >= full * 3 / 4)
            break;
        guest->pump(1000);
        watchTile();
    }
    qInfo().noquote() << "congested: full" << full << "bit/s, fell below 3/4 after" << fallMs
                      << "ms, at" << low.value("videoBitRate").toInteger() << "bit/s (step"
                      << low.value("adaptationStep").toInt() << "), back after"
                      << sinceRecovery.elapsed() << "ms at"
                      << back.value("videoBitRate").toInteger();
    QCOMPARE(back.value(QStringLiteral("adaptationStep")).toInt(), 0);
    QVERIFY(back.value(QStringLiteral("videoBitRate")).toInteger() >= full * 3 / 4);
    watchTile();
    QVERIFY2(!tileLost, "the guest's tile went away on the host");
}

void tst_ShapedLinks::playCatchesUpAfterAStall()
{
    const Meeting meeting = createMeeting();
    links.push_back(link(QStringLiteral("wifi")));
    QVERIFY(links.back());
    ShapedHost &hostLink = *links.back();
    HeadlessClient *host = hostBehind(hostLink, meeting);
    QVERIFY(host);
    HeadlessClient *guest = joinGuest(meeting, QStringLiteral("guest"), QStringLiteral("Sol"));
    QVERIFY(guest);
    QVERIFY(allowAndLayOut(host, meeting, {guest}));
    QVERIFY(publish(guest));
    const QString stream = clientIdOf(guest);
    QVERIFY(waitForPlay(host, stream));
    const qint64 streamStart =
        publishing(guest->state()).value(QStringLiteral("streamStartMs")).toInteger();
    auto soundLateness = [&](const QJsonObject &play) {
        return play.value(QStringLiteral("soundPlayedAtMs")).toInteger() -
               (streamStart + play.value(QStringLiteral("soundTimestampMs")).toInteger());
    };
    const qint64 before = soundLateness(playOf(host->state(), stream));

    // Ten seconds in which the host's client gets nothing, then everything at once: the phone
    // froze the app (or its radio held the data back) while the kernel kept receiving. A cut of
    // the network as long would end in the silence watch's new connection and a fresh player.
    const QList<pid_t> frozen = hostLink.processes();
    QVERIFY(!frozen.isEmpty());
    for (pid_t pid : frozen)
        QVERIFY(::kill(pid, SIGSTOP) == 0);
    QTest::qWait(10000);
    for (pid_t pid : frozen)
        ::kill(pid, SIGCONT);
    const qint64 resumed = steadyMs();
    QElapsedTimer sinceStall;
    sinceStall.start();
    QJsonObject play;
    qint64 worst = 0;
    auto caughtUp = [&](const QJsonObject &p) {
        return p.value(QStringLiteral("catchUps")).toInt() > 0 &&
               p.value(QStringLiteral("soundPlayedAtMs")).toInteger() > resumed &&
               soundLateness(p) <= PLAY_BUFFER_MS + 1000;
    };
    do {
        host->pump(100);
        play = playOf(host->state(), stream);
        worst = std::max<qint64>(worst, play.value(QStringLiteral("behindMs")).toInt());
    } while (sinceStall.elapsed() < 5000 && !caughtUp(play));
    qInfo().noquote() << "stall: lateness before" << before << "ms, after" << soundLateness(play)
                      << "ms within" << sinceStall.elapsed() << "ms; most held behind" << worst
                      << "ms; catch-ups" << play.value("catchUps").toInt();
    QVERIFY2(caughtUp(play), qPrintable(QStringLiteral("still %1 ms late, %2 ms held")
                                            .arg(soundLateness(play))
                                            .arg(play.value("behindMs").toInt())));
    QVERIFY(play.value(QStringLiteral("behindMs")).toInt() <= PLAY_BUFFER_MS + 1000);
    QCOMPARE(
        host->state().value(QStringLiteral("session")).toObject().value("reconnectCount").toInt(),
        0);
}

void tst_ShapedLinks::qualitySignReadsTheLink_data()
{
    QTest::addColumn<QString>("profile");
    QTest::addColumn<QString>("quality");
    QTest::newRow("wifi") << QStringLiteral("wifi") << QStringLiteral("good");
    QTest::newRow("edge") << QStringLiteral("edge") << QStringLiteral("poor");
}

void tst_ShapedLinks::qualitySignReadsTheLink()
{
    QFETCH(QString, profile);
    QFETCH(QString, quality);
    const Meeting meeting = createMeeting();
    HeadlessClient *host = joinHost(meeting);
    QVERIFY(host);
    links.push_back(link(profile));
    QVERIFY(links.back());
    HeadlessClient *guest =
        joinBehind(*links.back(), meeting, QStringLiteral("guest"), QStringLiteral("Ida"));
    QVERIFY(guest);
    QVERIFY(allowAndLayOut(host, meeting, {guest}));
    // Both publish: the guest's uplink carries its camera, its downlink the host's.
    QVERIFY(publish(host));
    QVERIFY(publish(guest));
    auto link = [](const QJsonObject &s) {
        return shown(s).value(QStringLiteral("link")).toObject();
    };
    const QJsonObject reading = guest->stateWhere(
        [&](const QJsonObject &s) {
            return link(s).value(QStringLiteral("quality")).toString() == quality &&
                   link(s).value(QStringLiteral("roundTripMs")).toInt() >= 0;
        },
        40000);
    qInfo().noquote() << profile << "reads"
                      << QJsonDocument(link(reading)).toJson(QJsonDocument::Compact);
    QCOMPARE(link(reading).value(QStringLiteral("quality")).toString(), quality);
    QVERIFY(!link(reading).value(QStringLiteral("reason")).toString().isEmpty());
    // And it stays so: a reading, not a moment.
    guest->pump(5000);
    QCOMPARE(link(guest->state()).value(QStringLiteral("quality")).toString(), quality);
}

void tst_ShapedLinks::newcomerSeesPicturesAfterThePlayBuffer()
{
    const Meeting meeting = createMeeting();
    HeadlessClient *host = joinHost(meeting);
    QVERIFY(host);
    HeadlessClient *ann = joinGuest(meeting, QStringLiteral("ann"), QStringLiteral("Ann"));
    QVERIFY(ann);
    QVERIFY(allowAndLayOut(host, meeting, {ann}));
    // The scheduled key frames come every 2 s.
    QVERIFY(publish(host));
    QVERIFY(publish(ann));
    const QString hostStream = clientIdOf(host);
    const QString annStream = clientIdOf(ann);
    QVERIFY(waitForPlay(ann, hostStream));

    // Over a few arrivals, so that a newcomer that happens to come just before a scheduled key
    // frame does not make the figure.
    QList<qint64> waits;
    QList<qint64> arrivals;
    for (int round = 0; round < 5; ++round) {
        // More than a second after the last key frame a publisher made out of schedule (its
        // camera's start, the previous newcomer): at most one a second is made.
        host->pump(1500);
        const QString label = QStringLiteral("newcomer%1").arg(round);
        HeadlessClient *newcomer = joinGuest(meeting, label, QStringLiteral("New%1").arg(round));
        QVERIFY(newcomer);
        const qint64 joined = steadyMs();
        const QJsonObject state = newcomer->stateWhere(
            [&](const QJsonObject &s) {
                return playOf(s, hostStream).value("firstPictureAtMs").toInteger() > 0 &&
                       playOf(s, annStream).value("firstPictureAtMs").toInteger() > 0;
            },
            EVENT_MS);
        for (const QString &stream : {hostStream, annStream}) {
            const QJsonObject play = playOf(state, stream);
            const qint64 first = play.value("firstPictureAtMs").toInteger();
            QVERIFY2(first > 0, qPrintable(newcomer->transcript().right(3000)));
            waits.append(first - joined);
            arrivals.append(play.value("firstArrivalAtMs").toInteger() - joined);
        }
        newcomer->send(QStringLiteral("quit"));
    }
    qInfo().noquote() << "first pictures after joining (ms):" << waits
                      << "first media arrived after" << arrivals;
    for (qint64 wait : std::as_const(waits))
        QVERIFY2(wait <= PLAY_BUFFER_MS + 300, qPrintable(QStringLiteral("%1 ms").arg(wait)));
}

int main(int argc, char **argv)
{
    // Before Qt makes any thread: the namespace is the calling thread's.
    skipReason() = NetworkNamespace::enter();
    QCoreApplication application(argc, argv);
    tst_ShapedLinks test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ShapedLinks.moc"
