// The recording doubles behave as the real objects do where the session code relies on it, and
// the registry hands them out while installed.

#include "StatusLog.h"

#include "platform/rtmp/RecordingRtmpFactory.h"
#include "platform/rtmp/RtmpNetConnection.h"
#include "platform/rtmp/RtmpServices.h"
#include "platform/rtmp/RtmpSharedObject.h"

#include <QtTest>

#include <memory>

using rtmp::amf::Value;

// The tests play the server's part themselves, through calls such as succeed, answer and
// serverSync. Just the closed report has to be waited for.
class TestRecordingDoubles : public QObject
{
    Q_OBJECT

private slots:
    void registryHandsOutDoublesWhileInstalled();
    void closeReportsClosedLater();
    void callsAndServerPlayAreRecorded();
    void sharedObjectSyncsLikeTheServer();
    void streamsRecordTheirOperations();
};

void TestRecordingDoubles::registryHandsOutDoublesWhileInstalled()
{
    {
        // The factory's lifetime is the installation: doubles are handed out inside this block,
        // and leaving it brings back the real classes for the checks below. Being declared first,
        // it is destroyed last, after the objects it handed out.
        RecordingRtmpFactory factory;
        std::unique_ptr<NetConnection> connection(RtmpServices::createNetConnection());
        QVERIFY(qobject_cast<RecordingNetConnection *>(connection.get()));
        // The factory remembers what it made, so a test can reach a double that other code asked
        // for. The caller still owns the object.
        QCOMPARE(factory.lastConnection(), connection.get());
        std::unique_ptr<SharedObject> so(SharedObject::getRemote(
            QStringLiteral("layoutSO-1"), QStringLiteral("rtmp://x/y"), true));
        QCOMPARE(factory.sharedObject(QStringLiteral("layoutSO-1")), so.get());
        QVERIFY(so->isPersistent());
        std::unique_ptr<NetStream> stream(NetStream::create(connection.get()));
        QVERIFY(qobject_cast<RecordingNetStream *>(stream.get()));
    }
    std::unique_ptr<NetConnection> real(RtmpServices::createNetConnection());
    QVERIFY(qobject_cast<RtmpNetConnection *>(real.get()));
    std::unique_ptr<SharedObject> realSo(
        SharedObject::getRemote(QStringLiteral("a"), QStringLiteral("rtmp://x/y"), false));
    QVERIFY(qobject_cast<RtmpSharedObject *>(realSo.get()));
    // Without a connection there is nothing to carry a stream, so the result is null, not an
    // unattached stream. Callers have to check for it.
    QCOMPARE(RtmpServices::createNetStream(nullptr), nullptr);
}

void TestRecordingDoubles::closeReportsClosedLater()
{
    RecordingNetConnection connection;
    StatusLog log(&connection);
    connection.close();
    // Gives the event loop time to deliver a late report. Without the wait the next check would
    // pass even if one were queued.
    QTest::qWait(20);
    QVERIFY(log.events.isEmpty()); // never opened
    connection.connect(QStringLiteral("rtmp://h/conference"), {Value("a")});
    connection.succeed(QStringLiteral("c1"));
    QVERIFY(connection.isConnected());
    connection.close();
    // Right after close() the log still holds the success code alone; the closed code arrives
    // while waitFor runs the event loop. Code that calls close() is therefore not re-entered by
    // its own status handler.
    QCOMPARE(log.codes(), QStringList{QString::fromLatin1(netstatus::connectSuccess)});
    QVERIFY(log.waitFor(QString::fromLatin1(netstatus::connectClosed)));
    QCOMPARE(log.events.first().info.get("clientid"), Value("c1"));
    QCOMPARE(connection.connectCalls.first().args, QList<Value>{Value("a")});
}

void TestRecordingDoubles::callsAndServerPlayAreRecorded()
{
    RecordingNetConnection connection;
    QStringList called;
    connection.setClient([&](const QString &method, const QList<Value> &) { called << method; });
    // Made before succeed(), so it is recorded with whileConnected false instead of being dropped.
    connection.call(QStringLiteral("before"), {});
    connection.succeed(QStringLiteral("c1"));
    bool answered = false;
    // Passing a callback is what sets wantsResult on the recorded call.
    connection.call(QStringLiteral("withResult"), {Value(1)},
                    [&](bool ok, const QList<Value> &values) {
                        answered = ok && values == QList<Value>{Value("r")};
                    });
    QCOMPARE(connection.calls.size(), 2);
    QVERIFY(!connection.calls[0].whileConnected);
    QVERIFY(connection.calls[1].whileConnected && connection.calls[1].wantsResult);
    // The 1 is an index into calls: 0 is "before", 1 is "withResult". The callback runs inside
    // answer(), so the next line needs no wait.
    QVERIFY(connection.answer(1, true, {Value("r")}));
    QVERIFY(answered);
    QVERIFY(connection.invokeClient(QStringLiteral("newMessage"), {}));
    QCOMPARE(called, QStringList{QStringLiteral("newMessage")});
    QCOMPARE(connection.callsOf(QStringLiteral("before")).size(), 1);
}

void TestRecordingDoubles::sharedObjectSyncsLikeTheServer()
{
    RecordingNetConnection connection;
    RecordingSharedObject so(QStringLiteral("cammicSO-1"), QStringLiteral("rtmp://h/c"), false);
    QSignalSpy syncs(&so, &SharedObject::sync);
    QVERIFY(so.connect(&connection));
    // One sync with three entries: "clear", then b, then a. The names are out of alphabetical
    // order on purpose, so that a sorted list would fail the order check.
    so.serverSync(Value::object({{"b", "null camera"}, {"a", "microphone null"}}));
    so.serverChange(QStringLiteral("a"), Value("null null"));
    so.serverRemove(QStringLiteral("b"));
    so.setProperty(QStringLiteral("c"), Value(1));
    so.acknowledge(QStringLiteral("c"));
    // Five calls, four syncs: the full state, the change, the removal, and one for setProperty and
    // acknowledge together.
    QCOMPARE(syncs.size(), 4);
    const auto first = syncs.at(0).at(0).value<SharedObjectChangeList>();
    QCOMPARE(first.size(), 3);
    QCOMPARE(first[0].code, QStringLiteral("clear"));
    QCOMPARE(first[1].name, QStringLiteral("b")); // server order kept
    const auto change = syncs.at(1).at(0).value<SharedObjectChangeList>();
    // oldValue is what the slot held before the change, while the data has already moved on to
    // "null null".
    QCOMPARE(change.first().oldValue, Value("microphone null"));
    const auto removal = syncs.at(2).at(0).value<SharedObjectChangeList>();
    QCOMPARE(removal.first().code, QStringLiteral("delete"));
    QCOMPARE(so.data(), Value::object({{"a", "null null"}, {"c", 1}}));
    // Writes made by the client are counted here; the three server calls above leave no entry.
    QCOMPARE(so.propertyCalls.size(), 1);
}

void TestRecordingDoubles::streamsRecordTheirOperations()
{
    RecordingNetConnection connection;
    std::unique_ptr<NetStream> stream(connection.createStream());
    auto *recording = qobject_cast<RecordingNetStream *>(stream.get());
    QCOMPARE(connection.streams.size(), 1);
    stream->setBufferTime(1);
    stream->play(QStringLiteral("client4"));
    stream->receiveAudio(false);
    stream->close();
    // Operations are kept as text with their arguments, in call order, so one comparison covers
    // both what was done and when.
    QCOMPARE(recording->operations,
             (QStringList{QStringLiteral("bufferTime 1"), QStringLiteral("play client4"),
                          QStringLiteral("receiveAudio false"), QStringLiteral("close")}));
    QList<QString> meta;
    stream->setClient([&](const QString &handler, const QList<Value> &) { meta << handler; });
    recording->emitMetaData(Value::object({{"width", 320.0}}));
    QCOMPARE(meta, QList<QString>{QStringLiteral("onMetaData")});
}

QTEST_GUILESS_MAIN(TestRecordingDoubles)
#include "tst_RecordingDoubles.moc"
