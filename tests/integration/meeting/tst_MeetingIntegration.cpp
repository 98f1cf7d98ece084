// conference-headless clients with synthetic cameras in one meeting of meeting-service: the
// host's pod switches drive a guest's screen, the service's layout changes a guest's left column
// and its camera, a shared desktop appears and goes on every client, and each client shows the
// others' cameras as tiles with moving pictures.
#include "HeadlessMeeting.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Both the stateWhere calls that name it and the repeated probing in probedSize use this limit, in
// milliseconds. Waits without it run on the default limit of stateWhere.
constexpr int EVENT_MS = 30000;

// A state without "shown" gives an empty object, so a later lookup falls to the default its caller
// passes. The checks below pick that default to fail: toBool(true) where something must be hidden,
// toBool() where it must be visible.
QJsonObject shown(const QJsonObject &state)
{
    return state.value(QStringLiteral("shown")).toObject();
}

// Names of the tiles in a container of the shown screen whose pictures keep coming.
QStringList livelyTiles(const QJsonObject &state, const char *container, qint64 minFrames)
{
    // framesShown is a running total, so one call only proves that minFrames pictures were shown
    // up to now. Movement shows when a second call with a higher minimum succeeds too. A tile
    // without the field counts as 0 frames, and a missing container gives an empty list.
    QStringList names;
    for (const QJsonValue &tile : shown(state).value(QLatin1String(container)).toArray()) {
        const QJsonObject fields = tile.toObject();
        if (fields.value(QStringLiteral("framesShown")).toInteger() >= minFrames)
            names << fields.value(QStringLiteral("name")).toString();
    }
    names.sort();
    return names;
}

} // namespace

// QObject has to stay the first base, as moc requires. The private base lends the slots start,
// createMeeting, joinHost and the like without making them slots, so QTest does not run them as
// tests. One service started in initTestCase serves the three tests, and each test makes its own
// meeting in it.
class tst_MeetingIntegration : public QObject, private HeadlessMeeting
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void threeCamerasEachSeeTheOtherTwo();
    void hostDrivesTheGuestsPods();
    void serviceLayoutAndSharedDesktop();

private:
    // The picture size of a published stream as ffprobe reads it through the service, asked
    // again until it is the wanted one or the time is up; the last size read otherwise.
    QSize probedSize(const Meeting &meeting, const QString &stream, const QSize &wanted);

    // Handed to start as its directory. As a member it outlives the stop in cleanupTestCase, and
    // the directory is removed only when the test object goes.
    QTemporaryDir data;
};

// A failed check here makes QTest skip the test functions, so none of them runs without a started
// service. The directory is checked first because its path goes into start.
void tst_MeetingIntegration::initTestCase()
{
    QVERIFY(data.isValid());
    QVERIFY2(start(data.path(), {},
                   QStringLiteral("[media]\nsyntheticCamera=true\nsyntheticMicrophone=true\n")),
             qPrintable(errorText));
}

void tst_MeetingIntegration::cleanupTestCase()
{
    stop();
}

// QTest runs this after each test function, also after one that a failed QVERIFY left early, so
// clients of one test do not stay on into the next.
void tst_MeetingIntegration::cleanup()
{
    endClients(6000);
}

// If no probe ever reads a size, the result is the default QSize, which is invalid and differs
// from any real size, so the caller's QCOMPARE fails with both values printed. The stream's name
// is the publisher's clientID.
QSize tst_MeetingIntegration::probedSize(const Meeting &meeting, const QString &stream,
                                         const QSize &wanted)
{
    QSize size;
    QElapsedTimer clock;
    clock.start();
    // The time is looked at only between probes, so one begun just before the limit may still run
    // its own 30 s on top.
    while (size != wanted && clock.elapsed() < EVENT_MS) {
        QProcess probe;
        // The S: entries append strings to the connect command in the order the service's clients
        // use: name, meeting, host flag, user, meeting. The probe thus joins as a guest under the
        // guest's user id. The two-argument arg() fills both places of %1 in one pass. The
        // -rw_timeout is in microseconds, so 10 s, which lets ffprobe give up by itself before the
        // 30 s wait below ends.
        probe.start(QStringLiteral("ffprobe"),
                    {QStringLiteral("-v"), QStringLiteral("error"),
                     QStringLiteral("-select_streams"), QStringLiteral("v:0"),
                     QStringLiteral("-show_entries"), QStringLiteral("stream=width,height"),
                     QStringLiteral("-of"), QStringLiteral("csv=p=0"),
                     QStringLiteral("-rw_timeout"), QStringLiteral("10000000"),
                     QStringLiteral("-rtmp_conn"),
                     QStringLiteral("S:Probe S:%1 S:false S:%2 S:%1")
                         .arg(meeting.conferenceId, meeting.guestUserId),
                     QStringLiteral("rtmp://127.0.0.1:%1/conference/%2")
                         .arg(service().rtmpPort)
                         .arg(stream)});
        // False means a timeout as well as a program that did not start; both lead to another try
        // until the clock runs out. The second wait lets the killed process end before its
        // QProcess is destroyed.
        if (!probe.waitForFinished(30000)) {
            probe.kill();
            probe.waitForFinished();
            continue;
        }
        // The output "160,240" with its line end becomes two fields and QSize(160, 240). A probe
        // that found no stream prints nothing, which splits into a single empty field and leaves
        // the size as it was.
        const QList<QByteArray> fields = probe.readAllStandardOutput().trimmed().split(',');
        if (fields.size() == 2)
            size = QSize(fields[0].toInt(), fields[1].toInt());
    }
    return size;
}

void tst_MeetingIntegration::threeCamerasEachSeeTheOtherTwo()
{
    const Meeting meeting = createMeeting();
    HeadlessClient *host = joinHost(meeting);
    QVERIFY(host);
    HeadlessClient *ann = joinGuest(meeting, QStringLiteral("ann"), QStringLiteral("Ann"));
    QVERIFY(ann);
    HeadlessClient *bob = joinGuest(meeting, QStringLiteral("bob"), QStringLiteral("Bob"));
    QVERIFY(bob);

    // Guests may publish once the host's rights allow it; the host grants video to everyone.
    host->send(
        QStringLiteral("call updateGuestRights "
                       "'{\"VOIP\":\"true\",\"LIVE_VIDEO\":\"true\",\"TEXT_CHAT\":\"true\"}'"));
    // Both guests must have the right before any camera is started below. The returned state is
    // tested again, so the check rests on the state itself and not on how the wait ended.
    for (HeadlessClient *guest : {ann, bob}) {
        const QJsonObject allowed = guest->stateWhere(
            [](const QJsonObject &s) { return s.value(QStringLiteral("allowVideo")).toBool(); },
            EVENT_MS);
        QVERIFY(allowed.value(QStringLiteral("allowVideo")).toBool());
    }
    for (HeadlessClient *client : {host, ann, bob})
        client->send(QStringLiteral("call startStream cam on 0"));

    // Tiles are named by clientID and not by the display name given at joining, so "Ann" would
    // match no tile. The ids are collected first because each client is checked against the other
    // two.
    QHash<HeadlessClient *, QString> ids;
    for (HeadlessClient *client : {host, ann, bob})
        ids.insert(client, client->state().value(QStringLiteral("clientID")).toString());
    for (HeadlessClient *client : {host, ann, bob}) {
        QStringList others;
        for (HeadlessClient *other : {host, ann, bob}) {
            if (other != client)
                others << ids.value(other);
        }
        others.sort();
        // Moving pictures: each tile keeps showing new frames. The own camera has its tile too,
        // as its owner's view of what the others see.
        auto showsOthers = [&](const QJsonObject &s, qint64 frames) {
            const QStringList lively = livelyTiles(s, "strip", frames);
            return lively.contains(others.at(0)) && lively.contains(others.at(1));
        };
        // Two waits with rising minimums tell a running picture from a stuck one: a tile that
        // stops at 12 frames passes the first and fails the second.
        QVERIFY(showsOthers(
            client->stateWhere([&](const QJsonObject &s) { return showsOthers(s, 10); }, EVENT_MS),
            10));
        const QJsonObject later =
            client->stateWhere([&](const QJsonObject &s) { return showsOthers(s, 30); }, EVENT_MS);
        QVERIFY(showsOthers(later, 30));
        // The two others and the client's own tile; a duplicate or left-over tile would make it
        // more.
        QCOMPARE(shown(later).value(QStringLiteral("strip")).toArray().size(), 3);
        // The attendee rows show the cameras too.
        int cams = 0;
        for (const QJsonValue &row : shown(later).value(QStringLiteral("attendees")).toArray())
            cams += row.toObject().value(QStringLiteral("cam")).toBool() ? 1 : 0;
        QCOMPARE(cams, 3);
    }

    // The host's pod switches write the layout record each time, its capture settings
    // unchanged: no guest's camera starts again, so on every screen each tile stays, in its
    // place, and its picture goes on (a tile made anew would count its frames from 0).
    auto framesOf = [](const QJsonObject &s) {
        // The list keeps the strip's order, so that comparing two of them index by index also
        // notices tiles that changed places.
        QList<QPair<QString, qint64>> strip;
        for (const QJsonValue &tile : shown(s).value(QStringLiteral("strip")).toArray())
            strip.append({tile.toObject().value(QStringLiteral("name")).toString(),
                          tile.toObject().value(QStringLiteral("framesShown")).toInteger()});
        return strip;
    };
    // Must be taken before the first tap: it is the measure for the whole series of switches, and
    // a tile made anew in between shows up as a smaller count.
    QHash<HeadlessClient *, QList<QPair<QString, qint64>>> before;
    for (HeadlessClient *client : {host, ann, bob})
        before.insert(client, framesOf(client->state()));
    // std::pair deduces const char* for both members, which gives the pairs one common type
    // although the literals differ in length. Each round waits for both guests before the next
    // tap, so a switch is seen on its own and not overtaken by the one after it.
    for (const auto &[control, pod] :
         {std::pair{"btn_docCenter", "documentCenter"},
          std::pair{"btn_presentSlide", "slidePresenter"}, std::pair{"btn_home", "screenShare"}}) {
        host->send(QStringLiteral("tap ") + QLatin1String(control));
        for (HeadlessClient *guest : {ann, bob}) {
            const QJsonObject followed = guest->stateWhere(
                [pod](const QJsonObject &s) {
                    return shown(s).value(QStringLiteral("activePod")).toString() ==
                           QLatin1String(pod);
                },
                EVENT_MS);
            QCOMPARE(shown(followed).value(QStringLiteral("activePod")).toString(),
                     QString::fromLatin1(pod));
        }
    }
    for (HeadlessClient *client : {host, ann, bob}) {
        const QList<QPair<QString, qint64>> earlier = before.value(client);
        // Set by the predicate below and never set back to true, so one bad state among those
        // looked at is enough to fail the client.
        bool steady = true;
        const QJsonObject later = client->stateWhere(
            [&](const QJsonObject &s) {
                const QList<QPair<QString, qint64>> now = framesOf(s);
                bool moved = now.size() == earlier.size();
                // With different sizes moved starts as false and the loop does not run, which
                // keeps earlier[i] in range.
                for (qsizetype i = 0; i < now.size() && moved; ++i) {
                    if (now[i].first != earlier[i].first || now[i].second < earlier[i].second)
                        steady = false;
                    // For a tile that stood at 40 frames, 43 keeps the wait going, 46 counts as
                    // moved, and 12 means that it was made anew and ends the wait as not steady.
                    moved = moved && now[i].second > earlier[i].second + 5;
                }
                if (now.size() != earlier.size())
                    steady = false;
                // Ending on the first offence makes the returned state the offending one, and the
                // message below prints its strip.
                return !steady || moved;
            },
            EVENT_MS);
        QVERIFY2(steady,
                 qPrintable(QJsonDocument(shown(later).value(QStringLiteral("strip")).toArray())
                                .toJson(QJsonDocument::Compact)));
        // An empty strip before and after would pass as steady, with no tile compared; the count
        // excludes that.
        QCOMPARE(framesOf(later).size(), 3);
    }
}

void tst_MeetingIntegration::hostDrivesTheGuestsPods()
{
    const Meeting meeting = createMeeting();
    HeadlessClient *host = joinHost(meeting);
    QVERIFY(host);
    HeadlessClient *guest = joinGuest(meeting, QStringLiteral("guest"), QStringLiteral("Gia"));
    QVERIFY(guest);

    // Each pod differs from the one before it, so a guest that ignored a tap would still show the
    // earlier pod and fail. The series ends on screenShare, which the last part of the test relies
    // on.
    for (const auto &[control, pod] :
         {std::pair{"btn_presentSlide", "slidePresenter"},
          std::pair{"btn_docCenter", "documentCenter"},
          std::pair{"btn_videoConferencing", "liveVideo"}, std::pair{"btn_home", "screenShare"}}) {
        host->send(QStringLiteral("tap ") + QLatin1String(control));
        const QJsonObject state = guest->stateWhere(
            [pod](const QJsonObject &s) {
                return shown(s).value(QStringLiteral("activePod")).toString() == QLatin1String(pod);
            },
            EVENT_MS);
        QCOMPARE(shown(state).value(QStringLiteral("activePod")).toString(),
                 QString::fromLatin1(pod));
        // Read without a wait of its own: the guest has already followed by then.
        QCOMPARE(shown(host->state()).value(QStringLiteral("activePod")).toString(),
                 QString::fromLatin1(pod));
    }
    // A guest's own switch changes the guest's screen only.
    guest->send(QStringLiteral("tap btn_presentSlide"));
    // The loop left both screens on screenShare, so slidePresenter can only come from the guest's
    // own tap.
    QCOMPARE(shown(guest->stateWhere([](const QJsonObject &s) {
                 return shown(s).value("activePod").toString() == QLatin1String("slidePresenter");
             }))
                 .value("activePod")
                 .toString(),
             QStringLiteral("slidePresenter"));
    // That something does not happen cannot be waited for, so the host is given 1.5 s in which a
    // wrongly passed-on switch could arrive. It must then still show the pod of its own last tap.
    host->pump(1500);
    QCOMPARE(shown(host->state()).value(QStringLiteral("activePod")).toString(),
             QStringLiteral("screenShare"));
}

void tst_MeetingIntegration::serviceLayoutAndSharedDesktop()
{
    const Meeting meeting = createMeeting();
    HeadlessClient *host = joinHost(meeting);
    QVERIFY(host);
    HeadlessClient *guest = joinGuest(meeting, QStringLiteral("guest"), QStringLiteral("Gil"));
    QVERIFY(guest);

    // The guest publishes its camera at the size the layout asks for (none yet: the first row).
    host->send(
        QStringLiteral("call updateGuestRights '{\"VOIP\":\"true\",\"LIVE_VIDEO\":\"true\"}'"));
    // startStream below must come after the right has reached the guest, not merely after the host
    // has sent it.
    QVERIFY(guest
                ->stateWhere([](const QJsonObject &s) { return s.value("allowVideo").toBool(); },
                             EVENT_MS)
                .value("allowVideo")
                .toBool());
    guest->send(QStringLiteral("call startStream cam on 0"));
    const QString guestId = guest->state().value(QStringLiteral("clientID")).toString();
    // Fixes the size before the layout changes. As 160x240 differs from the 480x360 probed later,
    // a camera that simply ran on could not meet the second check.
    QCOMPARE(probedSize(meeting, guestId, QSize(160, 240)), QSize(160, 240));

    // The service's layout: the left column goes, the capture settings change.
    QCOMPARE(service()
                 .control("POST", QStringLiteral("/layout"),
                          {{QStringLiteral("conference_id"), meeting.conferenceId},
                           {QStringLiteral("slots"),
                            QJsonObject{
                                {QStringLiteral("fullscreen"), QStringLiteral("true")},
                                {QStringLiteral("liveVideoConferencingBoxSize"), 3},
                                {QStringLiteral("bigBoxVisible"), QStringLiteral("liveVideo")}}}})
                 .value(QStringLiteral("httpStatus"))
                 .toInt(),
             200);
    // Both effects must be in the same state. A missing leftPodsVisible reads as true, so an
    // incomplete state does not pass for a hidden column.
    const QJsonObject laidOut = guest->stateWhere([](const QJsonObject &s) {
        return !shown(s).value(QStringLiteral("leftPodsVisible")).toBool(true) &&
               shown(s).value(QStringLiteral("activePod")).toString() == QLatin1String("liveVideo");
    });
    QVERIFY(!shown(laidOut).value(QStringLiteral("leftPodsVisible")).toBool(true));
    // The camera was restarted with the layout's size, as the relayed stream shows.
    QCOMPARE(probedSize(meeting, guestId, QSize(480, 360)), QSize(480, 360));

    // A shared desktop shows on every client, fitted in its area, and goes again.
    const QJsonObject started =
        service().control("POST", QStringLiteral("/desktop/start"),
                          {{QStringLiteral("conference_id"), meeting.conferenceId}});
    QCOMPARE(started.value(QStringLiteral("httpStatus")).toInt(), 200);
    // Visible alone is not enough: the frame count shows that pictures of the desktop arrive as
    // well. On failure the end of the client's transcript is printed.
    for (HeadlessClient *client : {host, guest}) {
        const QJsonObject state = client->stateWhere(
            [](const QJsonObject &s) {
                const QJsonObject desktop = shown(s).value(QStringLiteral("desktop")).toObject();
                return desktop.value(QStringLiteral("visible")).toBool() &&
                       desktop.value(QStringLiteral("framesShown")).toInteger() > 3;
            },
            EVENT_MS);
        const QJsonObject desktop = shown(state).value(QStringLiteral("desktop")).toObject();
        QVERIFY2(desktop.value(QStringLiteral("framesShown")).toInteger() > 3,
                 qPrintable(client->transcript().right(2000)));
        // The logo gives way while the desktop is shown and must be back after the stop, which the
        // last loop checks.
        QVERIFY(!shown(state).value(QStringLiteral("logoVisible")).toBool(true));
    }
    QCOMPARE(service()
                 .control("POST", QStringLiteral("/desktop/stop"),
                          {{QStringLiteral("conference_id"), meeting.conferenceId}})
                 .value(QStringLiteral("httpStatus"))
                 .toInt(),
             200);
    // A missing desktop entry reads as visible, so the wait ends only on a state that says
    // outright that it is hidden.
    for (HeadlessClient *client : {host, guest}) {
        const QJsonObject state = client->stateWhere([](const QJsonObject &s) {
            return !shown(s)
                        .value(QStringLiteral("desktop"))
                        .toObject()
                        .value("visible")
                        .toBool(true);
        });
        QVERIFY(shown(state).value(QStringLiteral("logoVisible")).toBool());
    }
}

// Runs the tests under a QCoreApplication, so this process needs no display. The class with
// Q_OBJECT is defined in a .cpp, which is why its moc output is included below.
QTEST_GUILESS_MAIN(tst_MeetingIntegration)
#include "tst_MeetingIntegration.moc"
