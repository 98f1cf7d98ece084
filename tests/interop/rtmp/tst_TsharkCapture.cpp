// Wireshark's RTMP dissector, an independent decoder, reads a capture of our client's traffic:
// connect, an AMF3 call with a record argument, and a shared object's use and change.

#include "ExternalProcess.h"
#include "StatusLog.h"
#include "TestRtmpServer.h"

#include "platform/rtmp/RtmpNetConnection.h"
#include "platform/rtmp/RtmpSharedObject.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace interop;
using rtmp::amf::Value;

class TestTsharkCapture : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void dissectorReadsOurTraffic();
};

void TestTsharkCapture::initTestCase()
{
    if (!programExists(QStringLiteral("tshark")))
        QSKIP("tshark is not installed");
}

void TestTsharkCapture::dissectorReadsOurTraffic()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    TestRtmpServer server;
    QVERIFY(server.listen());
    const QString capture = tmp.filePath(QStringLiteral("rtmp.pcapng"));

    BackgroundProcess tshark;
    QString error;
    QVERIFY2(tshark.start(QStringLiteral("tshark"),
                          {QStringLiteral("-i"), QStringLiteral("lo"), QStringLiteral("-f"),
                           QStringLiteral("tcp port %1").arg(server.port()), QStringLiteral("-w"),
                           capture},
                          &error),
             qPrintable(error));
    // tshark says so once its capture runs; without the right to capture it stops at once.
    const bool capturing = QTest::qWaitFor(
        [&] { return tshark.readAllErrors().contains("Capturing on") || !tshark.isRunning(); },
        20000);
    if (!capturing || !tshark.isRunning()) {
        const QByteArray why = tshark.readAllErrors().trimmed();
        QSKIP(qPrintable(QStringLiteral("packet capture on lo is not permitted here: %1")
                             .arg(QString::fromUtf8(why.isEmpty() ? "no answer" : why))));
    }
    QTest::qWait(300); // the filter is attached once the message is out

    RtmpNetConnection connection;
    StatusLog status(&connection);
    connection.connect(
        server.url(QStringLiteral("conference")),
        {Value("Ada Lovelace"), Value("4711"), Value("true"), Value("42"), Value("4711")});
    QVERIFY(status.waitFor(QString::fromLatin1(netstatus::connectSuccess)));
    const Value record = Value::typedObject(
        "ChatMessage",
        {{"senderID", "client1"}, {"recipientID", "all"}, {"messageText", "hi there"}});
    connection.call(QStringLiteral("changeChatSharedObject"),
                    {Value::object({{"sessionID", "4711"}, {"chatRecord", record}})});
    RtmpSharedObject layout(QStringLiteral("layoutSO-4711"), connection.uri(), true);
    QSignalSpy syncs(&layout, &SharedObject::sync);
    QVERIFY(layout.connect(&connection));
    QVERIFY(syncs.wait(10000));
    layout.setProperty(QStringLiteral("bigBoxVisible"), Value("liveVideo"));
    QTRY_COMPARE_WITH_TIMEOUT(syncs.size(), 2, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!server.calls.isEmpty(), 10000);
    connection.close();
    QVERIFY(status.waitFor(QString::fromLatin1(netstatus::connectClosed)));
    QTest::qWait(500);
    tshark.stop(5000);
    QVERIFY2(QFileInfo(capture).size() > 0, tshark.readAllErrors().constData());

    const ProcessResult decoded =
        runProcess(QStringLiteral("tshark"),
                   {QStringLiteral("-r"), capture, QStringLiteral("-d"),
                    QStringLiteral("tcp.port==%1,rtmpt").arg(server.port()), QStringLiteral("-V")},
                   60000);
    QVERIFY2(decoded.finished && decoded.exitCode == 0, decoded.err.constData());
    const QByteArray text = decoded.out;
    QFile keep(tmp.filePath(QStringLiteral("decoded.txt")));
    keep.open(QIODevice::WriteOnly);
    keep.write(text);
    if (qEnvironmentVariableIsSet("RTMPQT_KEEP_DISSECTION")) {
        QFile::copy(keep.fileName(), qEnvironmentVariable("RTMPQT_KEEP_DISSECTION"));
        QFile::copy(capture,
                    qEnvironmentVariable("RTMPQT_KEEP_DISSECTION") + QStringLiteral(".pcapng"));
    }

    // The connect command with its object and the five extra arguments.
    QVERIFY(text.contains("String 'connect'"));
    QVERIFY(text.contains("app"));
    QVERIFY(text.contains("String 'conference'"));
    QVERIFY(text.contains("objectEncoding"));
    QVERIFY(text.contains("String 'Ada Lovelace'"));
    // The call: method name and the members of its AMF3 record argument.
    QVERIFY(text.contains("String 'changeChatSharedObject'"));
    for (const char *member : {"sessionID", "chatRecord", "senderID", "recipientID", "messageText"})
        QVERIFY2(text.contains(member), member);
    QVERIFY(text.contains("ChatMessage"));
    QVERIFY(text.contains("hi there"));
    // The dissector names shared-object messages but does not take their events apart: find
    // the ones our client sent by its type id and read their bytes.
    const ProcessResult shared = runProcess(
        QStringLiteral("tshark"),
        {QStringLiteral("-r"), capture, QStringLiteral("-d"),
         QStringLiteral("tcp.port==%1,rtmpt").arg(server.port()), QStringLiteral("-Y"),
         QStringLiteral("rtmpt.header.typeid == 0x10 && tcp.dstport == %1").arg(server.port()),
         QStringLiteral("-T"), QStringLiteral("fields"), QStringLiteral("-e"),
         QStringLiteral("tcp.payload")},
        60000);
    QVERIFY2(shared.finished && shared.exitCode == 0, shared.err.constData());
    QByteArray sent;
    for (const QByteArray &line : shared.out.split('\n'))
        sent += QByteArray::fromHex(line.trimmed());
    QVERIFY2(!sent.isEmpty(), "no AMF3 shared-object message from the client in the capture");
    // Name with its u16 length, the use event (1), and the request change (3) of the slot.
    QVERIFY(sent.contains(QByteArray("\x00\x0dlayoutSO-4711", 15)));
    QVERIFY(sent.contains(QByteArray("\x01\x00\x00\x00\x00", 5)));
    QVERIFY(sent.contains(QByteArray("\x03\x00\x00\x00\x1b\x00\x0d"
                                     "bigBoxVisible",
                                     20)));
    QVERIFY(sent.contains("liveVideo"));
}

QTEST_GUILESS_MAIN(TestTsharkCapture)
#include "tst_TsharkCapture.moc"
