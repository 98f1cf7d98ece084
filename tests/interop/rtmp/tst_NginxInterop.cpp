// Our client against nginx's RTMP module, with ffmpeg and ffprobe as the independent judges of
// what travelled.

#include "ExternalProcess.h"
#include "FlvFile.h"
#include "MediaFixtures.h"
#include "NginxRtmpServer.h"

#include "platform/rtmp/NetConnection.h"
#include "platform/rtmp/NetStream.h"
#include "platform/rtmp/RtmpServices.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace interop;

namespace {

// Searches everything the spy has recorded, so a status that came before the call, or between
// others, still counts. The event is the signal's first argument.
bool hasStatus(const QSignalSpy &spy, const QString &code)
{
    for (const QList<QVariant> &args : spy) {
        if (args.at(0).value<NetStatusEvent>().code == code)
            return true;
    }
    return false;
}

// Lists the codes in order of arrival, for failure messages that show what came instead of the
// expected status.
QStringList statusCodes(const QSignalSpy &spy)
{
    QStringList codes;
    for (const QList<QVariant> &args : spy)
        codes << args.at(0).value<NetStatusEvent>().code;
    return codes;
}

// Reads the file afresh on each call, so it can be polled while another process appends to it. A
// file that does not exist yet counts as "not found" rather than as an error.
bool fileContains(const QString &path, const QByteArray &needle)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.readAll().contains(needle);
}

// What the player under test received, in order of arrival, as pairs of timestamp and body. Audio
// and video are kept apart because the comparison is made per kind and does not depend on how the
// two were interleaved.
struct ReceivedMedia
{
    QList<QPair<quint32, QByteArray>> audio;
    QList<QPair<quint32, QByteArray>> video;
    QList<rtmp::amf::Value> metaData;
};

} // namespace

// Runs each direction, publishing and playing, once for each of two clips. The clips are made once
// and shared by all rows, while each row starts its own nginx in its own subdirectory of tmp, so
// logs and pid files of one row cannot affect another.
class TestNginxInterop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void publishToNginx_data();
    void publishToNginx();
    void playFromNginx_data();
    void playFromNginx();

private:
    void addMediaRows();
    bool startNginx(const QString &name, std::unique_ptr<NginxRtmpServer> *server);
    std::unique_ptr<NetConnection> connectTo(const QString &url);

    QTemporaryDir tmp;
    // Indexed by the "media" column: 0 is the H.264 clip, 1 the Sorenson Spark one.
    QString mediaPath[2];
};

void TestNginxInterop::initTestCase()
{
    // A skip here skips the whole test class, so the tests themselves need not check for the tools
    // again.
    QString why;
    if (!NginxRtmpServer::available(&why))
        QSKIP(qPrintable(why));
    for (const char *tool : {"ffmpeg", "ffprobe"}) {
        if (!programExists(QString::fromLatin1(tool)))
            QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QString::fromLatin1(tool))));
    }
    QVERIFY(tmp.isValid());
    QString error;
    mediaPath[0] = tmp.filePath(QStringLiteral("h264-nellymoser.flv"));
    mediaPath[1] = tmp.filePath(QStringLiteral("flv1-nellymoser.flv"));
    QVERIFY2(MediaFixtures::generate(MediaFixtures::Kind::H264Nellymoser, mediaPath[0], &error),
             qPrintable(error));
    QVERIFY2(MediaFixtures::generate(MediaFixtures::Kind::Flv1Nellymoser, mediaPath[1], &error),
             qPrintable(error));
}

// Shared by both _data functions. The numbers are indexes into mediaPath and must follow the order
// in which initTestCase() fills it.
void TestNginxInterop::addMediaRows()
{
    QTest::addColumn<int>("media");
    QTest::newRow("H.264 and Nellymoser") << 0;
    QTest::newRow("Sorenson Spark and Nellymoser") << 1;
}

// The name becomes the server's directory and must differ from row to row: publishToNginx()
// searches the error log and must not find lines of an earlier run.
bool TestNginxInterop::startNginx(const QString &name, std::unique_ptr<NginxRtmpServer> *server)
{
    *server = std::make_unique<NginxRtmpServer>(tmp.filePath(name));
    QString error;
    if (!(*server)->start(&error)) {
        qWarning("%s", qPrintable(error));
        return false;
    }
    return true;
}

// Returns a connection that has reported success, or null after logging the codes that came
// instead. It cannot use QVERIFY, which returns without a value, so callers must check the result.
std::unique_ptr<NetConnection> TestNginxInterop::connectTo(const QString &url)
{
    std::unique_ptr<NetConnection> connection(RtmpServices::createNetConnection());
    // The spy is attached before connect() so that no early status is missed.
    QSignalSpy statuses(connection.get(), &NetConnection::netStatus);
    connection->connect(url);
    // The wait ends at the first status of any kind, so a refusal fails at once instead of using
    // up the 15 seconds.
    if (!QTest::qWaitFor([&] { return !statuses.isEmpty(); }, 15000) ||
        !hasStatus(statuses, QString::fromLatin1(netstatus::connectSuccess))) {
        qWarning("connect to %s gave %s", qPrintable(url),
                 qPrintable(statusCodes(statuses).join(QLatin1Char(','))));
        return nullptr;
    }
    return connection;
}

void TestNginxInterop::publishToNginx_data()
{
    addMediaRows();
}

// Our NetStream publishes ffmpeg's tags; ffmpeg reads them back from nginx into a file that
// ffprobe must find identical in codecs, sizes and frame counts to the source.
void TestNginxInterop::publishToNginx()
{
    QFETCH(int, media);
    QList<FlvTag> tags;
    QString error;
    QVERIFY2(FlvFile::read(mediaPath[media], &tags, &error), qPrintable(error));
    // The expectation is probed from the source clip rather than written down, so it follows
    // changes in the fixtures.
    QList<ProbedStream> expected;
    QVERIFY2(MediaFixtures::probe(mediaPath[media], &expected, &error), qPrintable(error));

    std::unique_ptr<NginxRtmpServer> nginx;
    QVERIFY(startNginx(QStringLiteral("nginx-publish-%1").arg(media), &nginx));
    const QString streamName = QStringLiteral("published%1").arg(media);
    const QString copyPath = tmp.filePath(QStringLiteral("copy-%1.flv").arg(media));

    // The reader subscribes first so that it sees the stream from its first tag; -rw_timeout
    // ends it once nginx has nothing more to send.
    BackgroundProcess reader;
    // -rw_timeout counts microseconds, so 3000000 is three seconds. -c copy keeps ffmpeg from
    // encoding again, which would hide what really travelled.
    QVERIFY2(
        reader.start(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                      QStringLiteral("error"), QStringLiteral("-rw_timeout"),
                      QStringLiteral("3000000"), QStringLiteral("-i"), nginx->streamUrl(streamName),
                      QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-f"),
                      QStringLiteral("flv"), QStringLiteral("-y"), copyPath},
                     &error),
        qPrintable(error));
    // The RTMP module logs this line at info level, which is the level the configuration asks for.
    // For the first row it reads play: name='published0'.
    const QByteArray playLine = "play: name='" + streamName.toUtf8() + "'";
    QVERIFY2(QTest::qWaitFor([&] { return fileContains(nginx->errorLog(), playLine); }, 20000),
             "ffmpeg did not subscribe");

    std::unique_ptr<NetConnection> connection = connectTo(nginx->appUrl());
    QVERIFY(connection);
    // Declared after the connection, so it is destroyed before the connection it belongs to.
    std::unique_ptr<NetStream> stream(connection->createStream());
    QSignalSpy streamStatuses(stream.get(), &NetStream::netStatus);
    stream->publish(streamName);
    // Tags are sent only once the server has accepted the publication.
    QVERIFY2(
        QTest::qWaitFor(
            [&] { return hasStatus(streamStatuses, QStringLiteral("NetStream.Publish.Start")); },
            15000),
        qPrintable(statusCodes(streamStatuses).join(QLatin1Char(','))));

    // Twice real time: quick, and gentle on nginx's queue for its subscriber.
    QElapsedTimer clock;
    clock.start();
    for (const FlvTag &tag : tags) {
        // A tag stamped 1000 ms is sent no earlier than 500 ms after the start. Waiting with
        // qWait() keeps the event loop running, so the socket can write in the meantime.
        while (clock.elapsed() < qint64(tag.timestampMs / 2))
            QTest::qWait(5);
        switch (tag.type) {
        case FlvTag::Type::Audio:
            stream->sendAudio(tag.timestampMs, tag.body);
            break;
        case FlvTag::Type::Video:
            stream->sendVideo(tag.timestampMs, tag.body);
            break;
        case FlvTag::Type::Script:
            stream->sendData(tag.timestampMs, tag.body);
            break;
        }
    }
    // Gives the event loop time to write out the last tags before the stream is closed.
    QTest::qWait(300);
    stream->close();
    QVERIFY2(reader.waitForFinished(30000), "ffmpeg did not end after the stream was closed");
    QVERIFY2(reader.exitCode() == 0, reader.readAllErrors().constData());

    QList<ProbedStream> received;
    QVERIFY2(MediaFixtures::probe(copyPath, &received, &error), qPrintable(error));
    // Must come before the loop: it returns on a mismatch and so keeps the indexes within both
    // lists.
    QCOMPARE(received.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(received[i].toText(), expected[i].toText());
    connection->close();
}

void TestNginxInterop::playFromNginx_data()
{
    addMediaRows();
}

// ffmpeg publishes in real time; our NetStream plays and must receive every tag in order, with
// its timestamp and its bytes unchanged.
void TestNginxInterop::playFromNginx()
{
    QFETCH(int, media);
    QList<FlvTag> tags;
    QString error;
    QVERIFY2(FlvFile::read(mediaPath[media], &tags, &error), qPrintable(error));
    QList<QPair<quint32, QByteArray>> expectedAudio;
    QList<QPair<quint32, QByteArray>> expectedVideo;
    // Script tags are left out because ffmpeg writes metadata of its own when it publishes; the
    // end of the test only checks that some arrived.
    for (const FlvTag &tag : tags) {
        if (tag.type == FlvTag::Type::Audio)
            expectedAudio.append({tag.timestampMs, tag.body});
        else if (tag.type == FlvTag::Type::Video)
            expectedVideo.append({tag.timestampMs, tag.body});
    }

    std::unique_ptr<NginxRtmpServer> nginx;
    QVERIFY(startNginx(QStringLiteral("nginx-play-%1").arg(media), &nginx));
    const QString streamName = QStringLiteral("played%1").arg(media);

    std::unique_ptr<NetConnection> connection = connectTo(nginx->appUrl());
    QVERIFY(connection);
    std::unique_ptr<NetStream> stream(connection->createStream());
    QSignalSpy streamStatuses(stream.get(), &NetStream::netStatus);
    ReceivedMedia received;
    // Data messages arrive here by handler name. Those without arguments are ignored, as they
    // carry no metadata to keep.
    stream->setClient([&](const QString &handler, const QList<rtmp::amf::Value> &args) {
        if (handler == QLatin1String("onMetaData") && !args.isEmpty())
            received.metaData.append(args.first());
    });
    QObject::connect(stream.get(), &NetStream::audioReceived,
                     [&](quint32 ts, const QByteArray &body) {
                         received.audio.append({ts, body});
                     });
    QObject::connect(stream.get(), &NetStream::videoReceived,
                     [&](quint32 ts, const QByteArray &body) {
                         received.video.append({ts, body});
                     });
    stream->setBufferTime(0.1);
    stream->play(streamName);
    // The player must be subscribed before ffmpeg starts, or the first tags would be missed and
    // the counts would differ. Play.Start is therefore awaited while nobody publishes yet.
    QVERIFY2(QTest::qWaitFor(
                 [&] { return hasStatus(streamStatuses, QStringLiteral("NetStream.Play.Start")); },
                 15000),
             qPrintable(statusCodes(streamStatuses).join(QLatin1Char(','))));

    BackgroundProcess publisher;
    // -re sends at the pace of the timestamps, and -c copy leaves the encoded bytes alone, without
    // which the byte comparison below could not hold.
    QVERIFY2(
        publisher.start(QStringLiteral("ffmpeg"),
                        {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                         QStringLiteral("error"), QStringLiteral("-re"), QStringLiteral("-i"),
                         mediaPath[media], QStringLiteral("-c"), QStringLiteral("copy"),
                         QStringLiteral("-f"), QStringLiteral("flv"), nginx->streamUrl(streamName)},
                        &error),
        qPrintable(error));
    QVERIFY2(publisher.waitForFinished(60000), "ffmpeg did not finish publishing");
    QCOMPARE(publisher.exitCode(), 0);
    // The publisher's exit does not mean that its last tags have reached our player. The result of
    // the wait is not needed: after a timeout the size comparisons below fail and show both
    // counts. Using >= lets surplus tags end the wait too, and the same comparisons catch them.
    QTest::qWaitFor(
        [&] {
            return received.video.size() >= expectedVideo.size() &&
                   received.audio.size() >= expectedAudio.size();
        },
        10000);

    QCOMPARE(received.video.size(), expectedVideo.size());
    QCOMPARE(received.audio.size(), expectedAudio.size());
    for (int i = 0; i < expectedVideo.size(); ++i) {
        QCOMPARE(received.video[i].first, expectedVideo[i].first);
        // Compared with == so that a failure names the tag's index instead of printing its bytes.
        QVERIFY2(received.video[i].second == expectedVideo[i].second,
                 qPrintable(QStringLiteral("video tag %1 differs").arg(i)));
    }
    for (int i = 0; i < expectedAudio.size(); ++i) {
        QCOMPARE(received.audio[i].first, expectedAudio[i].first);
        QVERIFY2(received.audio[i].second == expectedAudio[i].second,
                 qPrintable(QStringLiteral("audio tag %1 differs").arg(i)));
    }
    QVERIFY2(!received.metaData.isEmpty(), "no onMetaData reached the stream's client");
    stream->close();
    connection->close();
}

// Provides an event loop without a GUI, so the test runs on machines without a display.
QTEST_GUILESS_MAIN(TestNginxInterop)
#include "tst_NginxInterop.moc"
