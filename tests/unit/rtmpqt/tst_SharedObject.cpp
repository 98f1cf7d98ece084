// Remote shared objects over the real connection against the in-process server.

#include "StatusLog.h"
#include "TestRtmpServer.h"

#include "platform/rtmp/RtmpNetConnection.h"
#include "platform/rtmp/RtmpSharedObject.h"
#include "platform/rtmp/SharedObject.h"

#include <QtTest>

#include <memory>

using rtmp::amf::Value;

namespace {

// Keeps the sync signals of one object in order of arrival, each as its change list with the data
// sent along. Index 0 is the first full sync, so a test that expects a later change looks at index
// 1 and up.
struct SyncLog
{
    explicit SyncLog(SharedObject *object)
    {
        // The object is the context, so the connection ends with it. The handle is kept as well
        // because the log usually dies first, and the lambda would then use a dangling this.
        connection =
            QObject::connect(object, &SharedObject::sync, object,
                             [this](const SharedObjectChangeList &changes, const Value &data) {
                                 syncs.append({changes, data});
                             });
    }
    ~SyncLog() { QObject::disconnect(connection); }
    QMetaObject::Connection connection;
    QList<QPair<SharedObjectChangeList, Value>> syncs;
    bool waitForCount(int count)
    {
        // Counts with >=, so a sync that came early, or one too many, does not stall the wait. A
        // test that must rule out extra syncs checks the size itself. The result is false after
        // ten seconds.
        return QTest::qWaitFor([&] { return syncs.size() >= count; }, 10000);
    }
    // Turns one sync into short texts for comparison: a change of the slot boxSize becomes "change
    // boxSize", while an entry without a name, such as "clear", stays a bare code. The index must
    // already have arrived, so wait for index + 1 syncs first.
    QStringList codes(int index) const
    {
        QStringList list;
        for (const SharedObjectChange &change : syncs.at(index).first)
            list << (change.name.isEmpty() ? change.code
                                           : change.code + QLatin1Char(' ') + change.name);
        return list;
    }
};

// Lists the members as they are stored, without sorting, so that a test can check that the
// server's slot order survives the trip.
QStringList slotNames(const Value &data)
{
    QStringList names;
    for (const auto &member : data.asObject().members)
        names << QString::fromStdString(member.first);
    return names;
}

} // namespace

// Before each test init() builds a new server with three slots and two connected clients. Most
// tests write through the first client and watch the effect through the second, or through the
// server's own state.
class TestSharedObject : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void firstSyncCarriesEverySlotInOrder();
    void ownChangeIsSuccessOthersSeeChange();
    void removalAndServerChanges();
    void refusedChangeIsRejectWithTheRequestedValue();
    void messagesReachEverySubscriber();
    void reopeningGivesAFreshFullSync();
    void secondObjectOfTheSameNameGetsAFullSync();
    void newConnectionGivesAFreshFullSync();
    void openedWhileConnectingWaitsForTheConnection();
    void closedConnectionCannotCarryObjects();

private:
    // Declared before the connections, so it outlives them even when the members are destroyed
    // without cleanup().
    std::unique_ptr<TestRtmpServer> server;
    std::unique_ptr<RtmpNetConnection> first;
    std::unique_ptr<RtmpNetConnection> second;
    std::unique_ptr<RtmpNetConnection> connected();
};

void TestSharedObject::init()
{
    server = std::make_unique<TestRtmpServer>();
    QVERIFY(server->listen());
    // The slots are filled before anyone subscribes, and in this order, which the first full sync
    // has to repeat. Several tests count on exactly these three.
    server->setSlot(QStringLiteral("layoutSO-4711"), QStringLiteral("bigBoxVisible"),
                    Value("slidePresenter"));
    server->setSlot(QStringLiteral("layoutSO-4711"), QStringLiteral("fullscreen"), Value(false));
    server->setSlot(QStringLiteral("layoutSO-4711"), QStringLiteral("boxSize"), Value(3.0));
    first = connected();
    second = connected();
    // connected() gives null when the success status does not come. A failure here keeps the test
    // function from running, so the tests use both pointers without checking them.
    QVERIFY(first && second);
}

// The clients go first, so that they close while their server still exists.
void TestSharedObject::cleanup()
{
    first.reset();
    second.reset();
    server.reset();
}

std::unique_ptr<RtmpNetConnection> TestSharedObject::connected()
{
    auto connection = std::make_unique<RtmpNetConnection>();
    // The log listens before connect() is called, so the success status cannot slip by. Being
    // local, it is gone by the time the caller has the connection.
    StatusLog log(connection.get());
    connection->connect(server->url(QStringLiteral("conference")));
    if (!log.waitFor(QString::fromLatin1(netstatus::connectSuccess)))
        return nullptr;
    return connection;
}

void TestSharedObject::firstSyncCarriesEverySlotInOrder()
{
    std::unique_ptr<SharedObject> so(
        new RtmpSharedObject(QStringLiteral("layoutSO-4711"), first->uri(), true));
    SyncLog log(so.get());
    QVERIFY(so->connect(first.get()));
    QVERIFY(log.waitForCount(1));
    // The first sync starts with "clear", which tells the receiver to forget what it held,
    // followed by one change per slot: three slots, four entries.
    QCOMPARE(log.codes(0),
             (QStringList{QStringLiteral("clear"), QStringLiteral("change bigBoxVisible"),
                          QStringLiteral("change fullscreen"), QStringLiteral("change boxSize")}));
    const Value &data = log.syncs[0].second;
    QCOMPARE(slotNames(data),
             (QStringList{QStringLiteral("bigBoxVisible"), QStringLiteral("fullscreen"),
                          QStringLiteral("boxSize")}));
    QCOMPARE(data.get("bigBoxVisible"), Value("slidePresenter"));
    QCOMPARE(so->data(), data);
    // Connecting the object is what subscribes it: the server sees a "use" event before any other.
    QCOMPARE(server->sharedObjectEvents.first().event, QStringLiteral("use"));
}

void TestSharedObject::ownChangeIsSuccessOthersSeeChange()
{
    std::unique_ptr<SharedObject> mine(
        new RtmpSharedObject(QStringLiteral("layoutSO-4711"), first->uri(), true));
    std::unique_ptr<SharedObject> theirs(
        new RtmpSharedObject(QStringLiteral("layoutSO-4711"), second->uri(), true));
    SyncLog myLog(mine.get());
    SyncLog theirLog(theirs.get());
    QVERIFY(mine->connect(first.get()));
    QVERIFY(theirs->connect(second.get()));
    // Both sides need their full sync before the write. Otherwise the new value could already be
    // part of the other side's first sync, and index 1 would not be the change looked for below.
    QVERIFY(myLog.waitForCount(1) && theirLog.waitForCount(1));

    mine->setProperty(QStringLiteral("bigBoxVisible"), Value("liveVideo"));
    QCOMPARE(mine->data().get("bigBoxVisible"), Value("liveVideo")); // at once, locally
    QVERIFY(myLog.waitForCount(2) && theirLog.waitForCount(2));
    // The writer gets "success" as the confirmation of its own write, and the other subscriber
    // gets "change" for the same write. Code that reacts to changes by others can tell the two
    // apart by the code.
    QCOMPARE(myLog.codes(1), QStringList{QStringLiteral("success bigBoxVisible")});
    QCOMPARE(myLog.syncs[1].second.get("bigBoxVisible"), Value("liveVideo"));
    QCOMPARE(theirLog.codes(1), QStringList{QStringLiteral("change bigBoxVisible")});
    // The old value is the one this side held until now, so a receiver can compare without keeping
    // a copy.
    QCOMPARE(theirLog.syncs[1].first.first().oldValue, Value("slidePresenter"));
    QCOMPARE(theirLog.syncs[1].second.get("bigBoxVisible"), Value("liveVideo"));
    QCOMPARE(server->slotsOf(QStringLiteral("layoutSO-4711")).get("bigBoxVisible"),
             Value("liveVideo"));

    // A record travels whole, in AMF3, members in order.
    const Value record = Value::array({Value("deck"), Value(2.0), Value::object({{"x", 1.5}})});
    mine->setProperty(QStringLiteral("img"), record);
    // The third sync on this side: the full one, bigBoxVisible, then img.
    QVERIFY(theirLog.waitForCount(3));
    QCOMPARE(theirLog.syncs[2].second.get("img"), record);
    // A slot that is new to the object goes to the end, after the three from init().
    QCOMPARE(slotNames(theirLog.syncs[2].second).last(), QStringLiteral("img"));
}

void TestSharedObject::removalAndServerChanges()
{
    std::unique_ptr<SharedObject> mine(
        new RtmpSharedObject(QStringLiteral("layoutSO-4711"), first->uri(), true));
    std::unique_ptr<SharedObject> theirs(
        new RtmpSharedObject(QStringLiteral("layoutSO-4711"), second->uri(), true));
    SyncLog myLog(mine.get());
    SyncLog theirLog(theirs.get());
    QVERIFY(mine->connect(first.get()) && theirs->connect(second.get()));
    QVERIFY(myLog.waitForCount(1) && theirLog.waitForCount(1));

    // Setting an empty value removes the slot; it does not store a null. The slot is gone locally
    // at once, and the other side gets "delete" with the value it loses.
    mine->setProperty(QStringLiteral("fullscreen"), Value());
    QVERIFY(!mine->data().contains("fullscreen"));
    QVERIFY(myLog.waitForCount(2) && theirLog.waitForCount(2));
    QCOMPARE(theirLog.codes(1), QStringList{QStringLiteral("delete fullscreen")});
    QCOMPARE(theirLog.syncs[1].first.first().oldValue, Value(false));
    QVERIFY(!theirs->data().contains("fullscreen"));

    // No client wrote this, so there is no "success" for anyone: both sides see "change". It is
    // the third sync on each, after the full one and the removal.
    server->setSlot(QStringLiteral("layoutSO-4711"), QStringLiteral("boxSize"), Value(4.0));
    QVERIFY(myLog.waitForCount(3) && theirLog.waitForCount(3));
    QCOMPARE(myLog.codes(2), QStringList{QStringLiteral("change boxSize")});
    QCOMPARE(myLog.syncs[2].first.first().oldValue, Value(3.0));
    QCOMPARE(mine->data().get("boxSize"), Value(4.0));
}

void TestSharedObject::refusedChangeIsRejectWithTheRequestedValue()
{
    // A locked slot can still be read, so the first sync is the usual one; it is the write below
    // that the server turns down.
    server->lockedSlots.insert(QStringLiteral("fullscreen"));
    std::unique_ptr<SharedObject> so(
        new RtmpSharedObject(QStringLiteral("layoutSO-4711"), first->uri(), true));
    SyncLog log(so.get());
    QVERIFY(so->connect(first.get()));
    QVERIFY(log.waitForCount(1));
    so->setProperty(QStringLiteral("fullscreen"), Value(true));
    QVERIFY(log.waitForCount(2));
    QCOMPARE(log.codes(1), QStringList{QStringLiteral("reject fullscreen")});
    // For "reject" the old value has another meaning than for "change": it is the value that was
    // asked for, here true. The slot itself is back at the server's false, so a local write has to
    // be treated as provisional until its answer comes.
    QCOMPARE(log.syncs[1].first.first().oldValue, Value(true));
    QCOMPARE(so->data().get("fullscreen"), Value(false));
}

// A message goes to the sender as well, through the server, so code that draws on receipt need not
// draw on sending. The object has no slots here; a first sync arrives all the same and marks it as
// ready.
void TestSharedObject::messagesReachEverySubscriber()
{
    std::unique_ptr<SharedObject> mine(
        new RtmpSharedObject(QStringLiteral("chatSO-4711"), first->uri(), false));
    std::unique_ptr<SharedObject> theirs(
        new RtmpSharedObject(QStringLiteral("chatSO-4711"), second->uri(), false));
    QList<QPair<QString, QList<Value>>> myMessages;
    QList<QPair<QString, QList<Value>>> theirMessages;
    mine->setClient([&](const QString &h, const QList<Value> &a) { myMessages.append({h, a}); });
    theirs->setClient([&](const QString &h, const QList<Value> &a) {
        theirMessages.append({h, a});
    });
    SyncLog myLog(mine.get());
    SyncLog theirLog(theirs.get());
    QVERIFY(mine->connect(first.get()) && theirs->connect(second.get()));
    // Both first syncs are awaited, so both sides are subscribed when the message goes out.
    QVERIFY(myLog.waitForCount(1) && theirLog.waitForCount(1));
    mine->send(QStringLiteral("drawLine"), {Value(1.0), Value::object({{"color", "red"}})});
    // Waits for exactly one message on each side, the sender's own copy included.
    QVERIFY(QTest::qWaitFor([&] { return myMessages.size() == 1 && theirMessages.size() == 1; },
                            10000));
    QCOMPARE(theirMessages.first().first, QStringLiteral("drawLine"));
    QCOMPARE(theirMessages.first().second,
             (QList<Value>{Value(1.0), Value::object({{"color", "red"}})}));
    QCOMPARE(myMessages.first(), theirMessages.first());
}

void TestSharedObject::reopeningGivesAFreshFullSync()
{
    std::unique_ptr<SharedObject> so(
        new RtmpSharedObject(QStringLiteral("layoutSO-4711"), first->uri(), true));
    SyncLog log(so.get());
    QVERIFY(so->connect(first.get()));
    QVERIFY(log.waitForCount(1));
    so->close();
    QVERIFY(!so->isConnected());
    // close() takes effect locally at once, but the server learns of it later. The slot is set
    // after the "release" has arrived, when the server no longer counts this object as a
    // subscriber.
    QVERIFY(QTest::qWaitFor(
        [&] { return server->sharedObjectEvents.last().event == QLatin1String("release"); },
        10000));
    server->setSlot(QStringLiteral("layoutSO-4711"), QStringLiteral("extra"), Value("x"));
    // There is no event to wait for when nothing should happen, so a fixed pause gives a wrongly
    // sent change time to show up.
    QTest::qWait(100);
    QCOMPARE(log.syncs.size(), 1); // closed: nothing arrives
    QVERIFY(so->connect(first.get()));
    QVERIFY(log.waitForCount(2));
    QCOMPARE(log.codes(1).first(), QStringLiteral("clear"));
    // "clear" and four slots: the three from init() and the one added while the object was closed.
    // What was missed arrives as part of the full state, not as a change of its own.
    QCOMPARE(log.codes(1).size(), 5);
    QCOMPARE(so->data().get("extra"), Value("x"));
}

void TestSharedObject::secondObjectOfTheSameNameGetsAFullSync()
{
    // init() does not fill this name, so the object starts without slots. Both objects of this
    // test share one connection, where the name is already in use when the second one opens.
    std::unique_ptr<SharedObject> one(
        new RtmpSharedObject(QStringLiteral("guestRightsSO-4711"), first->uri(), true));
    SyncLog oneLog(one.get());
    QVERIFY(one->connect(first.get()));
    QVERIFY(oneLog.waitForCount(1));
    one->setProperty(QStringLiteral("chat"), Value("true"));
    QVERIFY(oneLog.waitForCount(2));

    std::unique_ptr<SharedObject> two(
        new RtmpSharedObject(QStringLiteral("guestRightsSO-4711"), first->uri(), true));
    SyncLog twoLog(two.get());
    // The second object must get the whole state for itself, although the connection has received
    // it before. Otherwise it would start without the slot chat.
    QVERIFY(two->connect(first.get()));
    QVERIFY(twoLog.waitForCount(1));
    QCOMPARE(twoLog.codes(0),
             (QStringList{QStringLiteral("clear"), QStringLiteral("change chat")}));
    QCOMPARE(two->data().get("chat"), Value("true"));

    // Both follow later changes; closing one keeps the other open.
    one->close();
    server->setSlot(QStringLiteral("guestRightsSO-4711"), QStringLiteral("chat"), Value("false"));
    QVERIFY(twoLog.waitForCount(2));
    QCOMPARE(two->data().get("chat"), Value("false"));
    // Still the full sync and its own "success": the change that reached the second object over
    // the same connection did not go to the closed one.
    QCOMPARE(oneLog.syncs.size(), 2);
}

void TestSharedObject::newConnectionGivesAFreshFullSync()
{
    std::unique_ptr<SharedObject> so(
        new RtmpSharedObject(QStringLiteral("layoutSO-4711"), first->uri(), true));
    SyncLog log(so.get());
    QVERIFY(so->connect(first.get()));
    QVERIFY(log.waitForCount(1));
    StatusLog firstLog(first.get());
    first->close();
    // Losing the connection disconnects the object at once, without a close() of its own, and
    // leaves it free to connect through another one.
    QVERIFY(!so->isConnected());
    QVERIFY(so->connect(second.get()));
    QVERIFY(log.waitForCount(2));
    QCOMPARE(log.codes(1).first(), QStringLiteral("clear"));
    // "clear" and the three slots again. Nothing is assumed to carry over from the old connection.
    QCOMPARE(log.codes(1).size(), 4);
}

void TestSharedObject::openedWhileConnectingWaitsForTheConnection()
{
    RtmpNetConnection connection;
    StatusLog status(&connection);
    connection.connect(server->url());
    std::unique_ptr<SharedObject> so(
        new RtmpSharedObject(QStringLiteral("layoutSO-4711"), connection.uri(), true));
    SyncLog log(so.get());
    // Accepted while the connection is still being set up: there has been no wait for its success
    // status. What is refused is a connection that was never asked to connect, as the next test
    // shows.
    QVERIFY(so->connect(&connection));
    so->setProperty(QStringLiteral("early"), Value("yes"));
    // The early write is neither lost nor merged into the full sync: index 0 is the full state,
    // index 1 the "success" for the write.
    QVERIFY(log.waitForCount(2));
    QCOMPARE(log.codes(0).first(), QStringLiteral("clear"));
    QCOMPARE(log.codes(1), QStringList{QStringLiteral("success early")});
    QCOMPARE(server->slotsOf(QStringLiteral("layoutSO-4711")).get("early"), Value("yes"));
}

void TestSharedObject::closedConnectionCannotCarryObjects()
{
    RtmpNetConnection idle;
    std::unique_ptr<SharedObject> so(
        new RtmpSharedObject(QStringLiteral("layoutSO-4711"), QString(), true));
    QSignalSpy errors(so.get(), &SharedObject::asyncError);
    // connect() was never called on this connection, so it is refused like a null one. Each
    // refusal returns false and also raises asyncError.
    QVERIFY(!so->connect(&idle));
    QVERIFY(!so->connect(nullptr));
    QCOMPARE(errors.size(), 0); // reported later, as events of their own
    // wait() sees just signals that come while it runs, so the size is checked too. It returns at
    // the first error, and the next line waits for the second.
    QVERIFY(errors.wait(5000) || errors.size() > 0);
    QTRY_COMPARE(errors.size(), 2);
    QVERIFY(!so->isConnected());
}

QTEST_GUILESS_MAIN(TestSharedObject)
#include "tst_SharedObject.moc"
