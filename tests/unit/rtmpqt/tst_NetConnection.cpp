// The real NetConnection against an in-process server on the engine's ServerSession.

#include "HostileServer.h"
#include "StatusLog.h"
#include "TestRtmpServer.h"

#include "platform/rtmp/RtmpNetConnection.h"
#include "platform/rtmp/RtmpServices.h"

#include <QTcpServer>
#include <QtTest>

#include <memory>

using rtmp::amf::Value;

namespace {

// Held as QString so that they compare directly with the codes a StatusLog returns.
const QString success = QString::fromLatin1(netstatus::connectSuccess);
const QString failed = QString::fromLatin1(netstatus::connectFailed);
const QString rejected = QString::fromLatin1(netstatus::connectRejected);
const QString closed = QString::fromLatin1(netstatus::connectClosed);

QList<Value> fiveArguments()
{
    // These are five strings, even where they look like a number or a flag. The tests compare the
    // list the server received with this one as a whole, order included.
    return {Value("Ada Lovelace"), Value("4711"), Value("true"), Value("42"), Value("4711")};
}

} // namespace

// Qt Test runs init() and cleanup() around each test function and each data row. Every run
// therefore has a new server and connection, and expectations such as "client1" or a single
// recorded connect rely on that.
class TestNetConnection : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void connectsWithExtraArgumentsInAmf3();
    void closeReportsClosedLaterAsItsOwnEvent();
    void closeWithoutConnectSaysNothing();
    void serverRefusalIsRejectedThenClosed();
    void failedWhenNothingAnswers_data();
    void failedWhenNothingAnswers();
    void serverDropIsClosed();
    void callsReachTheServerInOrder();
    void callResultsAndErrors();
    void callWhileNotConnectedIsDropped();
    void pendingCallsFailAfterClose();
    void serverCallsReachTheClientByName();
    void serverCallsWithoutClientOrUnknownNamesChangeNothing();
    void reconnectOnTheSameObject();
    void deletedInsideItsOwnStatusHandler_data();
    void deletedInsideItsOwnStatusHandler();

private:
    std::unique_ptr<TestRtmpServer> server;
    std::unique_ptr<RtmpNetConnection> connection;
    bool connectToServer(StatusLog &log, const QList<Value> &args = {});
};

void TestNetConnection::init()
{
    server = std::make_unique<TestRtmpServer>();
    // A failed check in init() makes Qt Test skip the test function, so the tests can take a
    // listening server for granted.
    QVERIFY(server->listen());
    connection = std::make_unique<RtmpNetConnection>();
}

void TestNetConnection::cleanup()
{
    // The client goes first, while its peer still exists; in the other order it would see the
    // server drop it during teardown.
    connection.reset();
    server.reset();
}

// The log must already be attached to the connection, because the wait looks for the success in
// it. A timeout gives false, and the isConnected() check also catches a connection that was lost
// again right after its success.
bool TestNetConnection::connectToServer(StatusLog &log, const QList<Value> &args)
{
    connection->connect(server->url(QStringLiteral("conference")), args);
    return log.waitFor(success) && connection->isConnected();
}

void TestNetConnection::connectsWithExtraArgumentsInAmf3()
{
    StatusLog log(connection.get());
    QVERIFY(connectToServer(log, fiveArguments()));
    // The whole list is compared, so a repeated success or any other status would fail here too.
    QCOMPARE(log.codes(), QStringList{success});
    const NetStatusEvent &event = log.events.first();
    QCOMPARE(event.level, QStringLiteral("status"));
    QCOMPARE(event.info.get("clientid").toText(), std::string("client1"));
    QCOMPARE(connection->objectEncoding(), 3);

    QCOMPARE(server->connects.size(), 1);
    const TestRtmpServer::ConnectRecord &record = server->connects.first();
    QCOMPARE(record.app, QStringLiteral("conference"));
    QCOMPARE(record.objectEncoding, 3);
    QCOMPARE(record.arguments, fiveArguments());
    // The address in the command object must be the complete one given to connect(), with the
    // application name still in it.
    QCOMPARE(record.commandObject.get("tcUrl").toText(),
             server->url(QStringLiteral("conference")).toStdString());
    QCOMPARE(record.commandObject.get("fpad"), Value(false));
    QCOMPARE(record.commandObject.get("objectEncoding").toNumber(), 3.0);
}

void TestNetConnection::closeReportsClosedLaterAsItsOwnEvent()
{
    StatusLog log(connection.get());
    QVERIFY(connectToServer(log));
    connection->close();
    // The state changes inside close() itself, although the status that reports it comes only when
    // the event loop runs.
    QVERIFY(!connection->isConnected());
    QCOMPARE(log.codes(), QStringList{success}); // nothing inside close()
    QVERIFY(log.waitFor(closed));
    QCOMPARE(log.codes(), (QStringList{success, closed}));
    // The server runs on the same event loop, so it can notice the closed socket only while this
    // wait turns the loop.
    QVERIFY(QTest::qWaitFor([&] { return server->livePeers() == 0; }, 10000));
    QTest::qWait(100);
    QCOMPARE(log.codes(), (QStringList{success, closed})); // and only once
}

void TestNetConnection::closeWithoutConnectSaysNothing()
{
    StatusLog log(connection.get());
    connection->close();
    // Statuses are delivered from the event loop, so an empty log straight after close() would
    // prove nothing. The wait gives a wrong one time to appear.
    QTest::qWait(50);
    QVERIFY(log.events.isEmpty());
}

void TestNetConnection::serverRefusalIsRejectedThenClosed()
{
    // Returning false refuses the connect, and what is written to info travels to the client: the
    // checks below find the description in the event and the extra "application" field in its
    // info.
    server->connectPolicy = [](const TestRtmpServer::ConnectRecord &, Value *info) {
        *info = Value::object({{"description", "meeting is locked"}, {"application", "x"}});
        return false;
    };
    StatusLog log(connection.get());
    connection->connect(server->url(), fiveArguments());
    // Closed is the second of the two statuses, so once it is there the rejection must be in the
    // log as well, and the order can be checked.
    QVERIFY(log.waitFor(closed));
    QCOMPARE(log.codes(), (QStringList{rejected, closed}));
    QCOMPARE(log.events.first().level, QStringLiteral("error"));
    QCOMPARE(log.events.first().description, QStringLiteral("meeting is locked"));
    QCOMPARE(log.events.first().info.get("application").toText(), std::string("x"));
    QVERIFY(!connection->isConnected());
}

void TestNetConnection::failedWhenNothingAnswers_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("refused port") << QStringLiteral("refused");
    QTest::newRow("handshake never answered") << QStringLiteral("silent");
    QTest::newRow("not an rtmp address") << QStringLiteral("bad uri");
}

void TestNetConnection::failedWhenNothingAnswers()
{
    QFETCH(QString, kind);
    // Declared outside the branches so that the silent server stays alive until the end of the
    // test; inside its branch it would be gone before the connect.
    std::unique_ptr<HostileServer> silent;
    QString url;
    if (kind == QLatin1String("refused")) {
        QTcpServer probe;
        // Port 0 lets the system pick a free port. Closing the probe afterwards leaves a port
        // number on which nothing listens, so the connect is refused.
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        url = QStringLiteral("rtmp://127.0.0.1:%1/app").arg(probe.serverPort());
        probe.close();
    } else if (kind == QLatin1String("silent")) {
        silent = std::make_unique<HostileServer>(HostileServer::Stage::Silent,
                                                 HostileServer::Attack(), false);
        QVERIFY(silent->listen());
        url = silent->url();
        // In this case only the timeout can end the attempt, so it is cut to 400 ms to keep the
        // test short.
        connection->setConnectTimeoutMs(400);
    } else {
        url = QStringLiteral("http://127.0.0.1/app");
    }
    StatusLog log(connection.get());
    connection->connect(url);
    // Even an address that can be turned down without any network traffic must not be reported
    // from inside connect(); callers may rely on no handler running during the call.
    QVERIFY(log.events.isEmpty());
    QVERIFY(log.waitFor(failed));
    // Time for a second status to show up. A failed attempt must end with failed alone, unlike a
    // refusal, which is followed by closed.
    QTest::qWait(50);
    QCOMPARE(log.codes(), QStringList{failed});
    QCOMPARE(log.events.first().level, QStringLiteral("error"));
    QVERIFY(!log.events.first().description.isEmpty());
    QVERIFY(!connection->isConnected());
}

void TestNetConnection::serverDropIsClosed()
{
    StatusLog log(connection.get());
    QVERIFY(connectToServer(log));
    // The test's own client is the sole peer, so the first index is the right one. The client must
    // report a drop from this side just as it reports its own close().
    server->dropPeer(server->peerIndexes().first());
    QVERIFY(log.waitFor(closed));
    QCOMPARE(log.codes(), (QStringList{success, closed}));
    QVERIFY(!connection->isConnected());
}

void TestNetConnection::callsReachTheServerInOrder()
{
    StatusLog log(connection.get());
    QVERIFY(connectToServer(log));
    const Value record = Value::object({{"sessionID", "4711"}, {"flag", true}, {"n", 3}});
    connection->call(QStringLiteral("getTypingStatus"), {record});
    connection->call(QStringLiteral("sendListOfAttendees"), {Value("a"), Value(2.5)});
    QVERIFY(QTest::qWaitFor([&] { return server->calls.size() >= 2; }, 10000));
    QCOMPARE(server->calls[0].method, QStringLiteral("getTypingStatus"));
    // The call was made without a callback, so the server must see it as one that wants no answer.
    QCOMPARE(server->calls[0].expectsReply, false);
    QCOMPARE(server->calls[0].arguments.size(), 1);
    const Value &received = server->calls[0].arguments.first();
    QVERIFY(received.isObject());
    QCOMPARE(received.get("sessionID").toText(), std::string("4711"));
    QCOMPARE(received.get("flag"), Value(true));
    // The value was given as the integer 3 and is compared as a number, so the check does not
    // depend on how the integer was encoded.
    QCOMPARE(received.get("n").toNumber(), 3.0);
    QCOMPARE(server->calls[1].method, QStringLiteral("sendListOfAttendees"));
    QCOMPARE(server->calls[1].arguments, (QList<Value>{Value("a"), Value(2.5)}));
}

void TestNetConnection::callResultsAndErrors()
{
    StatusLog log(connection.get());
    QVERIFY(connectToServer(log));
    QList<QPair<bool, QList<Value>>> answers;
    // Both calls share this callback, so the position in the list also shows that the answers came
    // in the order of the calls.
    auto record = [&](bool ok, const QList<Value> &values) { answers.append({ok, values}); };
    connection->call(QStringLiteral("echo"), {Value("x"), Value(7.0)}, record);
    connection->call(QStringLiteral("fail"), {Value("why")}, record);
    QVERIFY(answers.isEmpty()); // never inside call()
    QVERIFY(QTest::qWaitFor([&] { return answers.size() == 2; }, 10000));
    QCOMPARE(answers[0].first, true);
    QCOMPARE(answers[0].second, (QList<Value>{Value("x"), Value(7.0)}));
    // An error answer reaches the same callback with ok set to false, and its values are handed
    // over just like those of a result.
    QCOMPARE(answers[1].first, false);
    QCOMPARE(answers[1].second, QList<Value>{Value("why")});
}

void TestNetConnection::callWhileNotConnectedIsDropped()
{
    int answers = 0;
    // Starts as true so that the check below passes only if the callback really delivered false.
    bool lastOk = true;
    connection->call(QStringLiteral("early"), {});
    connection->call(QStringLiteral("early"), {}, [&](bool ok, const QList<Value> &) {
        ++answers;
        lastOk = ok;
    });
    QCOMPARE(answers, 0);
    // A call that cannot be sent still owes its callback an answer: false, once, and only from the
    // event loop.
    QVERIFY(QTest::qWaitFor([&] { return answers == 1; }, 5000));
    QVERIFY(!lastOk);
    StatusLog log(connection.get());
    QVERIFY(connectToServer(log));
    connection->call(QStringLiteral("later"), {});
    QVERIFY(QTest::qWaitFor([&] { return !server->calls.isEmpty(); }, 10000));
    // Exactly one call, the later one: the two early calls were not kept back and sent once the
    // connection was up.
    QCOMPARE(server->calls.size(), 1);
    QCOMPARE(server->calls.first().method, QStringLiteral("later"));
}

void TestNetConnection::pendingCallsFailAfterClose()
{
    StatusLog log(connection.get());
    QVERIFY(connectToServer(log));
    server->callAnswer = [](const TestRtmpServer::CallRecord &, QList<Value> *) { return true; };
    // The server's answer cannot overtake our close: nothing is read after it.
    QList<bool> answers;
    connection->call(QStringLiteral("slow"), {},
                     [&](bool ok, const QList<Value> &) { answers.append(ok); });
    // No event loop turn lies between the call and this close, so no answer can have been read yet
    // and the call is certainly still pending.
    connection->close();
    QVERIFY(answers.isEmpty());
    QVERIFY(log.waitFor(closed));
    // The status and the failed answer both arrive after close() has returned. The two waits
    // accept them in either order.
    QVERIFY(QTest::qWaitFor([&] { return answers.size() == 1; }, 5000));
    QCOMPARE(answers.first(), false);
}

void TestNetConnection::serverCallsReachTheClientByName()
{
    QList<QPair<QString, QList<Value>>> received;
    // One handler receives the calls for all names and gets the name as its first argument. It is
    // set before the connect, so that no call can arrive ahead of it.
    connection->setClient([&](const QString &method, const QList<Value> &args) {
        received.append({method, args});
    });
    StatusLog log(connection.get());
    QVERIFY(connectToServer(log));
    const int peer = server->peerIndexes().first();
    const Value message = Value::object({{"text", "hello"}, {"senderID", "client9"}});
    QVERIFY(server->callClient(peer, QStringLiteral("newMessage"), {message}));
    QVERIFY(server->callClient(peer, QStringLiteral("kickUser"), {}));
    QVERIFY(QTest::qWaitFor([&] { return received.size() == 2; }, 10000));
    QCOMPARE(received[0].first, QStringLiteral("newMessage"));
    QCOMPARE(received[0].second, QList<Value>{message});
    QCOMPARE(received[1].first, QStringLiteral("kickUser"));
    // A call without arguments must arrive as an empty list, with no placeholder value in it.
    QVERIFY(received[1].second.isEmpty());
}

void TestNetConnection::serverCallsWithoutClientOrUnknownNamesChangeNothing()
{
    StatusLog log(connection.get());
    QVERIFY(connectToServer(log));
    const int peer = server->peerIndexes().first();
    // No client yet: the calls vanish.
    QVERIFY(server->callClient(peer, QStringLiteral("onBWDone"), {Value(1)}));
    QVERIFY(server->callClient(peer, QStringLiteral("noSuchCallback"), {Value::object()}));
    // Lets the two calls arrive while there is still no client. Without the pause they could be
    // read after setClient() below, and the case would go untested.
    QTest::qWait(200);
    QStringList seen;
    connection->setClient([&](const QString &method, const QList<Value> &) {
        // A client that knows only one name.
        if (method == QLatin1String("known"))
            seen.append(method);
    });
    // Sent ahead of the known name: calls arrive in order, so once "known" has been seen, the
    // unknown one has been dealt with as well.
    QVERIFY(server->callClient(peer, QStringLiteral("alsoUnknown"), {}));
    QVERIFY(server->callClient(peer, QStringLiteral("known"), {}));
    QVERIFY(QTest::qWaitFor([&] { return seen.size() == 1; }, 10000));
    QCOMPARE(log.codes(), QStringList{success});
    QVERIFY(connection->isConnected());
    connection->call(QStringLiteral("stillWorks"), {});
    QVERIFY(QTest::qWaitFor([&] { return !server->calls.isEmpty(); }, 10000));
}

void TestNetConnection::reconnectOnTheSameObject()
{
    StatusLog log(connection.get());
    QVERIFY(connectToServer(log));
    connection->close();
    QVERIFY(log.waitFor(closed));
    connection->connect(server->url());
    // The log still holds the first success, so the wait counts to 2 instead of looking for the
    // code.
    QVERIFY(QTest::qWaitFor([&] { return log.codes().count(success) == 2; }, 15000));
    QCOMPARE(log.codes(), (QStringList{success, closed, success}));
    // The same server has now named a second client, which shows that this is a new session and
    // not the old one reported again.
    QCOMPARE(log.events.last().info.get("clientid").toText(), std::string("client2"));
}

void TestNetConnection::deletedInsideItsOwnStatusHandler_data()
{
    QTest::addColumn<QString>("deleteOn");
    QTest::newRow("success") << success;
    QTest::newRow("closed by the server") << closed;
    QTest::newRow("rejected") << rejected;
}

// Session code drops its connection when the status says so; the socket signal that carried
// the status must survive that.
void TestNetConnection::deletedInsideItsOwnStatusHandler()
{
    QFETCH(QString, deleteOn);
    // Only this row needs a refusal; in the other two the connect has to succeed first.
    if (deleteOn == rejected)
        server->connectPolicy = [](const TestRtmpServer::ConnectRecord &, Value *) {
            return false;
        };
    // The handler deletes the object, so no smart pointer may own it. QPointer turns null at that
    // moment, which both shows that the deletion happened and keeps a stale pointer from being
    // used.
    QPointer<RtmpNetConnection> doomed = new RtmpNetConnection;
    // Sender and receiver live in one thread, so the handler runs directly inside the emission,
    // and the delete below happens while the connection's own code is still on the call stack.
    QObject::connect(doomed, &NetConnection::netStatus, doomed, [&](const NetStatusEvent &event) {
        // Used by the "closed by the server" row: the success makes the server drop the peer, and
        // the deletion waits for the status that follows. A refused connect never gets here.
        if (event.code == success && deleteOn != success) {
            server->dropPeer(server->peerIndexes().first());
            return;
        }
        if (event.code == deleteOn)
            delete doomed.data();
    });
    doomed->connect(server->url(), fiveArguments());
    QVERIFY(QTest::qWaitFor([&] { return doomed.isNull(); }, 15000));
    QTest::qWait(100); // whatever was queued for it goes nowhere
    // Deleting the object must also close its socket, which the server sees as its last peer
    // leaving.
    QVERIFY(QTest::qWaitFor([&] { return server->livePeers() == 0; }, 10000));
}

QTEST_GUILESS_MAIN(TestNetConnection)
#include "tst_NetConnection.moc"
