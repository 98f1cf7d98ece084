#include "SessionFixture.h"

#include "ApplicationFacade.h"
#include "Views/renderers/MyPopupComponent.h"
#include "model/proxys/NetConnectionProxy.h"
#include "model/vocs/NoticeBoard.h"
#include "model/vocs/UtilityClass.h"

#include <QSignalSpy>
#include <QtTest>

using rtmp::amf::Value;

namespace {

Value chatMessage(const QString &words)
{
    return Value::object({{"newMessage", Value(words.toStdString())},
                          {"from", Value("c1")},
                          {"to", Value("Everyone")},
                          {"user", Value("Ann Host")},
                          {"conference_id", Value(SessionFixture::CONFERENCE_ID)}});
}

// Reads the words back from the recorded calls of one connection. Since each connection keeps its
// own record, comparing the old and the new one shows which of them carried a message and whether
// it went out twice.
QStringList chatTexts(const RecordingNetConnection *connection)
{
    QStringList texts;
    for (const auto &call : connection->callsOf(QStringLiteral("changeChatSharedObject")))
        texts.append(QString::fromStdString(call.args[0].get("newMessage").asString()));
    return texts;
}

Value chatTo(const QString &words, const QString &to)
{
    Value message = chatMessage(words);
    message.set("to", Value(to.toStdString()));
    return message;
}

// A history of the lines "user|text" to everyone, numbered from 1.
Value chatHistory(const QStringList &entries)
{
    Value record = Value::object();
    for (int k = 0; k < entries.size(); ++k) {
        const QStringList parts = entries[k].split(QLatin1Char('|'));
        const std::string n = std::to_string(k + 1);
        record.set("to - " + n, Value("Everyone"));
        record.set("user - " + n, Value(parts.value(0).toStdString()));
        record.set("chatMessage - " + n, Value(parts.value(1).toStdString()));
    }
    if (!entries.isEmpty())
        record.set("numberOfMessages", Value(double(entries.size())));
    return record;
}

Value typingStatus()
{
    return Value::object({{"numberOfUsersTyping", Value(0)}});
}

} // namespace

// How the session notices links that stop carrying without ending, and networks that change
// under it, and what it then does with its connection and with chat written meanwhile.
class tst_LinkFailures : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this pair around each data row as well as each plain test, so counts and
    // connections start afresh for every row.
    void init() { fixture.setUp(); }
    void cleanup() { fixture.tearDown(); }

    void silenceEndsTheLink_data();
    void silenceEndsTheLink();
    void silentLinksFollowTheReconnectionRule();
    void chatWrittenIntoASilentLinkIsSentOnceAfterwards_data();
    void chatWrittenIntoASilentLinkIsSentOnceAfterwards();
    void chatInDoubtIsSettledByTheNextHistory_data();
    void chatInDoubtIsSettledByTheNextHistory();
    void chatInDoubtOutlivesALinkThatEndsBeforeItsHistory();
    void networkChangeReplacesALinkThatCannotSurviveIt_data();
    void networkChangeReplacesALinkThatCannotSurviveIt();
    void noSilenceWatchAfterTheLoss();
    void logoutWithoutAnyConnectionClearsTheFlag();

private:
    // Moves the clock in 100 ms steps; something arrives at each of the given times. Returns
    // the time at which the first connection was replaced, or -1.
    qint64 runUntilReplaced(const QList<int> &arrivals, int runMs);

    SessionFixture fixture;
};

// An arrival listed for time t is delivered while the clock still stands at t - 100, just before
// the step that ends at t. Times count from this call, not from the start of the test. Arrivals
// that are not multiples of 100, or lie beyond runMs, are skipped silently.
qint64 tst_LinkFailures::runUntilReplaced(const QList<int> &arrivals, int runMs)
{
    RecordingNetConnection *first = fixture.connection();
    for (int t = 100; t <= runMs; t += 100) {
        if (arrivals.contains(t))
            first->receive();
        fixture.timers->advance(100);
        if (fixture.connection() != first)
            return t;
    }
    return -1;
}

// The expected times are multiples of 1500 ms, the poll interval used in the late-answers row, and
// not simply 6 s after the last arrival: silence from the start ends the link at 6000, an arrival
// at 2000 moves that to 9000, and one at 9100 moves it to 16500.
void tst_LinkFailures::silenceEndsTheLink_data()
{
    QTest::addColumn<QList<int>>("arrivals");
    QTest::addColumn<int>("replacedAt");

    QTest::newRow("nothing after the connect") << QList<int>{} << 6000;
    QTest::newRow("nothing after an answer at 2 s") << QList<int>{2000} << 9000;
    // A server that answers every poll 4.4 s late is slow, not gone.
    QList<int> lateAnswers;
    // Polls at 1500, 3000 and so on up to 25500 give arrivals at 5900, 7400 and so on up to 29900.
    // The first lands one step before the 6000 at which a silent link would be replaced.
    for (int poll = 1500; poll + 4400 <= 30000; poll += 1500)
        lateAnswers.append(poll + 4400);
    QTest::newRow("every answer 4.4 s late") << lateAnswers << -1;
    // Any byte counts: a ping or an acknowledgement now and then keeps the link alive.
    QTest::newRow("one arrival every 5.9 s") << QList<int>{5900, 11800, 17700, 23600, 29500} << -1;
    QTest::newRow("answers stop after 10 s")
        << QList<int>{1600, 3100, 4600, 6100, 7600, 9100} << 16500;
}

void tst_LinkFailures::silenceEndsTheLink()
{
    QFETCH(QList<int>, arrivals);
    QFETCH(int, replacedAt);
    fixture.connectAs(QStringLiteral("c1"));
    // Made after connectAs(), so it counts just the changes that the silence causes.
    QSignalSpy reconnecting(fixture.proxy(), &NetConnectionProxy::reconnectingChanged);

    QCOMPARE(runUntilReplaced(arrivals, 30000), qint64(replacedAt));
    if (replacedAt < 0) {
        QCOMPARE(fixture.rtmp->connections.size(), 1);
        QVERIFY(reconnecting.isEmpty());
        QCOMPARE(fixture.connection()->closeCount, 0);
        return;
    }
    // Given up as a closed link is: closed, and replaced at once under the same count.
    QCOMPARE(fixture.rtmp->connections.size(), 2);
    QCOMPARE(fixture.rtmp->connections.first()->closeCount, 1);
    QCOMPARE(fixture.proxy()->reconnectCount(), 1);
    QCOMPARE(fixture.connection()->connectCalls.size(), 1);
    QCOMPARE(fixture.connection()->connectCalls.first().uri,
             QStringLiteral("rtmp://127.0.0.1:1935/conference"));
    QVERIFY(fixture.proxy()->isReconnecting());
    QCOMPARE(reconnecting.size(), 1);
    QCOMPARE(fixture.count(NoticeBoard::NETCONNECTION_LOST), 0);

    // The closed status of the given-up link, which comes later, starts nothing more.
    SessionFixture::processEvents();
    QCOMPARE(fixture.rtmp->connections.size(), 2);

    fixture.connection()->succeed(QStringLiteral("c2"));
    QVERIFY(!fixture.proxy()->isReconnecting());
    QCOMPARE(reconnecting.size(), 2);
    QCOMPARE(reconnecting.last().first().toBool(), false);
    QCOMPARE(UtilityClass::getInstance()->clientID(), QStringLiteral("c2"));
    QCOMPARE(fixture.connection()->callsOf(QStringLiteral("getEntireChat")).size(), 1);
}

// A successful reconnect does not reset the count: three silences, each followed by a success,
// leave it at 1, 2 and 3. The fourth closes the link without a replacement, announces the loss and
// puts the count back to 0. The six changes of the reconnecting flag are three pairs of true and
// false.
void tst_LinkFailures::silentLinksFollowTheReconnectionRule()
{
    fixture.connectAs(QStringLiteral("c1"));
    QSignalSpy reconnecting(fixture.proxy(), &NetConnectionProxy::reconnectingChanged);
    for (int silence = 1; silence <= 3; ++silence) {
        QCOMPARE(runUntilReplaced({}, 10000), qint64(6000));
        QCOMPARE(fixture.proxy()->reconnectCount(), silence);
        fixture.connection()->succeed(QStringLiteral("c%1").arg(silence + 1));
    }
    QCOMPARE(fixture.count(NoticeBoard::NETCONNECTION_LOST), 0);

    RecordingNetConnection *last = fixture.connection();
    // No new connection appears this time, so runUntilReplaced() would return -1; the clock is
    // moved by the same 6000 ms directly.
    fixture.timers->advance(6000);
    QCOMPARE(fixture.rtmp->connections.size(), 4);
    QCOMPARE(last->closeCount, 1);
    QCOMPARE(fixture.count(NoticeBoard::NETCONNECTION_LOST), 1);
    QCOMPARE(fixture.proxy()->reconnectCount(), 0);
    QVERIFY(!fixture.proxy()->isReconnecting());
    QCOMPARE(reconnecting.size(), 6);
    const QList<MyPopupComponent *> open = SessionFixture::popups();
    QCOMPARE(open.size(), 1);
    QCOMPARE(open[0]->title(), QStringLiteral("Server Connection Interrupted"));
}

void tst_LinkFailures::chatWrittenIntoASilentLinkIsSentOnceAfterwards_data()
{
    QTest::addColumn<bool>("pollAnsweredAfterIt");
    QTest::addColumn<QStringList>("sentAgain");
    // An answer to a poll written after the message shows the server read the message.
    QTest::newRow("no answer after it") << false << QStringList{"during", "later"};
    QTest::newRow("a later poll answered") << true << QStringList{"later"};
}

void tst_LinkFailures::chatWrittenIntoASilentLinkIsSentOnceAfterwards()
{
    QFETCH(bool, pollAnsweredAfterIt);
    QFETCH(QStringList, sentAgain);
    fixture.connectAs(QStringLiteral("c1"));
    RecordingNetConnection *first = fixture.connection();

    SessionFixture::send(ApplicationFacade::SEND_CHAT_MESSAGE, chatMessage("during"));
    QCOMPARE(chatTexts(first), QStringList{"during"});
    fixture.timers->advance(1500);
    if (pollAnsweredAfterIt)
        first->invokeClient(QStringLiteral("receiveTypingStatus"), {typingStatus()});
    QCOMPARE(fixture.proxy()->unconfirmedChatMessageCount(), pollAnsweredAfterIt ? 0 : 1);

    QVERIFY(runUntilReplaced({}, 10000) > 0);
    SessionFixture::send(ApplicationFacade::SEND_CHAT_MESSAGE, chatMessage("later"));
    QCOMPARE(fixture.proxy()->pendingChatMessageCount(), sentAgain.size());

    fixture.connection()->succeed(QStringLiteral("c2"));
    // A line in doubt waits for the history, which here does not hold it.
    if (!pollAnsweredAfterIt) {
        QCOMPARE(chatTexts(fixture.connection()), QStringList{});
        fixture.connection()->invokeClient(QStringLiteral("receiveEntireChat"), {chatHistory({})});
    }
    QCOMPARE(chatTexts(fixture.connection()), sentAgain);
    QCOMPARE(chatTexts(first), QStringList{"during"});
    QCOMPARE(fixture.proxy()->pendingChatMessageCount(), 0);

    // A link that ends by itself after the line reached the server: the history holds it, so it
    // does not go again.
    SessionFixture::send(ApplicationFacade::SEND_CHAT_MESSAGE, chatMessage("before the drop"));
    fixture.connection()->drop();
    fixture.connection()->succeed(QStringLiteral("c3"));
    QCOMPARE(chatTexts(fixture.connection()), QStringList{});
    fixture.connection()->invokeClient(
        QStringLiteral("receiveEntireChat"),
        {chatHistory({"Ann Host|during", "Ann Host|later", "Ann Host|before the drop"})});
    QCOMPARE(chatTexts(fixture.connection()), QStringList{});
    QCOMPARE(fixture.proxy()->pendingChatMessageCount(), 0);
}

void tst_LinkFailures::chatInDoubtIsSettledByTheNextHistory_data()
{
    QTest::addColumn<QStringList>("confirmed"); // written and shown read before the drop
    QTest::addColumn<QStringList>("doubtful");  // written just before the drop
    QTest::addColumn<QStringList>("history");   // the next connection's history, "user|text"
    QTest::addColumn<QStringList>("sentAgain"); // then, on the new link

    QTest::newRow("stored") << QStringList{} << QStringList{"hello"}
                            << QStringList{"Bob|hi", "Ann Host|hello"} << QStringList{"later"};
    QTest::newRow("not stored") << QStringList{} << QStringList{"hello"} << QStringList{"Bob|hi"}
                                << QStringList{"hello", "later"};
    QTest::newRow("the same text by someone else")
        << QStringList{} << QStringList{"hello"} << QStringList{"Bob|hello"}
        << QStringList{"hello", "later"};
    QTest::newRow("typed twice, stored once")
        << QStringList{} << QStringList{"ok", "ok"} << QStringList{"Ann Host|ok"}
        << QStringList{"ok", "later"};
    QTest::newRow("typed twice, stored twice")
        << QStringList{} << QStringList{"ok", "ok"}
        << QStringList{"Ann Host|ok", "Bob|ok", "Ann Host|ok"} << QStringList{"later"};
    // The earlier "ok" stands before the place where the second was written.
    QTest::newRow("only an earlier own line of the same text")
        << QStringList{"ok"} << QStringList{"ok"} << QStringList{"Ann Host|ok", "Bob|hi"}
        << QStringList{"ok", "later"};
    QTest::newRow("the second of two stored")
        << QStringList{"one"} << QStringList{"two", "three"}
        << QStringList{"Ann Host|one", "Ann Host|three"} << QStringList{"two", "later"};
    // A line to one attendee is readable by its writer only under the client ID it was written
    // with, so no later history can show it: it goes again.
    QTest::newRow("to one attendee") << QStringList{} << QStringList{"@c9 psst"} << QStringList{}
                                     << QStringList{"@c9 psst", "later"};
}

void tst_LinkFailures::chatInDoubtIsSettledByTheNextHistory()
{
    QFETCH(QStringList, confirmed);
    QFETCH(QStringList, doubtful);
    QFETCH(QStringList, history);
    QFETCH(QStringList, sentAgain);
    fixture.connectAs(QStringLiteral("c1"));
    const auto message = [](const QString &line) {
        return line.startsWith(QLatin1Char('@')) ? chatTo(line, line.mid(1).section(' ', 0, 0))
                                                 : chatMessage(line);
    };
    for (const QString &line : confirmed)
        SessionFixture::send(ApplicationFacade::SEND_CHAT_MESSAGE, message(line));
    fixture.timers->advance(1500);
    fixture.connection()->invokeClient(QStringLiteral("receiveTypingStatus"), {typingStatus()});
    QCOMPARE(fixture.proxy()->unconfirmedChatMessageCount(), 0);
    for (const QString &line : doubtful)
        SessionFixture::send(ApplicationFacade::SEND_CHAT_MESSAGE, message(line));
    QCOMPARE(fixture.proxy()->unconfirmedChatMessageCount(), doubtful.size());

    fixture.connection()->drop();
    fixture.connection()->succeed(QStringLiteral("c2"));
    // Typed while the history is awaited: it waits behind the lines in doubt.
    SessionFixture::send(ApplicationFacade::SEND_CHAT_MESSAGE, chatMessage("later"));
    QCOMPARE(chatTexts(fixture.connection()), QStringList{});
    QCOMPARE(fixture.proxy()->pendingChatMessageCount(), doubtful.size() + 1);

    fixture.connection()->invokeClient(QStringLiteral("receiveEntireChat"), {chatHistory(history)});
    QCOMPARE(chatTexts(fixture.connection()), sentAgain);
    QCOMPARE(fixture.proxy()->pendingChatMessageCount(), 0);
    // The history is shown as usual.
    QCOMPARE(fixture.count(NoticeBoard::RECEIVE_ENTIRE_MESSAGES), 1);
}

void tst_LinkFailures::chatInDoubtOutlivesALinkThatEndsBeforeItsHistory()
{
    fixture.connectAs(QStringLiteral("c1"));
    SessionFixture::send(ApplicationFacade::SEND_CHAT_MESSAGE, chatMessage("hello"));
    fixture.connection()->drop();
    fixture.connection()->succeed(QStringLiteral("c2"));
    RecordingNetConnection *second = fixture.connection();
    second->drop();
    fixture.connection()->succeed(QStringLiteral("c3"));
    fixture.connection()->invokeClient(QStringLiteral("receiveEntireChat"),
                                       {chatHistory({QStringLiteral("Bob|hi")})});
    QCOMPARE(chatTexts(second), QStringList{});
    QCOMPARE(chatTexts(fixture.connection()), QStringList{"hello"});
    QCOMPARE(fixture.proxy()->pendingChatMessageCount(), 0);
    QCOMPARE(fixture.proxy()->unconfirmedChatMessageCount(), 1);
}

void tst_LinkFailures::networkChangeReplacesALinkThatCannotSurviveIt_data()
{
    QTest::addColumn<int>("change");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<bool>("addressStillActive");
    QTest::addColumn<bool>("replaced");

    constexpr int interfaceChanged = int(NetworkInfo::Change::ActiveInterfaceChanged);
    constexpr int reachableAgain = int(NetworkInfo::Change::ReachabilityBack);
    QTest::newRow("other interface, own address gone") << interfaceChanged << true << false << true;
    QTest::newRow("other interface, own address still up")
        << interfaceChanged << true << true << false;
    QTest::newRow("reachable again, own address gone") << reachableAgain << true << false << true;
    QTest::newRow("reachable again, own address still up")
        << reachableAgain << true << true << false;
    // A connect whose first packets left by a way that has gone waits for nothing.
    QTest::newRow("reachable again while connecting") << reachableAgain << false << true << true;
}

void tst_LinkFailures::networkChangeReplacesALinkThatCannotSurviveIt()
{
    QFETCH(int, change);
    QFETCH(bool, connected);
    QFETCH(bool, addressStillActive);
    QFETCH(bool, replaced);
    fixture.network->add(QStringLiteral("WIFI"), false, {QStringLiteral("10.1.2.3")});
    fixture.network->add(QStringLiteral("rmnet0"), true,
                         addressStillActive ? QStringList{QStringLiteral("10.1.2.3")}
                                            : QStringList{QStringLiteral("100.64.0.9")});
    SessionFixture::send(ApplicationFacade::CONNECT_REMOTE_OBJECT);
    RecordingNetConnection *first = fixture.connection();
    first->local = QStringLiteral("10.1.2.3");
    if (connected)
        first->succeed(QStringLiteral("c1"));

    QVERIFY(fixture.network->report(NetworkInfo::Change(change)) >= 1);
    QCOMPARE(fixture.connection() != first, replaced);
    QCOMPARE(fixture.proxy()->reconnectCount(), replaced ? 1 : 0);
    QCOMPARE(first->closeCount, replaced ? 1 : 0);
    QCOMPARE(fixture.proxy()->isReconnecting(), replaced);
    QCOMPARE(fixture.count(NoticeBoard::NETCONNECTION_LOST), 0);
}

void tst_LinkFailures::noSilenceWatchAfterTheLoss()
{
    SessionFixture::send(ApplicationFacade::CONNECT_REMOTE_OBJECT);
    // The first connection and its three replacements fail in turn, since fixture.connection()
    // names a new one after each of the first three failures. The fourth uses up the attempts, so
    // the number of connections must stay at 4 from here on.
    for (int attempt = 0; attempt < 4; ++attempt)
        fixture.connection()->fail();
    QCOMPARE(fixture.count(NoticeBoard::NETCONNECTION_LOST), 1);
    // Neither a quiet clock nor a change of network revives a lost session.
    fixture.timers->advance(20000);
    fixture.network->report(NetworkInfo::Change::ReachabilityBack);
    QCOMPARE(fixture.rtmp->connections.size(), 4);
    QCOMPARE(fixture.count(NoticeBoard::NETCONNECTION_LOST), 1);
}

void tst_LinkFailures::logoutWithoutAnyConnectionClearsTheFlag()
{
    // The loss popup of a sign-in whose media-server address never came logs out a session
    // that never connected: no closed status will follow to clear the flag.
    UtilityClass::getInstance()->setIsLogoutClick(true);
    SessionFixture::send(ApplicationFacade::LOGOUT_USER);
    QVERIFY(!UtilityClass::getInstance()->isLogoutClick());
    QCOMPARE(fixture.count(NoticeBoard::LOGOUT_SUCCESS), 1);
    QVERIFY(fixture.rtmp->connections.isEmpty());
}

// The moc include below is needed because the Q_OBJECT class is declared in this source file;
// without it the meta-object code would be missing at link time.
QTEST_MAIN(tst_LinkFailures)
#include "tst_LinkFailures.moc"
