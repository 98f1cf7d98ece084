// rtmpdump, an independent client, against our server side: a relay on the engine's
// ServerSession that passes on what our NetStream publishes.

#include "ExternalProcess.h"
#include "FlvFile.h"
#include "MediaFixtures.h"
#include "StatusLog.h"
#include "TestRtmpServer.h"

#include "platform/rtmp/NetStream.h"
#include "platform/rtmp/RtmpNetConnection.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace interop;
using rtmp::amf::Value;

// One end-to-end run: rtmpdump subscribes at the relay, our client publishes a generated clip
// there, and ffprobe compares what rtmpdump saved with the source. The subscription comes first so
// that the dump holds the stream from its first tag.
class TestRtmpdumpInterop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void rtmpdumpReceivesTheRelayedStream();

private:
    QTemporaryDir tmp;
    QString source;
};

void TestRtmpdumpInterop::initTestCase()
{
    // A missing tool skips the test rather than failing it, since it says nothing about our code.
    for (const char *tool : {"rtmpdump", "ffmpeg", "ffprobe"}) {
        if (!programExists(QString::fromLatin1(tool)))
            QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QString::fromLatin1(tool))));
    }
    QVERIFY(tmp.isValid());
    source = tmp.filePath(QStringLiteral("source.flv"));
    QString error;
    QVERIFY2(MediaFixtures::generate(MediaFixtures::Kind::H264Nellymoser, source, &error),
             qPrintable(error));
}

void TestRtmpdumpInterop::rtmpdumpReceivesTheRelayedStream()
{
    TestRtmpServer relay;
    QVERIFY(relay.listen());
    const QString name = QStringLiteral("client7");
    const QString output = tmp.filePath(QStringLiteral("dumped.flv"));

    // Five extra connect arguments of four AMF kinds, as rtmpdump writes them.
    BackgroundProcess dump;
    QString error;
    // Each -C adds one piece: S a string, B a boolean, N a number. O:1 opens an object, NS adds a
    // named string to it and O:0 closes it, so seven options make five arguments.
    QVERIFY2(dump.start(QStringLiteral("rtmpdump"),
                        {QStringLiteral("-r"),
                         relay.url(QStringLiteral("live")) + QLatin1Char('/') + name,
                         QStringLiteral("--live"),
                         QStringLiteral("-m"),
                         QStringLiteral("30"),
                         QStringLiteral("-C"),
                         QStringLiteral("S:Ada Lovelace"),
                         QStringLiteral("-C"),
                         QStringLiteral("S:4711"),
                         QStringLiteral("-C"),
                         QStringLiteral("B:1"),
                         QStringLiteral("-C"),
                         QStringLiteral("N:42"),
                         QStringLiteral("-C"),
                         QStringLiteral("O:1"),
                         QStringLiteral("-C"),
                         QStringLiteral("NS:sessionID:4711"),
                         QStringLiteral("-C"),
                         QStringLiteral("O:0"),
                         QStringLiteral("-o"),
                         output},
                        &error),
             qPrintable(error));
    // Publishing must wait until the relay has seen the play request. If it does not come,
    // rtmpdump's own stderr explains why.
    QVERIFY2(QTest::qWaitFor([&] { return relay.played.contains(name); }, 20000),
             dump.readAllErrors().constData());

    // Checked before our own client connects, which would be a second connection to the same
    // relay. The reference below is likewise used only up to that point.
    QCOMPARE(relay.connects.size(), 1);
    const TestRtmpServer::ConnectRecord &record = relay.connects.first();
    QCOMPARE(record.app, QStringLiteral("live"));
    QCOMPARE(record.arguments.size(), 5);
    QCOMPARE(record.arguments[0], Value("Ada Lovelace"));
    // Sent with S, so it must arrive as a string although it looks like a number.
    QCOMPARE(record.arguments[1], Value("4711"));
    QCOMPARE(record.arguments[2], Value(true));
    QCOMPARE(record.arguments[3].toNumber(), 42.0);
    // The fifth argument is the object built by the last three options; its one member must be
    // found under its name.
    QVERIFY(record.arguments[4].isObject());
    QCOMPARE(record.arguments[4].get("sessionID"), Value("4711"));

    // Our client publishes the tags; the relay passes them on.
    QList<FlvTag> tags;
    QVERIFY2(FlvFile::read(source, &tags, &error), qPrintable(error));
    RtmpNetConnection connection;
    // Created before connect() so that it can record the outcome from the beginning.
    StatusLog status(&connection);
    connection.connect(relay.url(QStringLiteral("live")));
    QVERIFY(status.waitFor(QString::fromLatin1(netstatus::connectSuccess)));
    // Declared after the connection, so it is destroyed first.
    std::unique_ptr<NetStream> stream(connection.createStream());
    StatusLog streamStatus(stream.get());
    stream->publish(name);
    QVERIFY(streamStatus.waitFor(QStringLiteral("NetStream.Publish.Start")));
    // Script tags are sent as well, so the metadata travels with the media.
    for (const FlvTag &tag : tags) {
        if (tag.type == FlvTag::Type::Audio)
            stream->sendAudio(tag.timestampMs, tag.body);
        else if (tag.type == FlvTag::Type::Video)
            stream->sendVideo(tag.timestampMs, tag.body);
        else
            stream->sendData(tag.timestampMs, tag.body);
        QTest::qWait(2); // let the relay keep pace with the player
    }
    // The last tags need time to pass through the relay to rtmpdump before closing the stream ends
    // the dump.
    QTest::qWait(500);
    stream->close(); // the relay ends its players: Play.Stop and stream EOF
    QVERIFY2(dump.waitForFinished(30000), "rtmpdump did not end with the stream");
    // 0: complete; 2: incomplete, which is how rtmpdump ends every live stream it did not see
    // start at time zero of a recording.
    QVERIFY2(dump.exitCode() == 0 || dump.exitCode() == 2, dump.readAllErrors().constData());

    // Both files go through the same probe, which sorts the streams, so equal indexes mean the
    // same kind of stream even if rtmpdump wrote them in another order.
    QList<ProbedStream> expected;
    QList<ProbedStream> received;
    QVERIFY2(MediaFixtures::probe(source, &expected, &error), qPrintable(error));
    QVERIFY2(MediaFixtures::probe(output, &received, &error), qPrintable(error));
    // Returns on a mismatch, which keeps the loop's indexes valid for both lists.
    QCOMPARE(received.size(), expected.size());
    // The frame count is part of the text, so a tag lost on the way shows up here even when codec
    // and size agree.
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(received[i].toText(), expected[i].toText());
    connection.close();
}

QTEST_GUILESS_MAIN(TestRtmpdumpInterop)
#include "tst_RtmpdumpInterop.moc"
