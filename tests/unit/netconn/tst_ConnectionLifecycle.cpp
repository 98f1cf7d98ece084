#include "SessionFixture.h"

#include "ApplicationFacade.h"
#include "Views/mediators/AfterHostLoginMediator.h"
#include "Views/renderers/MyPopupComponent.h"
#include "model/proxys/NetConnectionProxy.h"
#include "model/vocs/NoticeBoard.h"
#include "model/vocs/UtilityClass.h"

#include <QtTest>

using rtmp::amf::Value;

namespace {

// Unwraps an AMF string into a QString, so that QCOMPARE has the same type on both sides and
// prints readable text when it fails.
QString text(const Value &value)
{
    return QString::fromStdString(value.asString());
}

// The to, user and newMessage fields matter to the resend test, whose chat history repeats them
// for the line "one". The sender ID stays "c1" even after a reconnection has handed out another
// one.
Value chatMessage(const QString &words)
{
    return Value::object({{"newMessage", Value(words.toStdString())},
                          {"from", Value("c1")},
                          {"to", Value("Everyone")},
                          {"user", Value("Ann Host")},
                          {"conference_id", Value(SessionFixture::CONFERENCE_ID)}});
}

// Keeps the order of the calls and any repeats, so comparing the whole list also proves that
// nothing else was called in between or afterwards.
QStringList methods(const RecordingNetConnection *connection)
{
    QStringList names;
    for (const RecordingNetConnection::Call &call : connection->calls)
        names.append(call.method);
    return names;
}

} // namespace

class tst_ConnectionLifecycle : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init and cleanup around each test function, and around each row of a
    // data-driven one. The tests change singletons such as UtilityClass, so a row relies on this
    // to start from fresh state.
    void init() { fixture.setUp(); }
    void cleanup() { fixture.tearDown(); }

    void connectsWithTheFiveArguments_data();
    void connectsWithTheFiveArguments();
    void successStoresClientIdAndMakesTheFirstCalls();
    void successOpensTheTenSharedObjectsInOrder();
    void chatTimerPollsTypingStatusEvery1500ms();
    void fourFailuresGiveThreeReconnectionsThenTheLoss();
    void dropsAfterSuccessfulReconnectionsAreLostAtTheFourth();
    void reconnectionFetchesEverythingAgain();
    void logoutStartsNoReconnectionAndClearsTheFlag();
    void logoutClearsTheFlagEvenWhenTheSessionIsReplacedFirst();
    void endOfMeetingMessage_data();
    void endOfMeetingMessage();
    void endOfMeetingClosesWithoutReconnection();
    void statusesOtherThanTheConnectionsChangeNothing_data();
    void statusesOtherThanTheConnectionsChangeNothing();
    void unpublishNoticeDropsTheNamedStream();
    void statusOfAReplacedConnectionIsIgnored();
    void callsWhileDisconnectedAreDropped();
    void chatMessagesWaitForTheReconnection();
    void chatMessagesAreDroppedWithTheLoss();
    void startUpGivesAFreshSession();

private:
    SessionFixture fixture;
};

void tst_ConnectionLifecycle::connectsWithTheFiveArguments_data()
{
    QTest::addColumn<bool>("host");
    QTest::addColumn<QString>("hostArgument");
    // The host flag is a bool in the client but is expected as the word "true" or "false" in the
    // connect arguments.
    QTest::newRow("host") << true << "true";
    QTest::newRow("guest") << false << "false";
}

void tst_ConnectionLifecycle::connectsWithTheFiveArguments()
{
    QFETCH(bool, host);
    QFETCH(QString, hostArgument);
    // Has to come before the request: the connect call is recorded, arguments included, by the
    // time send returns.
    UtilityClass::getInstance()->setIsHost(host);

    SessionFixture::send(ApplicationFacade::CONNECT_REMOTE_OBJECT);

    RecordingNetConnection *connection = fixture.connection();
    QVERIFY(connection);
    QCOMPARE(connection->connectCalls.size(), 1);
    const auto &call = connection->connectCalls.first();
    QCOMPARE(call.uri, QStringLiteral("rtmp://127.0.0.1:1935/conference"));
    QCOMPARE(call.args.size(), 5);
    QCOMPARE(text(call.args[0]), QStringLiteral("Ann Host"));
    QCOMPARE(text(call.args[1]), QStringLiteral("12"));
    QCOMPARE(text(call.args[2]), hostArgument);
    QCOMPARE(text(call.args[3]), QStringLiteral("7"));
    QCOMPARE(text(call.args[4]), QStringLiteral("12"));
    QCOMPARE(connection->objectEncoding(), 3);
    QVERIFY(connection->hasClient());
}

void tst_ConnectionLifecycle::successStoresClientIdAndMakesTheFirstCalls()
{
    fixture.connectAs(QStringLiteral("c1"));

    QCOMPARE(UtilityClass::getInstance()->clientID(), QStringLiteral("c1"));
    RecordingNetConnection *connection = fixture.connection();
    // The cast to the base class gives both pointers the same type for QCOMPARE.
    QCOMPARE(UtilityClass::getInstance()->netConnection(),
             static_cast<NetConnection *>(connection));
    // Both requests go out during the success itself, in this order; no timer has moved yet, so no
    // typing poll can be among them.
    QCOMPARE(methods(connection),
             QStringList({QStringLiteral("sendListOfAttendees"), QStringLiteral("getEntireChat")}));
    // Each first call carries one object whose only field is the session ID. No result is asked
    // for; the chat history comes back as a call from the server, receiveEntireChat, which other
    // tests play through invokeClient.
    for (const auto &call : connection->calls) {
        QCOMPARE(call.args.size(), 1);
        QVERIFY(call.args[0].isObject());
        QCOMPARE(call.args[0].size(), std::size_t(1));
        QCOMPARE(text(call.args[0].get("sessionID")), QStringLiteral("12"));
        QVERIFY(!call.wantsResult);
    }
}

void tst_ConnectionLifecycle::successOpensTheTenSharedObjectsInOrder()
{
    fixture.connectAs(QStringLiteral("c1"));

    // The list is in order of creation and runs parallel to the flags below: entry i of one
    // belongs to entry i of the other. The suffix 12 equals the sessionID sent with the calls.
    const QStringList expected{"privateModeSO-12",   "streamsSO-12",        "cammicSO-12",
                               "hideAttendeesSO-12", "documentCenterSO-12", "slidePresenterSO-12",
                               "layoutSO-12",        "onOffSO-12",          "shareDesktopSO-12",
                               "youTubeSO-12"};
    // Only streamsSO, cammicSO and shareDesktopSO, at indexes 1, 2 and 8, are not persistent.
    const QList<bool> persistent{true, false, false, true, true, true, true, true, false, true};
    // A failed QCOMPARE leaves the test function, so checking the size first keeps the loop from
    // indexing past the end of the recorded objects.
    QCOMPARE(fixture.rtmp->sharedObjects.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        RecordingSharedObject *object = fixture.rtmp->sharedObjects[i];
        QCOMPARE(object->name(), expected[i]);
        QCOMPARE(object->isPersistent(), persistent[i]);
        QCOMPARE(object->uri(), QStringLiteral("rtmp://127.0.0.1:1935/conference"));
        QCOMPARE(object->connectCount, 1);
        QCOMPARE(object->connection.data(), static_cast<NetConnection *>(fixture.connection()));
        QVERIFY(object->hasClient());
    }
}

void tst_ConnectionLifecycle::chatTimerPollsTypingStatusEvery1500ms()
{
    fixture.connectAs(QStringLiteral("c1"));
    RecordingNetConnection *connection = fixture.connection();
    QVERIFY(fixture.proxy()->isChatTimerRunning());

    // Brackets the period from both sides: nothing at 1499 ms, the first poll at 1500 ms. There is
    // no poll at the moment of connecting.
    fixture.timers->advance(1499);
    QCOMPARE(connection->callsOf(QStringLiteral("getTypingStatus")).size(), 0);
    fixture.timers->advance(1);
    QCOMPARE(connection->callsOf(QStringLiteral("getTypingStatus")).size(), 1);
    // The clock now stands at 4500 ms, so polls at 3000 and 4500 join the first one, which makes
    // three.
    fixture.timers->advance(3000);
    const auto polls = connection->callsOf(QStringLiteral("getTypingStatus"));
    QCOMPARE(polls.size(), 3);
    QCOMPARE(text(polls.last().args[0].get("sessionID")), QStringLiteral("12"));
}

void tst_ConnectionLifecycle::fourFailuresGiveThreeReconnectionsThenTheLoss()
{
    SessionFixture::send(ApplicationFacade::CONNECT_REMOTE_OBJECT);
    for (int attempt = 0; attempt < 3; ++attempt) {
        // The connection is fetched anew in each round, because the failure before it has already
        // put another object in its place.
        fixture.connection()->fail();
        QCOMPARE(fixture.proxy()->reconnectCount(), attempt + 1);
        QCOMPARE(fixture.count(NoticeBoard::NETCONNECTION_LOST), 0);
    }
    // The first connection plus three replacements. The count reads 3 at this point and the loss
    // has not been announced.
    QCOMPARE(fixture.rtmp->connections.size(), 4);
    // Reconnection is immediate and uses the same address and arguments.
    QCOMPARE(fixture.connection()->connectCalls.first().uri,
             QStringLiteral("rtmp://127.0.0.1:1935/conference"));

    // The fourth failure opens no fifth connection. It announces the loss once, shows one popup
    // and sets the count back to 0.
    fixture.connection()->fail();
    QCOMPARE(fixture.rtmp->connections.size(), 4);
    QCOMPARE(fixture.count(NoticeBoard::NETCONNECTION_LOST), 1);
    QCOMPARE(fixture.proxy()->reconnectCount(), 0);

    const QList<MyPopupComponent *> open = SessionFixture::popups();
    QCOMPARE(open.size(), 1);
    QCOMPARE(open[0]->title(), QStringLiteral("Server Connection Interrupted"));
    QCOMPARE(
        open[0]->message(),
        QStringLiteral("Your connection may experience technical difficulties, please try again."));
    QCOMPARE(open[0]->closeLabel(), QStringLiteral("OK"));
}

void tst_ConnectionLifecycle::dropsAfterSuccessfulReconnectionsAreLostAtTheFourth()
{
    fixture.connectAs(QStringLiteral("c1"));
    // The rounds alternate a drop with a success: drop 1 is answered by c2, drop 2 by c3 and drop
    // 3 by c4. The allowance of three reconnections therefore covers the whole session, not each
    // outage.
    for (int drop = 1; drop <= 3; ++drop) {
        fixture.connection()->drop();
        QCOMPARE(fixture.proxy()->reconnectCount(), drop);
        fixture.connection()->succeed(QStringLiteral("c%1").arg(drop + 1));
        // A successful connection does not reset the count.
        QCOMPARE(fixture.proxy()->reconnectCount(), drop);
    }
    QCOMPARE(fixture.count(NoticeBoard::NETCONNECTION_LOST), 0);

    // The third success used up no allowance but gave none back either, so this drop finds the
    // count at 3 and is the loss.
    fixture.connection()->drop();
    QCOMPARE(fixture.rtmp->connections.size(), 4);
    QCOMPARE(fixture.count(NoticeBoard::NETCONNECTION_LOST), 1);
    QCOMPARE(fixture.proxy()->reconnectCount(), 0);
    // The chat timer is left running; its calls are dropped while nothing is connected.
    QVERIFY(fixture.proxy()->isChatTimerRunning());
    // No replacement was made, so connection() still returns the dropped object. The 3000 ms that
    // follow cover two polling periods, and neither may add a call to it.
    const int callsBefore = int(fixture.connection()->calls.size());
    fixture.timers->advance(3000);
    QCOMPARE(int(fixture.connection()->calls.size()), callsBefore);
}

void tst_ConnectionLifecycle::reconnectionFetchesEverythingAgain()
{
    fixture.connectAs(QStringLiteral("c1"));
    RecordingNetConnection *first = fixture.connection();
    fixture.connection()->drop();
    fixture.connection()->succeed(QStringLiteral("c2"));
    RecordingNetConnection *second = fixture.connection();

    QVERIFY(first != second);
    QCOMPARE(UtilityClass::getInstance()->netConnection(), static_cast<NetConnection *>(second));
    QCOMPARE(UtilityClass::getInstance()->clientID(), QStringLiteral("c2"));
    QCOMPARE(methods(second),
             QStringList({QStringLiteral("sendListOfAttendees"), QStringLiteral("getEntireChat")}));
    // The recorder keeps closed objects in its list: ten from the first connection and ten from
    // the second.
    QCOMPARE(fixture.rtmp->sharedObjects.size(), 20);
    RecordingSharedObject *cammic = fixture.sharedObject(QStringLiteral("cammicSO"));
    QCOMPARE(cammic->connection.data(), static_cast<NetConnection *>(second));
    // The objects of the dead connection are let go.
    QCOMPARE(fixture.rtmp->sharedObjectsNamed(QStringLiteral("cammicSO-12")).size(), 2);
    // The list is in order of creation, so the first entry belongs to the dropped connection. It
    // must be closed exactly once.
    QCOMPARE(fixture.rtmp->sharedObjectsNamed(QStringLiteral("cammicSO-12")).first()->closeCount,
             1);
    // One chat timer, restarted.
    fixture.timers->advance(1500);
    // Exactly one poll in one period, and on the new connection. A second timer left over from the
    // first connection would show up here as an extra call.
    QCOMPARE(second->callsOf(QStringLiteral("getTypingStatus")).size(), 1);
    QCOMPARE(first->callsOf(QStringLiteral("getTypingStatus")).size(), 0);
}

void tst_ConnectionLifecycle::logoutStartsNoReconnectionAndClearsTheFlag()
{
    fixture.connectAs(QStringLiteral("c1"));
    RecordingNetConnection *connection = fixture.connection();
    // Set by hand before the request. The test follows this flag through the logout, since it
    // outlives the call that closes the connection.
    UtilityClass::getInstance()->setIsLogoutClick(true);

    SessionFixture::send(ApplicationFacade::LOGOUT_USER);

    QCOMPARE(connection->closeCount, 1);
    QVERIFY(!fixture.proxy()->netConnection());
    QVERIFY(!UtilityClass::getInstance()->netConnection());
    QVERIFY(!fixture.proxy()->isChatTimerRunning());
    QCOMPARE(fixture.count(NoticeBoard::LOGOUT_SUCCESS), 1);
    // Closing and the success notice are finished when send returns, but the flag stays set until
    // the closed status has been handled.
    QVERIFY(UtilityClass::getInstance()->isLogoutClick());

    // The closed status arrives later, as an event of its own.
    SessionFixture::processEvents();
    QVERIFY(!UtilityClass::getInstance()->isLogoutClick());
    // Still the first connection alone: the closed status that follows a logout is not treated as
    // a drop, so it neither reconnects nor reports a loss.
    QCOMPARE(fixture.rtmp->connections.size(), 1);
    QCOMPARE(fixture.count(NoticeBoard::NETCONNECTION_LOST), 0);
    QVERIFY(SessionFixture::popups().isEmpty());
    fixture.timers->advance(3000);
    QCOMPARE(connection->callsOf(QStringLiteral("getTypingStatus")).size(), 0);
}

void tst_ConnectionLifecycle::logoutClearsTheFlagEvenWhenTheSessionIsReplacedFirst()
{
    fixture.connectAs(QStringLiteral("c1"));
    // A QPointer turns null when its object is deleted, which lets the end of the test check that
    // the connection is really gone. A raw pointer would dangle.
    QPointer<RecordingNetConnection> connection = fixture.connection();
    UtilityClass::getInstance()->setIsLogoutClick(true);
    SessionFixture::send(ApplicationFacade::LOGOUT_USER);

    // Coming back to the login screen replaces the session before the closed status comes.
    QPointer<NetConnectionProxy> old = fixture.proxy();
    // The cast gives the null body the type QObject *, since a bare nullptr has a type of its own.
    SessionFixture::send(ApplicationFacade::START_UP, static_cast<QObject *>(nullptr));
    QVERIFY(fixture.proxy() != old.data());
    SessionFixture::processEvents();

    // The old proxy and its connection are both destroyed by now, yet the flag was cleared.
    // Clearing it must not depend on the old proxy still being the registered one, or the flag
    // would leak into the next session.
    QVERIFY(!old);
    QVERIFY(!UtilityClass::getInstance()->isLogoutClick());
    QVERIFY(!connection);
}

void tst_ConnectionLifecycle::endOfMeetingMessage_data()
{
    // A separate bool is needed because no message at all and an empty message are different
    // inputs, though both end in the default text.
    QTest::addColumn<bool>("hasMessage");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    const QString standard = QString::fromLatin1(NetConnectionProxy::END_DEFAULT_MESSAGE);
    QTest::newRow("own text") << true << "Thanks for coming"
                              << "Thanks for coming";
    // A message counts as blank when only spaces, tabs and line ends are in it, so it gets the
    // default text too.
    QTest::newRow("white space only") << true << " \t\r\n  " << standard;
    QTest::newRow("empty") << true << "" << standard;
    // The null QString only fills the column; with hasMessage false the test passes std::nullopt
    // instead.
    QTest::newRow("none") << false << QString() << standard;
}

void tst_ConnectionLifecycle::endOfMeetingMessage()
{
    QFETCH(bool, hasMessage);
    QFETCH(QString, message);
    QFETCH(QString, shown);
    fixture.connectAs(QStringLiteral("c1"));

    fixture.proxy()->endTheMeeting(hasMessage ? std::optional<QString>(message) : std::nullopt);

    const QList<MyPopupComponent *> open = SessionFixture::popups();
    QCOMPARE(open.size(), 1);
    QCOMPARE(open[0]->title(), QStringLiteral("Meeting Has Ended"));
    QCOMPARE(open[0]->message(), shown);
    QCOMPARE(open[0]->closeLabel(), QStringLiteral("OK"));
    QVERIFY(open[0]->removeView());
    // An ended meeting has its own notice. LOGOUT_SUCCESS must stay at 0, so that listeners can
    // tell it from a logout by the user.
    QCOMPARE(fixture.count(NoticeBoard::LOGOUT_ENDMEETING), 1);
    QCOMPARE(fixture.count(NoticeBoard::LOGOUT_SUCCESS), 0);
}

void tst_ConnectionLifecycle::endOfMeetingClosesWithoutReconnection()
{
    fixture.connectAs(QStringLiteral("c1"));
    RecordingNetConnection *connection = fixture.connection();
    // Here the end comes from the server, as a sync of onOffSO with ENDED set to true, rather than
    // from a direct call of endTheMeeting. The whole shutdown happens before serverSync returns.
    fixture.sharedObject(QStringLiteral("onOffSO"))
        ->serverSync(Value::object({{"ENDED", Value(true)}}));

    QCOMPARE(connection->closeCount, 1);
    QVERIFY(!fixture.proxy()->netConnection());
    QVERIFY(!UtilityClass::getInstance()->netConnection());
    QVERIFY(!fixture.proxy()->isChatTimerRunning());
    const QStringList order = fixture.names();
    QVERIFY(order.contains(QString::fromLatin1(NoticeBoard::LOGOUT_ENDMEETING)));
    // Lets the late closed status arrive; the checks below show that it starts no reconnection and
    // reports no loss.
    SessionFixture::processEvents();
    QCOMPARE(fixture.rtmp->connections.size(), 1);
    QVERIFY(!UtilityClass::getInstance()->isLogoutClick());
    QCOMPARE(fixture.count(NoticeBoard::NETCONNECTION_LOST), 0);
}

void tst_ConnectionLifecycle::statusesOtherThanTheConnectionsChangeNothing_data()
{
    QTest::addColumn<QString>("code");
    // The two NetConnection codes are here because the test raises them on a stream. Only the
    // connection's own statuses may drive reconnection.
    for (const char *code :
         {"NetStream.Play.Start", "NetStream.Play.StreamNotFound", "NetStream.Play.Stop",
          "NetStream.Play.Reset", "NetStream.Play.Failed", "NetStream.Play.PublishNotify",
          "NetStream.Play.Complete", "NetStream.Seek.Notify", "NetStream.Buffer.Flush",
          "NetConnection.Connect.Rejected", "NetConnection.Connect.Closed", "", "Nonsense"})
        QTest::newRow(*code ? code : "empty") << QString::fromLatin1(code);
}

void tst_ConnectionLifecycle::statusesOtherThanTheConnectionsChangeNothing()
{
    QFETCH(QString, code);
    fixture.connectAs(QStringLiteral("c1"));
    UtilityClass *state = UtilityClass::getInstance();
    // The name has to be set before addStream, which files the new stream under it; the lookup by
    // "c9" below depends on that.
    state->setStreamName(QStringLiteral("c9"));
    fixture.proxy()->streamController()->addStream(true, true);
    auto *played = qobject_cast<RecordingNetStream *>(state->stream(QStringLiteral("c9")));
    QVERIFY(played);
    // Forgets the notices from connecting and adding the stream, so anything in names() afterwards
    // was caused by the status.
    fixture.clearDelivered();

    // The description deliberately reads like an unpublish notice for c9. The stream must survive
    // it, which shows that the code decides and not the text.
    played->emitStatus(code, QStringLiteral("status"), QStringLiteral("c9 is now unpublished"));

    QCOMPARE(fixture.rtmp->connections.size(), 1);
    QCOMPARE(fixture.proxy()->reconnectCount(), 0);
    QCOMPARE(state->stream(QStringLiteral("c9")), static_cast<QObject *>(played));
    QCOMPARE(played->closeCount, 0);
    QVERIFY(fixture.names().isEmpty());

    // The codes are raised again on the connection itself, except the NetConnection ones, which
    // there would be genuine connection statuses.
    if (!code.startsWith(QLatin1String("NetConnection"))) {
        fixture.connection()->emitStatus(code);
        QCOMPARE(fixture.rtmp->connections.size(), 1);
        QVERIFY(fixture.names().isEmpty());
    }
}

void tst_ConnectionLifecycle::unpublishNoticeDropsTheNamedStream()
{
    fixture.connectAs(QStringLiteral("c1"));
    UtilityClass *state = UtilityClass::getInstance();
    state->setStreamName(QStringLiteral("c9"));
    fixture.proxy()->streamController()->addStream(true, false);
    QPointer<RecordingNetStream> played =
        qobject_cast<RecordingNetStream *>(state->stream(QStringLiteral("c9")));
    QVERIFY(played);

    // The notice arrives on the stream c9 but names c7. The name is taken from the description, so
    // c9 must stay open.
    played->emitStatus(QStringLiteral("NetStream.Play.UnpublishNotify"), QStringLiteral("status"),
                       QStringLiteral("c7 is now unpublished"));
    // After the notice the name is listed in streamsArray while stream() returns nothing for it.
    // This holds even for c7, which was never added as a stream.
    QVERIFY(state->streamsArray().contains(QStringLiteral("c7")));
    QVERIFY(!state->stream(QStringLiteral("c7")));
    QCOMPARE(played->closeCount, 0);

    played->emitStatus(QStringLiteral("NetStream.Play.UnpublishNotify"), QStringLiteral("status"),
                       QStringLiteral("c9 is now unpublished"));
    QVERIFY(state->streamsArray().contains(QStringLiteral("c9")));
    QVERIFY(!state->stream(QStringLiteral("c9")));
    // Accepts either outcome for the dropped stream: already deleted, which makes the QPointer
    // null, or still alive and closed once.
    QVERIFY(!played || played->closeCount == 1);

    // Other servers' wording names no stream the client holds; nothing breaks.
    fixture.proxy()->netStatusHandler(NetStatusEvent::make(
        QStringLiteral("NetStream.Play.UnpublishNotify"), QStringLiteral("status")));
    fixture.proxy()->netStatusHandler(
        NetStatusEvent::make(QStringLiteral("NetStream.Play.UnpublishNotify"),
                             QStringLiteral("status"), QStringLiteral("Stop publishing")));
    // Neither a missing description nor one without a stream name may be taken for trouble with
    // the connection.
    QCOMPARE(fixture.rtmp->connections.size(), 1);
}

void tst_ConnectionLifecycle::statusOfAReplacedConnectionIsIgnored()
{
    SessionFixture::send(ApplicationFacade::CONNECT_REMOTE_OBJECT);
    QPointer<RecordingNetConnection> first = fixture.connection();
    // A second request replaces the connection that is under way.
    SessionFixture::send(ApplicationFacade::CONNECT_REMOTE_OBJECT);
    QCOMPARE(fixture.rtmp->connections.size(), 2);
    // The replaced connection may already be deleted, hence the QPointer; if it still exists, it
    // must have been closed once.
    QVERIFY(!first || first->closeCount == 1);
    // A late failure from the old object. If the proxy listened to it, the count would go to 1 and
    // a third connection would appear.
    if (first)
        first->fail();
    QCOMPARE(fixture.proxy()->reconnectCount(), 0);
    QCOMPARE(fixture.rtmp->connections.size(), 2);
}

void tst_ConnectionLifecycle::callsWhileDisconnectedAreDropped()
{
    SessionFixture::send(ApplicationFacade::USER_STARTED_TYPING, QStringLiteral("Everyone"));
    SessionFixture::send(ApplicationFacade::UPDATE_FILES_OBJECT);
    SessionFixture::send(ApplicationFacade::CONNECT_REMOTE_OBJECT);
    // A connection exists now but has not succeeded, so this call is dropped just like the two
    // made before there was one.
    SessionFixture::send(ApplicationFacade::USER_STARTED_TYPING, QStringLiteral("Everyone"));
    QVERIFY(fixture.connection()->calls.isEmpty());
}

void tst_ConnectionLifecycle::chatMessagesWaitForTheReconnection()
{
    fixture.connectAs(QStringLiteral("c1"));
    SessionFixture::send(ApplicationFacade::SEND_CHAT_MESSAGE, chatMessage(QStringLiteral("one")));
    QCOMPARE(fixture.connection()->callsOf(QStringLiteral("changeChatSharedObject")).size(), 1);

    fixture.connection()->drop();
    // Sent while the second connection is still connecting. That one then fails, so "three" is
    // written while the third is under way, and both wait across the change.
    SessionFixture::send(ApplicationFacade::SEND_CHAT_MESSAGE, chatMessage(QStringLiteral("two")));
    fixture.connection()->fail();
    SessionFixture::send(ApplicationFacade::SEND_CHAT_MESSAGE,
                         chatMessage(QStringLiteral("three")));
    // "one" waits too: nothing showed that the server read it before the drop.
    QCOMPARE(fixture.proxy()->pendingChatMessageCount(), 3);
    QVERIFY(fixture.connection()->calls.isEmpty());

    // Success alone releases nothing. While a line is in doubt, the whole queue waits for the
    // history; sending at once could repeat "one" or let later lines overtake it.
    fixture.connection()->succeed(QStringLiteral("c2"));
    // "one" was written on the link that dropped: the history shows that the server has it.
    QVERIFY(fixture.connection()->callsOf(QStringLiteral("changeChatSharedObject")).isEmpty());
    // The history numbers its fields from 1. Recipient, user and text of entry 1 match the line
    // "one", which settles that the server has it.
    fixture.connection()->invokeClient(QStringLiteral("receiveEntireChat"),
                                       {Value::object({{"numberOfMessages", Value(1)},
                                                       {"to - 1", Value("Everyone")},
                                                       {"user - 1", Value("Ann Host")},
                                                       {"chatMessage - 1", Value("one")}})});
    // "one" leaves the queue unsent, and "two" and "three" follow in the order they were typed.
    const auto sent = fixture.connection()->callsOf(QStringLiteral("changeChatSharedObject"));
    QCOMPARE(sent.size(), 2);
    QCOMPARE(text(sent[0].args[0].get("newMessage")), QStringLiteral("two"));
    QCOMPARE(text(sent[1].args[0].get("newMessage")), QStringLiteral("three"));
    QVERIFY(sent[0].whileConnected);
    QCOMPARE(fixture.proxy()->pendingChatMessageCount(), 0);
}

void tst_ConnectionLifecycle::chatMessagesAreDroppedWithTheLoss()
{
    fixture.connectAs(QStringLiteral("c1"));
    fixture.connection()->drop();
    SessionFixture::send(ApplicationFacade::SEND_CHAT_MESSAGE, chatMessage(QStringLiteral("late")));
    QCOMPARE(fixture.proxy()->pendingChatMessageCount(), 1);

    // Three failures are enough here, because the drop above already used the first reconnection:
    // the count goes 1, 2, 3 and the last failure is the loss.
    fixture.connection()->fail();
    fixture.connection()->fail();
    fixture.connection()->fail();
    QCOMPARE(fixture.count(NoticeBoard::NETCONNECTION_LOST), 1);
    QCOMPARE(fixture.proxy()->pendingChatMessageCount(), 0);

    // After the loss no reconnection is coming, so a new message is not queued at all.
    SessionFixture::send(ApplicationFacade::SEND_CHAT_MESSAGE,
                         chatMessage(QStringLiteral("after")));
    QCOMPARE(fixture.proxy()->pendingChatMessageCount(), 0);
    int chats = 0;
    for (const auto &connection : fixture.rtmp->connections) {
        // Entries can be null once their connection has been deleted, so they are checked before
        // use.
        if (connection)
            chats += int(connection->callsOf(QStringLiteral("changeChatSharedObject")).size());
    }
    QCOMPARE(chats, 0);
}

void tst_ConnectionLifecycle::startUpGivesAFreshSession()
{
    SessionFixture::send(ApplicationFacade::CONNECT_REMOTE_OBJECT);
    // Two failures bring the count to 2, so that a return to 0 after the start-up proves
    // something.
    fixture.connection()->fail();
    fixture.connection()->fail();
    QCOMPARE(fixture.proxy()->reconnectCount(), 2);
    // Kept only to compare addresses; the start-up replaces this proxy, so the pointer must not be
    // followed afterwards.
    NetConnectionProxy *old = fixture.proxy();

    SessionFixture::send(ApplicationFacade::START_UP, static_cast<QObject *>(nullptr));
    QVERIFY(fixture.proxy() != old);
    QCOMPARE(fixture.proxy()->reconnectCount(), 0);
    // Starting up does not connect by itself; that takes another CONNECT_REMOTE_OBJECT.
    QVERIFY(!fixture.proxy()->netConnection());
    // The meeting mediator of the first start-up is still the registered one.
    QVERIFY(ApplicationFacade::getInstance().hasMediator(AfterHostLoginMediator::NAME));
}

// The macro supplies main with an application object and its event loop. The moc output is
// included after it because the Q_OBJECT class is defined in a .cpp and not in a header.
QTEST_MAIN(tst_ConnectionLifecycle)
#include "tst_ConnectionLifecycle.moc"
