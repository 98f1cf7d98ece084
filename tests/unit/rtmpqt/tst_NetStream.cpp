// Published and played streams over the real connection, relayed by the in-process server.

#include "ProcessMemory.h"
#include "StatusLog.h"
#include "TestRtmpServer.h"

#include "platform/rtmp/NetStream.h"
#include "platform/rtmp/RtmpNetConnection.h"
#include "platform/rtmp/RtmpNetStream.h"

#include "rtmp/amf/Writer.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

using rtmp::amf::Value;

namespace {

// The body of a data message: the handler name as an AMF0 string, then one array value that
// carries named members only. The player's client handler gets the name and the array as two
// separate things, which is how publishAndPlayThroughTheRelay reads width back.
QByteArray metaDataTag()
{
    rtmp::amf::Writer writer;
    writer.writeAmf0(Value("onMetaData"));
    writer.writeAmf0(
        Value::array({}, {{"width", 320.0}, {"height", 240.0}, {"videocodecid", 7.0}}));
    return QByteArray(reinterpret_cast<const char *>(writer.bytes().data()),
                      qsizetype(writer.bytes().size()));
}

// A video body with an FLV style header: frame type in the high four bits and codec 7 (AVC) in the
// low four, so a key frame (1) starts with 0x17 and an inter frame (2) with 0x27. A packet type of
// 1 and three zero bytes of composition time follow. Length and filler both depend on index (205
// bytes for 0, 244 for 39), so a swapped or cut frame does not compare equal.
QByteArray videoTag(int frameType, int index)
{
    QByteArray body;
    body.append(char((frameType << 4) | 7));
    body.append(char(1));
    body.append(QByteArray(3, '\0'));
    body.append(QByteArray(200 + index, char(index)));
    return body;
}

QByteArray audioTag(int index)
{
    QByteArray body;
    body.append(char(0x62)); // Nellymoser, 22 kHz, 16-bit... as a byte
    // The filler is index cut to one byte, so bodies repeat after 256 sounds; longer runs have to
    // be told apart by timestamp.
    body.append(QByteArray(64, char(index)));
    return body;
}

// What a player was given, in order of arrival, filled by the handlers that listen installs. Media
// entries pair the timestamp in milliseconds with the whole body; client entries pair the handler
// name with its arguments.
struct Received
{
    QList<QPair<quint32, QByteArray>> audio;
    QList<QPair<quint32, QByteArray>> video;
    QList<QPair<QString, QList<Value>>> client;
};

} // namespace

// The server lives on the test's own event loop, so it accepts, answers and relays only while a
// wait or processEvents is running. Between two such calls a test can queue operations knowing
// that no reply has come yet.
class TestNetStream : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void publishAndPlayThroughTheRelay();
    void operationsWaitForTheStreamId();
    void soundOffStopsAudio();
    void closeEndsPublishing();
    void streamOnAClosedConnectionStaysSilent();
    void unpublishReachesThePlayer();
    void serverThatStopsReadingKeepsMemoryBounded();
    void soundGoesOnWhenPicturesAreGivenUp();

private:
    std::unique_ptr<RtmpNetConnection> connected();
    void listen(NetStream *stream, Received *received);

    // Made anew for each test, so its published, played and calls lists start empty and can be
    // compared whole.
    std::unique_ptr<TestRtmpServer> server;
};

void TestNetStream::init()
{
    // Qt Test runs this before each test function and skips the function if the check here fails.
    server = std::make_unique<TestRtmpServer>();
    QVERIFY(server->listen());
}

void TestNetStream::cleanup()
{
    // The test's own connections and streams are locals and are already gone by now, so the server
    // is taken down last.
    server.reset();
}

// Returns a connection the server has accepted, or null if success was not reported in time, so
// callers check the pointer before they use it.
std::unique_ptr<RtmpNetConnection> TestNetStream::connected()
{
    auto connection = std::make_unique<RtmpNetConnection>();
    // The log is attached before connect is called, so that no status can slip by unrecorded.
    StatusLog log(connection.get());
    connection->connect(server->url(QStringLiteral("conference")));
    if (!log.waitFor(QString::fromLatin1(netstatus::connectSuccess)))
        return nullptr;
    return connection;
}

// Routes all three kinds of delivery into received. The handlers keep the bare pointer, so the
// record must stay in place while the stream can still deliver. The stream is also the context
// object of both connections, which therefore end with it.
void TestNetStream::listen(NetStream *stream, Received *received)
{
    stream->setClient([received](const QString &handler, const QList<Value> &args) {
        received->client.append({handler, args});
    });
    QObject::connect(stream, &NetStream::audioReceived, stream,
                     [received](quint32 ts, const QByteArray &b) {
                         received->audio.append({ts, b});
                     });
    QObject::connect(stream, &NetStream::videoReceived, stream,
                     [received](quint32 ts, const QByteArray &b) {
                         received->video.append({ts, b});
                     });
}

void TestNetStream::publishAndPlayThroughTheRelay()
{
    auto publisherConnection = connected();
    auto playerConnection = connected();
    QVERIFY(publisherConnection && playerConnection);

    std::unique_ptr<NetStream> player(playerConnection->createStream());
    StatusLog playerStatus(player.get());
    Received received;
    listen(player.get(), &received);
    player->setBufferTime(1.0);
    // The player asks first, while nobody publishes the name. That way it sees the publish
    // notification and the stream from its first frame.
    player->play(QStringLiteral("client7"));
    QVERIFY(playerStatus.waitFor(QStringLiteral("NetStream.Play.Start")));
    QVERIFY(player->isPlaying());

    std::unique_ptr<NetStream> publisher(publisherConnection->createStream());
    StatusLog publisherStatus(publisher.get());
    publisher->publish(QStringLiteral("client7"));
    QVERIFY(publisherStatus.waitFor(QStringLiteral("NetStream.Publish.Start")));
    QVERIFY(publisher->isPublishing());
    QCOMPARE(server->published, QStringList{QStringLiteral("client7")});

    publisher->sendData(0, metaDataTag());
    QList<QPair<quint32, QByteArray>> sentVideo;
    QList<QPair<quint32, QByteArray>> sentAudio;
    // Pictures go out at 0, 66, 132 and so on up to 2574 ms, each with a sound 10 ms later; every
    // tenth one, from 0 to 30, is a key frame.
    for (int i = 0; i < 40; ++i) {
        const quint32 ts = quint32(i * 66);
        sentVideo.append({ts, videoTag(i % 10 == 0 ? 1 : 2, i)});
        sentAudio.append({ts + 10, audioTag(i)});
        publisher->sendVideo(sentVideo.last().first, sentVideo.last().second);
        publisher->sendAudio(sentAudio.last().first, sentAudio.last().second);
    }
    QVERIFY(QTest::qWaitFor(
        [&] { return received.video.size() == 40 && received.audio.size() == 40; }, 15000));
    // Timestamps and bodies are compared in order, so a lost, repeated, reordered or restamped
    // frame fails here.
    QCOMPARE(received.video, sentVideo);
    QCOMPARE(received.audio, sentAudio);
    QCOMPARE(received.client.size(), 1);
    QCOMPARE(received.client.first().first, QStringLiteral("onMetaData"));
    QCOMPARE(received.client.first().second.first().get("width").toNumber(), 320.0);
    QVERIFY(playerStatus.has(QStringLiteral("NetStream.Play.PublishNotify")));
}

void TestNetStream::operationsWaitForTheStreamId()
{
    auto publisherConnection = connected();
    QVERIFY(publisherConnection);
    // Everything is asked before the server has answered createStream.
    std::unique_ptr<NetStream> publisher(publisherConnection->createStream());
    StatusLog status(publisher.get());
    // createStream returns the interface, while hasStreamId is asked of the concrete class. The
    // cast is unchecked and relies on the stream coming from an RtmpNetConnection.
    auto *real = static_cast<RtmpNetStream *>(publisher.get());
    // No event loop has run since createStream, so the server cannot have answered yet.
    QVERIFY(!real->hasStreamId());
    publisher->publish(QStringLiteral("early"));
    publisher->sendVideo(0, videoTag(1, 0));

    // And on a connection that is still connecting.
    RtmpNetConnection connecting;
    connecting.connect(server->url());
    std::unique_ptr<NetStream> player(connecting.createStream());
    StatusLog playerStatus(player.get());
    player->play(QStringLiteral("other"));

    // This wait lets both connections make progress, so what was asked early can now be sent.
    QVERIFY(status.waitFor(QStringLiteral("NetStream.Publish.Start")));
    QVERIFY(playerStatus.waitFor(QStringLiteral("NetStream.Play.Start")));
    QVERIFY(real->hasStreamId());
    QCOMPARE(server->published, QStringList{QStringLiteral("early")});
    QCOMPARE(server->played, QStringList{QStringLiteral("other")});
}

void TestNetStream::soundOffStopsAudio()
{
    auto publisherConnection = connected();
    auto playerConnection = connected();
    QVERIFY(publisherConnection && playerConnection);
    std::unique_ptr<NetStream> player(playerConnection->createStream());
    StatusLog playerStatus(player.get());
    Received received;
    listen(player.get(), &received);
    player->play(QStringLiteral("s"));
    QVERIFY(playerStatus.waitFor(QStringLiteral("NetStream.Play.Start")));
    std::unique_ptr<NetStream> publisher(publisherConnection->createStream());
    StatusLog publisherStatus(publisher.get());
    publisher->publish(QStringLiteral("s"));
    QVERIFY(publisherStatus.waitFor(QStringLiteral("NetStream.Publish.Start")));

    publisher->sendAudio(0, audioTag(0));
    QVERIFY(QTest::qWaitFor([&] { return received.audio.size() == 1; }, 10000));
    player->receiveAudio(false);
    // Waits until the server has recorded the request, since sound sent sooner could still be
    // relayed rightly. The first receiveAudio call found decides: it must carry false and name a
    // real stream, not stream 0.
    QVERIFY(QTest::qWaitFor(
        [&] {
            for (const auto &call : server->calls) {
                if (call.method == QLatin1String("receiveAudio"))
                    return call.arguments == QList<Value>{Value(false)} && call.streamId != 0;
            }
            return false;
        },
        10000));
    // The picture serves as a marker: the sound is sent ahead of it, so once the picture has
    // arrived the sound count can be checked without waiting for something that should not come.
    publisher->sendAudio(20, audioTag(1));
    publisher->sendVideo(20, videoTag(1, 1));
    QVERIFY(QTest::qWaitFor([&] { return received.video.size() == 1; }, 10000));
    QCOMPARE(received.audio.size(), 1);
}

void TestNetStream::closeEndsPublishing()
{
    auto publisherConnection = connected();
    QVERIFY(publisherConnection);
    std::unique_ptr<NetStream> publisher(publisherConnection->createStream());
    StatusLog status(publisher.get());
    publisher->publish(QStringLiteral("gone"));
    QVERIFY(status.waitFor(QStringLiteral("NetStream.Publish.Start")));
    publisher->close();
    QVERIFY(!publisher->isPublishing());
    // Media after close goes nowhere.
    publisher->sendVideo(0, videoTag(1, 0));
    // The same stream object is used again: close ends the publishing, not the stream's use.
    publisher->publish(QStringLiteral("again"));
    QVERIFY(QTest::qWaitFor([&] { return server->published.size() == 2; }, 10000));
    QCOMPARE(server->published, (QStringList{QStringLiteral("gone"), QStringLiteral("again")}));
}

void TestNetStream::streamOnAClosedConnectionStaysSilent()
{
    RtmpNetConnection idle;
    std::unique_ptr<NetStream> stream(idle.createStream());
    StatusLog status(stream.get());
    stream->publish(QStringLiteral("x"));
    stream->sendAudio(0, audioTag(0));
    stream->play(QStringLiteral("y"));
    stream->close();
    // Gives any status that was queued for later a chance to arrive before the log is checked.
    QTest::qWait(50);
    QVERIFY(status.events.isEmpty());
}

void TestNetStream::unpublishReachesThePlayer()
{
    auto publisherConnection = connected();
    auto playerConnection = connected();
    QVERIFY(publisherConnection && playerConnection);
    std::unique_ptr<NetStream> player(playerConnection->createStream());
    StatusLog playerStatus(player.get());
    player->play(QStringLiteral("client3"));
    QVERIFY(playerStatus.waitFor(QStringLiteral("NetStream.Play.Start")));
    std::unique_ptr<NetStream> publisher(publisherConnection->createStream());
    StatusLog publisherStatus(publisher.get());
    publisher->publish(QStringLiteral("client3"));
    QVERIFY(publisherStatus.waitFor(QStringLiteral("NetStream.Publish.Start")));
    // The whole connection is closed, not just the stream, so the server has to end the
    // publication on the publisher's behalf.
    publisherConnection->close();
    QVERIFY(playerStatus.waitFor(QStringLiteral("NetStream.Play.UnpublishNotify")));
    QCOMPARE(playerStatus.find(QStringLiteral("NetStream.Play.UnpublishNotify"))->description,
             QStringLiteral("client3 is now unpublished"));
}

void TestNetStream::serverThatStopsReadingKeepsMemoryBounded()
{
    auto publisherConnection = connected();
    QVERIFY(publisherConnection);
    std::unique_ptr<NetStream> publisher(publisherConnection->createStream());
    StatusLog status(publisher.get());
    publisher->publish(QStringLiteral("flood"));
    QVERIFY(status.waitFor(QStringLiteral("NetStream.Publish.Start")));
    // The publisher is the only peer here, so the first index is its own.
    server->setReading(server->peerIndexes().first(), false);

    // 256 MiB of key frames and audio, which congestion does not drop: the queues' bounds must.
    const qint64 before = residentBytes();
    qint64 peak = before;
    const QByteArray key = videoTag(1, 0) + QByteArray(256 * 1024, 'k');
    for (int i = 0; i < 1024; ++i) {
        publisher->sendVideo(quint32(i * 33), key);
        publisher->sendAudio(quint32(i * 33), audioTag(i));
        // Events run once per 16 pictures, about 4 MiB of input, and memory is sampled at the same
        // points.
        if (i % 16 == 0) {
            QCoreApplication::processEvents();
            peak = qMax(peak, residentBytes());
        }
    }
    auto *real = static_cast<RtmpNetStream *>(publisher.get());
    QVERIFY(real->droppedFrames() > 0);
    // Growth is measured from after the publish, so set-up does not count. Where residentBytes
    // reports 0 the growth is 0 as well, and the pending output check below still applies.
    QVERIFY2(!residentMemoryIsMeaningful() || peak - before < 96 * 1024 * 1024,
             qPrintable(QStringLiteral("grew by %1 MiB").arg((peak - before) >> 20)));
    QVERIFY(publisherConnection->pendingOutputBytes() < 32 * 1024 * 1024);
}

void TestNetStream::soundGoesOnWhenPicturesAreGivenUp()
{
    auto publisherConnection = connected();
    auto playerConnection = connected();
    QVERIFY(publisherConnection && playerConnection);
    std::unique_ptr<NetStream> player(playerConnection->createStream());
    StatusLog playerStatus(player.get());
    Received received;
    listen(player.get(), &received);
    player->play(QStringLiteral("slow"));
    QVERIFY(playerStatus.waitFor(QStringLiteral("NetStream.Play.Start")));
    std::unique_ptr<NetStream> publisher(publisherConnection->createStream());
    StatusLog publisherStatus(publisher.get());
    publisher->publish(QStringLiteral("slow"));
    QVERIFY(publisherStatus.waitFor(QStringLiteral("NetStream.Publish.Start")));
    QSignalSpy keyFrameWanted(publisher.get(), &NetStream::keyFrameWanted);

    // Two seconds in which the server reads nothing of the publisher: large pictures (a key
    // frame every 15) and the sound beside them, at the pace a camera and a microphone give.
    const int publisherPeer = server->peerIndexes().first();
    server->setReading(publisherPeer, false);
    const int frames = 60;
    for (int i = 0; i < frames; ++i) {
        const quint32 ts = quint32(i * 33);
        publisher->sendVideo(ts, videoTag(i % 15 == 0 ? 1 : 2, i) + QByteArray(200 * 1024, 'v'));
        publisher->sendAudio(ts, audioTag(i));
        // Waiting also runs the event loop, so the client keeps trying to send while the server
        // does not read.
        QTest::qWait(33);
    }
    // Taken before reading resumes, so it shows the queue as the congestion left it.
    const NetStream::SendQueue congested = publisher->sendQueue();
    server->setReading(publisherPeer, true);
    QVERIFY2(QTest::qWaitFor([&] { return received.audio.size() == frames; }, 20000),
             qPrintable(QStringLiteral("%1 of %2 sounds").arg(received.audio.size()).arg(frames)));

    // Every sound came, in order; pictures were given up, and asked for again.
    QCOMPARE(publisher->sendQueue().audioDropped, 0u);
    for (int i = 0; i < frames; ++i)
        QCOMPARE(received.audio[i].first, quint32(i * 33));
    QVERIFY(congested.videoDropped > 0);
    QVERIFY(received.video.size() < frames);
    QVERIFY(keyFrameWanted.size() + int(received.video.size()) > 0);
    // What came of the pictures can be decoded: each run begins with a key frame and has no
    // hole until the next one.
    int previous = -1;
    for (const auto &[ts, body] : std::as_const(received.video)) {
        const int index = int(ts / 33);
        const bool key = ((uchar(body[0]) >> 4) & 0x0f) == 1;
        // Index comes from the timestamp, so 495 ms is picture 15. After picture 6, picture 7
        // passes as the next one and 15 passes as a key frame, but 9 fails because it depends on
        // pictures that never came.
        QVERIFY2(key || index == previous + 1,
                 qPrintable(QStringLiteral("picture %1 after %2").arg(index).arg(previous)));
        previous = index;
    }
}

// Sets up a QCoreApplication, whose event loop the sockets need, without requiring a display.
QTEST_GUILESS_MAIN(TestNetStream)
#include "tst_NetStream.moc"
