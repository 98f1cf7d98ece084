// Chat and guest rights across real clients: a host and two guests (conference-headless) in one
// meeting of meeting-service on loopback ports.
#include "HeadlessMeeting.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Bounds the wait for the chat history alone. The base class's join has its own timeout, also
// 60000 ms by default, so a sign-in may take up to two minutes before it counts as failed.
constexpr int SIGN_IN_MS = 60000;
// Automatic reconnections in one sign-in.
constexpr int RECONNECTIONS_PER_SIGN_IN = 3;
constexpr int EVENT_MS = 30000;

// A name missing from the meeting state gives an empty object, whose enabled, selected and
// blinking then all read as false.
QJsonObject toggle(const QJsonObject &state, const char *name)
{
    return HeadlessMeeting::meetingOf(state).value(QLatin1String(name)).toObject();
}

} // namespace

// One service runs for the whole suite, and its state outlives a test. Each test therefore creates
// a meeting of its own and signs in new clients, which cleanup() ends again.
class tst_ChatRightsIntegration : public QObject, private HeadlessMeeting
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void withdrawnVoiceStopsTheGuestsStream_data();
    void withdrawnVoiceStopsTheGuestsStream();
    void privateModeSendsGuestChatToHostsOnly();
    void reconnectionShowsEachMessageOnce();
    void lineTypedAsTheConnectionDropsArrivesOnce();

private:
    // Hides the base class's join, which has a fifth parameter and does not wait for the chat
    // history; inside this class the base version needs its qualified name.
    HeadlessClient *join(const QString &label, bool host, const QString &name,
                         const QString &secret);
    QStringList streams(const QString &conferenceId);

    // The service's data folder. Members of this class are destroyed before the base class's
    // destructor runs, so the folder goes first; cleanupTestCase has to stop the service before
    // that.
    QTemporaryDir data;
};

void tst_ChatRightsIntegration::initTestCase()
{
    QVERIFY(data.isValid());
    QVERIFY2(start(data.path()), qPrintable(errorText));
}

void tst_ChatRightsIntegration::cleanupTestCase()
{
    stop();
}

// Qt Test calls this after every test function and every data row, failed ones included, so a
// QVERIFY that returns early leaves no client running into the next row.
void tst_ChatRightsIntegration::cleanup()
{
    endClients();
}

HeadlessClient *tst_ChatRightsIntegration::join(const QString &label, bool host,
                                                const QString &name, const QString &secret)
{
    // The chat pod is ready once the history has come too.
    HeadlessClient *joined = HeadlessMeeting::join(label, host, name, secret);
    // Null stands for a failed sign-in as well as for a history that did not come in time, so
    // callers check the pointer before they use it.
    if (!joined ||
        joined->notification(QStringLiteral("receiveEntireMessages"), SIGN_IN_MS).isEmpty())
        return nullptr;
    return joined;
}
// Asks the service which streams it carries, independently of what the clients report about
// themselves. An answer without a streams array gives an empty list.
QStringList tst_ChatRightsIntegration::streams(const QString &conferenceId)
{
    QStringList out;
    for (const QJsonValue &name : service()
                                      .control("GET", "/streams?conference_id=" + conferenceId)
                                      .value(QStringLiteral("streams"))
                                      .toArray())
        out << name.toString();
    return out;
}

void tst_ChatRightsIntegration::withdrawnVoiceStopsTheGuestsStream_data()
{
    QTest::addColumn<bool>("onlyGus");
    QTest::newRow("for one guest") << true;
    QTest::newRow("for everyone") << false;
}

// Both guests speak, then the host withdraws voice from Gus or from everyone. The silenced clients
// and the service's stream list must both show it; in the row for one guest, Gwen must also stay
// untouched.
void tst_ChatRightsIntegration::withdrawnVoiceStopsTheGuestsStream()
{
    QFETCH(bool, onlyGus);
    const Meeting meeting = createMeeting();
    HeadlessClient *host =
        join(QStringLiteral("host"), true, meeting.hostUser, meeting.hostPassword);
    QVERIFY(host);
    HeadlessClient *gus =
        join(QStringLiteral("gus"), false, QStringLiteral("Gus"), meeting.guestCode);
    QVERIFY(gus);
    HeadlessClient *gwen =
        join(QStringLiteral("gwen"), false, QStringLiteral("Gwen"), meeting.guestCode);
    QVERIFY(gwen);
    // The service lists streams under the client IDs, so these are what the stream checks look
    // for.
    const QString gusId = clientIdOf(gus);
    const QString gwenId = clientIdOf(gwen);

    // Everyone may speak; both guests collapse the bar and speak.
    host->send(QStringLiteral("call updateGuestRights '") + rightsJson({"VOIP", "TEXT_CHAT"}) +
               QLatin1Char('\''));
    for (HeadlessClient *guest : {gus, gwen}) {
        const QJsonObject state = guest->stateWhere(
            [](const QJsonObject &s) {
                return toggle(s, "btn_handfree").value("enabled").toBool();
            },
            EVENT_MS);
        // Testing the returned state again makes a wait that ran out fail here, before the taps.
        QVERIFY(toggle(state, "btn_handfree").value("enabled").toBool());
        // Tapped so that the withdrawal has something to undo: btn_hide_show must later be
        // unselected and blinking.
        guest->send(QStringLiteral("tap btn_hide_show"));
        guest->send(QStringLiteral("tap btn_handfree"));
    }
    // Both streams must exist before the rights change; otherwise the later check that a stream is
    // gone would pass without anything having been stopped.
    QTRY_VERIFY_WITH_TIMEOUT(streams(meeting.conferenceId).contains(gusId) &&
                                 streams(meeting.conferenceId).contains(gwenId),
                             EVENT_MS);

    const int gwenBefore = gwen->mark();
    // A right is withdrawn by leaving it out of the list: without VOIP the microphone goes, while
    // TEXT_CHAT stays granted.
    if (onlyGus)
        host->send(QStringLiteral("call updateSingleGuestRights '") +
                   rightsJson({"TEXT_CHAT"}, gusId) + QLatin1Char('\''));
    else
        host->send(QStringLiteral("call updateGuestRights '") + rightsJson({"TEXT_CHAT"}) +
                   QLatin1Char('\''));
    QList<HeadlessClient *> silenced{gus};
    if (!onlyGus)
        silenced << gwen;
    for (HeadlessClient *guest : silenced) {
        // The wait looks at enabled alone, and the checks below read that same snapshot. The
        // selection, publishAudio and btn_hide_show must therefore have changed by the time the
        // button shows as disabled.
        const QJsonObject after = guest->stateWhere(
            [](const QJsonObject &s) {
                return !toggle(s, "btn_handfree").value("enabled").toBool();
            },
            EVENT_MS);
        const QJsonObject mic = toggle(after, "btn_handfree");
        QVERIFY(!mic.value("selected").toBool());
        QVERIFY(!mic.value("enabled").toBool());
        QVERIFY(!after.value("publishAudio").toBool());
        const QJsonObject collapse = toggle(after, "btn_hide_show");
        QVERIFY(!collapse.value("selected").toBool());
        QVERIFY(collapse.value("blinking").toBool());
    }
    // The client's state says nothing about the service, which may drop the stream a little later,
    // hence the separate check with retries.
    QTRY_VERIFY_WITH_TIMEOUT(!streams(meeting.conferenceId).contains(gusId), EVENT_MS);
    if (!onlyGus) {
        QTRY_VERIFY_WITH_TIMEOUT(!streams(meeting.conferenceId).contains(gwenId), EVENT_MS);
        return;
    }

    // The service delivers in order, so once Gwen shows a later chat line she has had every
    // record meant for her.
    host->send(QStringLiteral("type after the change"));
    const QJsonObject gwenNow = gwen->stateWhere(
        [](const QJsonObject &s) {
            return chatTexts(s).contains(QStringLiteral("after the change"));
        },
        EVENT_MS);
    QVERIFY(chatTexts(gwenNow).contains(QStringLiteral("after the change")));
    // No waiting time is needed: the chat line was sent after the change, so a record for Gwen
    // would have arrived before it.
    QVERIFY(!gwen->sawSince(gwenBefore, QStringLiteral("changeSpecificGuestRights"), 0));
    const QJsonObject gwenMic = toggle(gwenNow, "btn_handfree");
    QVERIFY(gwenMic.value("enabled").toBool());
    QVERIFY(gwenMic.value("selected").toBool());
    QVERIFY(!toggle(gwenNow, "btn_hide_show").value("blinking").toBool());
    QVERIFY(streams(meeting.conferenceId).contains(gwenId));
}

void tst_ChatRightsIntegration::privateModeSendsGuestChatToHostsOnly()
{
    const Meeting meeting = createMeeting();
    HeadlessClient *host =
        join(QStringLiteral("host"), true, meeting.hostUser, meeting.hostPassword);
    QVERIFY(host);
    // Switched on through the control interface before the guests join, so the mode is already in
    // force when they sign in.
    service().control(
        "POST", QStringLiteral("/private-mode"),
        {{QStringLiteral("conference_id"), meeting.conferenceId}, {QStringLiteral("on"), true}});
    HeadlessClient *gus =
        join(QStringLiteral("gus"), false, QStringLiteral("Gus"), meeting.guestCode);
    QVERIFY(gus);
    HeadlessClient *gwen =
        join(QStringLiteral("gwen"), false, QStringLiteral("Gwen"), meeting.guestCode);
    QVERIFY(gwen);
    QVERIFY(
        gus->stateWhere([](const QJsonObject &s) { return s.value("isPrivateModeOn").toBool(); },
                        EVENT_MS)
            .value("isPrivateModeOn")
            .toBool());

    const int gwenBefore = gwen->mark();
    gus->send(QStringLiteral("type only for the hosts"));
    // Once the host has the line, the service has handled it, so the wait for Gwen below starts
    // after the delivery and not before it.
    const QJsonObject delivered = host->notification(QStringLiteral("newMessage"), EVENT_MS);
    QCOMPARE(delivered.value("body").toObject().value("to").toString(),
             QStringLiteral("$ChatOnlyWithHost$"));
    // Nothing marks the end of an absence here, so this waits two full seconds for a message that
    // must not come.
    QVERIFY(!gwen->sawSince(gwenBefore, QStringLiteral("newMessage"), 2000));
    // Gus sees the own line once; Gwen none.
    QCOMPARE(chatTexts(gus->state()), QStringList{QStringLiteral("only for the hosts")});
    QVERIFY(!chatTexts(gwen->state()).contains(QStringLiteral("only for the hosts")));
}

void tst_ChatRightsIntegration::reconnectionShowsEachMessageOnce()
{
    const Meeting meeting = createMeeting();
    HeadlessClient *host =
        join(QStringLiteral("host"), true, meeting.hostUser, meeting.hostPassword);
    QVERIFY(host);
    HeadlessClient *gus =
        join(QStringLiteral("gus"), false, QStringLiteral("Gus"), meeting.guestCode);
    QVERIFY(gus);
    HeadlessClient *gwen =
        join(QStringLiteral("gwen"), false, QStringLiteral("Gwen"), meeting.guestCode);
    QVERIFY(gwen);
    host->send(QStringLiteral("call updateGuestRights '") +
               rightsJson({"TEXT_CHAT", "PRIVATE_TEXT_CHAT"}) + QLatin1Char('\''));
    for (HeadlessClient *guest : {gus, gwen})
        guest->stateWhere(
            [](const QJsonObject &s) {
                return meetingOf(s).value("chatControlsVisible").toBool() &&
                       meetingOf(s).value("userListEnabled").toBool();
            },
            EVENT_MS);

    const QStringList said{QStringLiteral("one from the host"), QStringLiteral("two from Gus"),
                           QStringLiteral("three from Gwen")};
    host->send(QStringLiteral("type ") + said[0]);
    gus->send(QStringLiteral("type ") + said[1]);
    gwen->send(QStringLiteral("type ") + said[2]);
    // Tests presence only, neither order nor count; it serves both as the condition to wait for
    // and as the check on the result.
    auto holdsAll = [&said](const QJsonObject &s) {
        const QStringList texts = chatTexts(s);
        for (const QString &text : said) {
            if (!texts.contains(text))
                return false;
        }
        return true;
    };
    // Gus must show all three lines before the drop, so that the history fetched afterwards
    // repeats lines he already has.
    for (HeadlessClient *client : {host, gus, gwen})
        QVERIFY(holdsAll(client->stateWhere(holdsAll, EVENT_MS)));

    // Gus's connection drops; the client reconnects under a new ID and fetches the history.
    const QString oldId = clientIdOf(gus);
    // Taken before the drop, so that the history from the first sign-in is not mistaken for the
    // one fetched on reconnecting.
    const int before = gus->mark();
    service().control("POST", QStringLiteral("/drop-connection"),
                      {{QStringLiteral("client_id"), oldId}});
    gus->stateWhere(
        [&oldId](const QJsonObject &s) {
            // Right after the drop request the state may still say connected for the old link;
            // only the changed ID shows that a new one is up.
            return s.value("session").toObject().value("connected").toBool() &&
                   s.value("clientID").toString() != oldId;
        },
        EVENT_MS);
    QVERIFY(gus->sawSince(before, QStringLiteral("receiveEntireMessages"), EVENT_MS));
    const QString after = QStringLiteral("four after the drop");
    host->send(QStringLiteral("type ") + after);
    // Each client shows every message exactly once (the order of lines typed at the same
    // moment may differ between clients).
    QStringList expected = said + QStringList{after};
    // Sorting removes the order but keeps duplicates. If the fetched history were added to the
    // lines already shown, Gus would have 3 + 3 + 1 = 7 entries instead of 4, and the comparison
    // would fail.
    expected.sort();
    for (HeadlessClient *client : {host, gus, gwen}) {
        const QJsonObject state = client->stateWhere(
            [&after](const QJsonObject &s) { return chatTexts(s).contains(after); }, EVENT_MS);
        QStringList shown = chatTexts(state);
        shown.sort();
        QVERIFY2(shown == expected, qPrintable(client->label + QStringLiteral(" shows: ") +
                                               shown.join(QStringLiteral(" | "))));
    }
}

void tst_ChatRightsIntegration::lineTypedAsTheConnectionDropsArrivesOnce()
{
    const Meeting meeting = createMeeting();
    HeadlessClient *host =
        join(QStringLiteral("host"), true, meeting.hostUser, meeting.hostPassword);
    QVERIFY(host);
    host->send(QStringLiteral("call updateGuestRights '") + rightsJson({"TEXT_CHAT"}) +
               QLatin1Char('\''));

    // Three reconnections are allowed per sign-in, so the guest signs in afresh after each three
    // drops. The drop reaches the service as the line is typed: the line is then read, on the
    // wire or not yet written when the link goes.
    constexpr int ROUNDS = 12;
    QStringList said;
    HeadlessClient *gus = nullptr;
    for (int round = 0; round < ROUNDS; ++round) {
        // With 12 rounds and three drops per sign-in, this is entered in rounds 0, 3, 6 and 9. The
        // earlier client is stopped before its successor joins under a label of its own.
        if (round % RECONNECTIONS_PER_SIGN_IN == 0) {
            if (gus)
                gus->stop();
            gus = join(QStringLiteral("gus%1").arg(round), false, QStringLiteral("Gus"),
                       meeting.guestCode);
            QVERIFY(gus);
            gus->stateWhere(
                [](const QJsonObject &s) {
                    return meetingOf(s).value("chatControlsVisible").toBool();
                },
                EVENT_MS);
        }
        const QString line = QStringLiteral("line %1 of the drops").arg(round);
        said << line;
        // Read anew in each round, because every reconnection gives the client another ID and the
        // drop request must name the current one.
        const QString oldId = clientIdOf(gus);
        // The drop request waits in the service's socket for its last byte, which goes out
        // together with the typed line, so that the two meet the service at the same moment.
        QTcpSocket control;
        control.connectToHost(QHostAddress::LocalHost, quint16(service().controlPort));
        QVERIFY(control.waitForConnected(EVENT_MS));
        const QByteArray body =
            QJsonDocument(QJsonObject{{"client_id", oldId}}).toJson(QJsonDocument::Compact);
        const QByteArray request = "POST /drop-connection HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                   "Content-Type: application/json\r\nConnection: close\r\n"
                                   "Content-Length: " +
                                   QByteArray::number(body.size()) + "\r\n\r\n" + body;
        // Content-Length announces the whole body, so the service keeps waiting for the closing
        // brace that is held back here. Connecting and sending the rest beforehand leaves a single
        // byte between the typed line and the drop.
        control.write(request.chopped(1));
        QVERIFY(control.waitForBytesWritten(EVENT_MS));
        // Even rounds type first and odd rounds drop first, six of each, so both orders are
        // exercised.
        if (round % 2 == 0) {
            gus->send(QStringLiteral("type ") + line);
            control.write(request.right(1));
            // Hands the byte to the system at once; without it the write would wait for the event
            // loop.
            control.flush();
        } else {
            control.write(request.right(1));
            control.flush();
            gus->send(QStringLiteral("type ") + line);
        }
        QVERIFY(control.waitForReadyRead(EVENT_MS));
        // Back under a new client ID, with no line left waiting or unconfirmed.
        const QJsonObject settled = gus->stateWhere(
            [&oldId](const QJsonObject &s) {
                const QJsonObject session = s.value("session").toObject();
                return session.value("connected").toBool() &&
                       s.value("clientID").toString() != oldId &&
                       session.value("pendingChatMessages").toInt() == 0 &&
                       session.value("unconfirmedChatMessages").toInt() == 0;
            },
            EVENT_MS);
        QVERIFY2(settled.value("session").toObject().value("connected").toBool(),
                 qPrintable(QStringLiteral("round %1").arg(round)));
    }

    // The service's record and the host's screen hold every line exactly once.
    const QStringList stored = storedChat(meeting.conferenceId);
    const QJsonObject hostSees = host->stateWhere(
        [&said](const QJsonObject &s) { return chatTexts(s).contains(said.last()); }, EVENT_MS);
    // A count of 0 means that a line was lost with the connection, a count of 2 that it was sent
    // again although it had already arrived.
    for (const QString &line : said) {
        QVERIFY2(stored.count(line) == 1,
                 qPrintable(line + QStringLiteral(" stored %1 times").arg(stored.count(line))));
        QVERIFY2(chatTexts(hostSees).count(line) == 1,
                 qPrintable(line + QStringLiteral(" shown %1 times on the host")
                                       .arg(chatTexts(hostSees).count(line))));
    }
}

// The class with Q_OBJECT is declared in this source file, so its moc output has to be included
// after it.
QTEST_MAIN(tst_ChatRightsIntegration)
#include "tst_ChatRightsIntegration.moc"
