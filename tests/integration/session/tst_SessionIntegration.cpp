/*
 * Tests the life of a session with real client processes against a local meeting service: signing
 * in, reconnecting, logging out, the end of a meeting, removal and private mode. A test creates
 * its own meeting, signs clients in, then acts through a client command or a control request to
 * the service and reads the outcome from the clients' output. Waiting for a notification or event
 * consumes it, so the order of waits for one name matters. To show that something did not happen,
 * a test looks at the output after a mark, or from position 0 for the whole run. The service is
 * shared by all tests, while the clients are ended after each one.
 */
#include "HeadlessMeeting.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

constexpr int EVENT_MS = 30000;

// Reads a text field of a notification's body. A missing body or key gives an empty string, so the
// result of a timed-out wait fails a comparison with real text.
QString bodyText(const QJsonObject &line, const char *key)
{
    return line.value(QStringLiteral("body")).toObject().value(QLatin1String(key)).toString();
}

} // namespace

// Uses the base class's join functions as they are. They return once the attendee list has come,
// so a test that needs chat history, rights or layout waits for these itself.
class tst_SessionIntegration : public QObject, private HeadlessMeeting
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void hostAndGuestReachTheMeeting();
    void hostLayoutAndSlideWritesReachGuestsOnly();
    void droppedConnectionsReconnectThenTheLossIsReported();
    void logoutLeavesWithoutReconnection();
    void endOfTheMeeting();
    void removalByTheHost_data();
    void removalByTheHost();
    void privateModeListsAttendeesFromTheirObject();

private:
    // Removed before the base class's destructor runs, which is why cleanupTestCase() stops the
    // service explicitly.
    QTemporaryDir data;
};

void tst_SessionIntegration::initTestCase()
{
    QVERIFY(data.isValid());
    QVERIFY2(start(data.path()), qPrintable(errorText));
}

void tst_SessionIntegration::cleanupTestCase()
{
    stop();
}

void tst_SessionIntegration::cleanup()
{
    endClients();
}

void tst_SessionIntegration::hostAndGuestReachTheMeeting()
{
    const Meeting meeting = createMeeting();
    // A control answer without an ID leaves this empty; the test then ends before any client is
    // started.
    QVERIFY(!meeting.conferenceId.isEmpty());

    HeadlessClient *host = joinHost(meeting);
    QVERIFY(host);
    // One state is read and used for the ID, the connection and the meeting, so the three checks
    // describe the same moment.
    const QJsonObject hostState = host->state();
    const QString hostId = hostState.value(QStringLiteral("clientID")).toString();
    QVERIFY(!hostId.isEmpty());
    QVERIFY(hostState.value(QStringLiteral("session")).toObject().value("connected").toBool());
    QCOMPARE(hostState.value(QStringLiteral("conference_id")).toString(), meeting.conferenceId);
    // The first calls and syncs: chat history, guest rights, the typing poll.
    QVERIFY(!host->notification(QStringLiteral("receiveEntireMessages")).isEmpty());
    QVERIFY(!host->notification(QStringLiteral("setGuestRights")).isEmpty());
    QVERIFY(!host->notification(QStringLiteral("updateTypingStatus"), EVENT_MS).isEmpty());

    HeadlessClient *guest = joinGuest(meeting, QStringLiteral("guest"), QStringLiteral("Gus"));
    QVERIFY(guest);
    // The two IDs must differ, because the checks below tell host and guest apart by ID alone.
    const QString guestId = clientIdOf(guest);
    QVERIFY(!guestId.isEmpty());
    QVERIFY(guestId != hostId);

    // The host was in the meeting first, so it is the one told of the newcomer.
    const QJsonObject joined = host->notification(QStringLiteral("newUserConnected"));
    QCOMPARE(bodyText(joined, "ID"), guestId);
    QCOMPARE(bodyText(joined, "NAME"), QStringLiteral("Gus"));

    // The guest's list holds both, with the host marked as operator.
    QJsonObject list;
    // joinGuest() has already consumed the first list, so the kept lines are searched instead. The
    // loop does not stop at a match, which leaves the most recent list in `list`.
    for (const QJsonObject &line : guest->lines()) {
        if (line.value("name").toString() == QLatin1String("populateAttendeesList"))
            list = line.value(QStringLiteral("body")).toObject();
    }
    QCOMPARE(list.value(QStringLiteral("TOTAL")).toInt(), 2);
    // Entries are numbered from zero, so a TOTAL of 2 means ID-0 and ID-1. Which of the two comes
    // first is left open here.
    QStringList ids{list.value("ID-0").toString(), list.value("ID-1").toString()};
    QVERIFY(ids.contains(hostId));
    QVERIFY(ids.contains(guestId));
    QCOMPARE(list.value(QStringLiteral("forceRedrawOfIcons")).toBool(), true);
    QVERIFY(!guest->notification(QStringLiteral("updateTypingStatus"), EVENT_MS).isEmpty());

    // A chat message reaches the other client.
    host->send(QStringLiteral("chat Everyone hello from the host"));
    // The word after "chat" in the command is the receiver and the rest is the text. The sender
    // arrives as a client ID and not as a display name.
    const QJsonObject message = guest->notification(QStringLiteral("newMessage"), EVENT_MS);
    QCOMPARE(bodyText(message, "chatMessage"), QStringLiteral("hello from the host"));
    QCOMPARE(bodyText(message, "from"), hostId);
    QCOMPARE(bodyText(message, "to"), QStringLiteral("Everyone"));
}

void tst_SessionIntegration::hostLayoutAndSlideWritesReachGuestsOnly()
{
    const Meeting meeting = createMeeting();
    HeadlessClient *host = joinHost(meeting);
    QVERIFY(host);
    HeadlessClient *guest = joinGuest(meeting, QStringLiteral("guest"), QStringLiteral("Gus"));
    QVERIFY(guest);
    // The guest's first notices of both objects.
    QVERIFY(!guest->notification(QStringLiteral("changeScreenLayout"), EVENT_MS).isEmpty());
    // Consuming these first notices keeps them out of the waits below, which are meant for the
    // host's changes.
    QVERIFY(
        !guest->notification(QStringLiteral("slidePresenterOptionsChange"), EVENT_MS).isEmpty());

    // One mark before both writes serves the two checks on the host's own output further down.
    const int hostBefore = host->mark();
    host->send(QStringLiteral("call updateScreenLayout liveVideo"));
    // Matching on the new value passes over any layout notice that carries another one.
    const QJsonObject layout = guest->notificationWhere(
        QStringLiteral("changeScreenLayout"),
        [](const QJsonValue &body) {
            return body.toObject().value(QStringLiteral("bigBoxVisible")).toString() ==
                   QLatin1String("liveVideo");
        },
        EVENT_MS);
    QVERIFY(!layout.isEmpty());

    host->send(
        QStringLiteral("call updatePresentSlideObject '[\"Deck\",3,\"http://x/slides/1\"]'"));
    // The slide was written as an array of three entries, so the size picks out that record; its
    // contents are compared afterwards.
    const QJsonObject slide = guest->notificationWhere(
        QStringLiteral("slidePresenterOptionsChange"),
        [](const QJsonValue &body) { return body.toArray().size() == 3; }, EVENT_MS);
    const QJsonArray record = slide.value(QStringLiteral("body")).toArray();
    QCOMPARE(record.size(), 3);
    QCOMPARE(record.at(0).toString(), QStringLiteral("Deck"));
    QCOMPARE(record.at(1).toInt(), 3);

    // The writer's own notices change nothing on its side.
    QVERIFY(!host->sawSince(hostBefore, QStringLiteral("changeScreenLayout"), 2000));
    // The check before this one has already waited two seconds for output, so no more time is
    // needed.
    QVERIFY(!host->sawSince(hostBefore, QStringLiteral("slidePresenterOptionsChange"), 0));

    // A guest's layout request writes nothing.
    const int guestBefore = guest->mark();
    guest->send(QStringLiteral("call updateScreenLayout screenShare"));
    QVERIFY(!guest->sawSince(guestBefore, QStringLiteral("changeScreenLayout"), 2000));
}

// Drops the host's connection four times: the first three must each lead to a new connection, the
// fourth to a report of the loss.
void tst_SessionIntegration::droppedConnectionsReconnectThenTheLossIsReported()
{
    const Meeting meeting = createMeeting();
    HeadlessClient *host = joinHost(meeting);
    QVERIFY(host);

    // Holds the IDs used so far, with the current one last. That one is dropped next, and a new ID
    // must not be among them.
    QStringList seen{clientIdOf(host)};
    for (int drop = 1; drop <= 3; ++drop) {
        const QJsonObject dropped = service().control("POST", QStringLiteral("/drop-connection"),
                                                      {{QStringLiteral("client_id"), seen.last()}});
        // Confirms that the service accepted the drop; otherwise the wait below would be for a
        // reconnection nobody caused.
        QCOMPARE(dropped.value(QStringLiteral("httpStatus")).toInt(), 200);
        const QJsonObject state = host->stateWhere(
            [&seen](const QJsonObject &s) {
                return s.value("session").toObject().value("connected").toBool() &&
                       !seen.contains(s.value(QStringLiteral("clientID")).toString());
            },
            EVENT_MS);
        const QString id = state.value(QStringLiteral("clientID")).toString();
        QVERIFY2(!seen.contains(id), qPrintable(id));
        // The count rises by one with each drop and is not reset by a successful reconnection: 1,
        // 2, then 3.
        QCOMPARE(state.value("session").toObject().value("reconnectCount").toInt(), drop);
        // Each reconnection fetches the attendee list and the chat again.
        QVERIFY(!host->notificationWhere(
                         QStringLiteral("populateAttendeesList"),
                         [&id](const QJsonValue &body) {
                             return body.toObject().value(QStringLiteral("ID-0")).toString() == id;
                         },
                         EVENT_MS)
                     .isEmpty());
        seen.append(id);
    }
    // Position 0 covers the whole output, so this has to come before the fourth drop, which does
    // cause the notification.
    QVERIFY(!host->sawSince(0, QStringLiteral("netconnectionDestroyed"), 0));

    service().control("POST", QStringLiteral("/drop-connection"),
                      {{QStringLiteral("client_id"), seen.last()}});
    QVERIFY(!host->notification(QStringLiteral("netconnectionDestroyed"), EVENT_MS).isEmpty());
    QJsonObject popup;
    // Other popups may come first and are skipped. A timeout returns an empty object, which ends
    // the loop and makes the message comparison fail.
    do {
        popup = host->event(QStringLiteral("popup"), EVENT_MS);
    } while (!popup.isEmpty() && popup.value(QStringLiteral("title")).toString() !=
                                     QLatin1String("Server Connection Interrupted"));
    QCOMPARE(popup.value(QStringLiteral("message")).toString(),
             QStringLiteral("Your connection may experience technical difficulties, please try "
                            "again."));
    // Once the loss has been reported, the count starts from zero again.
    QCOMPARE(host->state().value("session").toObject().value("reconnectCount").toInt(), 0);

    // Closing the popup leaves the meeting as the logout button does.
    host->send(QStringLiteral("popup close"));
    QVERIFY(!host->notification(QStringLiteral("logoutSuccess"), EVENT_MS).isEmpty());
    // Lets the client finish leaving before the flag is read, which must be false again
    // afterwards.
    host->pump(1000);
    QVERIFY(!host->state().value(QStringLiteral("isLogoutClick")).toBool());
}

void tst_SessionIntegration::logoutLeavesWithoutReconnection()
{
    const Meeting meeting = createMeeting();
    HeadlessClient *host = joinHost(meeting);
    QVERIFY(host);
    HeadlessClient *guest = joinGuest(meeting, QStringLiteral("guest"), QStringLiteral("Gus"));
    QVERIFY(guest);
    // Read while the guest is still connected, as it is needed later to recognise the host's
    // notice of the departure.
    const QString guestId = clientIdOf(guest);

    const int beforeLogout = guest->mark();
    guest->send(QStringLiteral("logout"));
    QVERIFY(!guest->notification(QStringLiteral("logoutSuccess"), EVENT_MS).isEmpty());
    const QJsonObject page = guest->event(QStringLiteral("browser"), EVENT_MS);
    // The page name is appended directly, so baseUrl() has to end with a slash.
    QCOMPARE(page.value(QStringLiteral("url")).toString(), service().baseUrl() + "logout.html");
    QCOMPARE(bodyText(host->notification(QStringLiteral("newUserDisconnected"), EVENT_MS), "ID"),
             guestId);

    // Gives an unwanted reconnection two seconds to show itself before the state is read.
    guest->pump(2000);
    const QJsonObject state = guest->state();
    QVERIFY(!state.value(QStringLiteral("isLogoutClick")).toBool());
    QVERIFY(!state.value("session").toObject().value("connected").toBool());
    QCOMPARE(state.value(QStringLiteral("screen")).toString(), QStringLiteral("TivoraLoginView"));
    // Signing in may produce this notification rightly, so only the output after the logout
    // counts. The next check has no such case and covers the whole run.
    QVERIFY(!guest->sawSince(beforeLogout, QStringLiteral("connectRemoteObject"), 0));
    QVERIFY(!guest->sawSince(0, QStringLiteral("netconnectionDestroyed"), 0));
}

void tst_SessionIntegration::endOfTheMeeting()
{
    const Meeting meeting = createMeeting();
    HeadlessClient *host = joinHost(meeting);
    QVERIFY(host);
    HeadlessClient *guest = joinGuest(meeting, QStringLiteral("guest"), QStringLiteral("Gus"));
    QVERIFY(guest);
    // The address is built from the test service's own base, so it can be compared in full with
    // what the clients open.
    const QString page = service().baseUrl() + QStringLiteral("thanks.html");

    // The end is ordered through the service and not by the host's client, so the host is on the
    // receiving side like the guest.
    const QJsonObject ended =
        service().control("POST", QStringLiteral("/meeting/end"),
                          {{QStringLiteral("conference_id"), meeting.conferenceId},
                           {QStringLiteral("message"), QStringLiteral("See you next week")},
                           {QStringLiteral("page"), page}});
    QCOMPARE(ended.value(QStringLiteral("httpStatus")).toInt(), 200);

    for (HeadlessClient *client : {host, guest}) {
        QVERIFY(!client->notification(QStringLiteral("logoutEndMeeting"), EVENT_MS).isEmpty());
        QJsonObject popup;
        // Skips popups with other titles, for instance one already shown at sign-in, and stops at
        // the empty object of a timeout.
        do {
            popup = client->event(QStringLiteral("popup"), EVENT_MS);
        } while (!popup.isEmpty() && popup.value(QStringLiteral("title")).toString() !=
                                         QLatin1String("Meeting Has Ended"));
        QCOMPARE(popup.value(QStringLiteral("message")).toString(),
                 QStringLiteral("See you next week"));
        QJsonObject opened;
        // Other pages may be opened before the one given with the request; they are passed over in
        // the same way.
        do {
            opened = client->event(QStringLiteral("browser"), EVENT_MS);
        } while (!opened.isEmpty() && opened.value(QStringLiteral("url")).toString() != page);
        QCOMPARE(opened.value(QStringLiteral("url")).toString(), page);
        // Leaves time for the connection to close, so that the state shows the final result.
        client->pump(1000);
        const QJsonObject state = client->state();
        QVERIFY(!state.value("session").toObject().value("connected").toBool());
        QVERIFY(!state.value(QStringLiteral("isLogoutClick")).toBool());
        // Pressing OK returns to the screen below the meeting screen.
        client->send(QStringLiteral("popup close"));
        // The popup command is handled in the other process, so the client gets half a second
        // before its screen is read.
        client->pump(500);
        QCOMPARE(client->state().value(QStringLiteral("screen")).toString(),
                 QStringLiteral("TivoraLoginView"));
        QVERIFY(!client->sawSince(0, QStringLiteral("netconnectionDestroyed"), 0));
    }
}

void tst_SessionIntegration::removalByTheHost_data()
{
    // Each row pairs the control route with the page the removed guest must be shown: /kick with
    // dismiss.html, /ban with ban.html.
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("page");
    QTest::newRow("kick") << "/kick"
                          << "dismiss.html";
    QTest::newRow("ban") << "/ban"
                         << "ban.html";
}

void tst_SessionIntegration::removalByTheHost()
{
    QFETCH(QString, route);
    QFETCH(QString, page);
    const Meeting meeting = createMeeting();
    HeadlessClient *host = joinHost(meeting);
    QVERIFY(host);
    HeadlessClient *guest = joinGuest(meeting, QStringLiteral("guest"), QStringLiteral("Gus"));
    QVERIFY(guest);
    const QString guestId = clientIdOf(guest);

    service().control("POST", route, {{QStringLiteral("client_id"), guestId}});

    // A removed guest goes through the same logout notification as one who leaves by choice.
    QVERIFY(!guest->notification(QStringLiteral("logoutSuccess"), EVENT_MS).isEmpty());
    QCOMPARE(guest->event(QStringLiteral("browser"), EVENT_MS).value("url").toString(),
             service().baseUrl() + "logout.html");
    // The second wait returns the next browser line, so the logout page has to open first and the
    // page for the removal directly after it.
    QCOMPARE(guest->event(QStringLiteral("browser"), EVENT_MS).value("url").toString(),
             service().baseUrl() + page);
    guest->pump(1500);
    const QJsonObject state = guest->state();
    QCOMPARE(state.value(QStringLiteral("screen")).toString(), QStringLiteral("TivoraLoginView"));
    // Either no popup is left, or the first is the tips popup; a first popup with another title
    // fails the test.
    QVERIFY(state.value(QStringLiteral("popups")).toArray().isEmpty() ||
            state.value(QStringLiteral("popups")).toArray().first().toObject().value("title") ==
                QLatin1String("Tips for Best Performance"));
    QVERIFY(!state.value(QStringLiteral("isLogoutClick")).toBool());
    QVERIFY(!guest->sawSince(0, QStringLiteral("netconnectionDestroyed"), 0));
    // The host's notice may have come long before this point, but lines are kept, so it is still
    // found.
    QCOMPARE(bodyText(host->notification(QStringLiteral("newUserDisconnected"), EVENT_MS), "ID"),
             guestId);
}

void tst_SessionIntegration::privateModeListsAttendeesFromTheirObject()
{
    const Meeting meeting = createMeeting();
    HeadlessClient *host = joinHost(meeting);
    QVERIFY(host);
    const QString hostId = clientIdOf(host);
    HeadlessClient *guest = joinGuest(meeting, QStringLiteral("guest"), QStringLiteral("Gus"));
    QVERIFY(guest);
    // A second guest brings the total to three, which the loop below uses to recognise the full
    // list.
    HeadlessClient *second =
        joinGuest(meeting, QStringLiteral("second guest"), QStringLiteral("Cy"));
    QVERIFY(second);
    const QString guestId = clientIdOf(guest);

    service().control("POST", QStringLiteral("/private-mode"),
                      {{QStringLiteral("conference_id"), meeting.conferenceId},
                       {QStringLiteral("on"), true},
                       {QStringLiteral("show_guest_count"), false}});

    // The list read from the attendees object: the host first, marked as operator.
    QJsonObject list;
    // The deadline is tested between waits of up to five seconds each, so the loop may overrun it:
    // a wait begun at 29 seconds can end at 34.
    const QDeadlineTimer deadline(EVENT_MS);
    while (!deadline.hasExpired()) {
        const QJsonObject line = guest->notification(QStringLiteral("populateAttendeesList"), 5000);
        const QJsonObject body = line.value(QStringLiteral("body")).toObject();
        // Lists with another total, such as one sent while only two had joined, or with someone
        // else first are consumed and passed over.
        if (body.value("TOTAL").toInt() == 3 && body.value("ID-0").toString() == hostId) {
            list = body;
            break;
        }
    }
    // If no list matched, `list` is still empty and this comparison fails. The flags are the
    // strings "true" and "false", not booleans.
    QCOMPARE(list.value(QStringLiteral("OPERATOR-0")).toString(), QStringLiteral("true"));
    QCOMPARE(list.value(QStringLiteral("OPERATOR-1")).toString(), QStringLiteral("false"));
    QCOMPARE(list.value(QStringLiteral("OPERATOR-2")).toString(), QStringLiteral("false"));
    // The order of the two guests is not fixed, so the first guest may be at either place.
    const QStringList others{list.value("ID-1").toString(), list.value("ID-2").toString()};
    QVERIFY(others.contains(guestId));
    const QJsonObject state = guest->state();
    QVERIFY(state.value(QStringLiteral("isPrivateModeOn")).toBool());
    // Corresponds to the show_guest_count value of false in the request above.
    QVERIFY(!state.value(QStringLiteral("privateModeShowNrOfGuests")).toBool());
    // Read again while private mode lasts.
    QVERIFY(!guest->notification(QStringLiteral("populateAttendeesList"), EVENT_MS).isEmpty());

    service().control(
        "POST", QStringLiteral("/private-mode"),
        {{QStringLiteral("conference_id"), meeting.conferenceId}, {QStringLiteral("on"), false}});
    // Gives the change two seconds to reach the guest before its state is read once.
    guest->pump(2000);
    QVERIFY(!guest->state().value(QStringLiteral("isPrivateModeOn")).toBool());
    // The full list comes from the server again.
    QVERIFY(!guest->notification(QStringLiteral("populateAttendeesList"), EVENT_MS).isEmpty());
}

// Supplies main() for this suite, which makes it a program separate from the chat rights tests.
QTEST_MAIN(tst_SessionIntegration)
#include "tst_SessionIntegration.moc"
