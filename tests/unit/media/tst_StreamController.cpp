// The session's camera, microphone and stream operations on the media pipeline, with the
// synthetic camera and microphone: the four states and their announcements, what the two
// outgoing streams really carry for a layout, the H.264 level fixed when the streams are made,
// a machine without devices, starts before the connection is up (even before it was asked
// for), publishing again after a reconnection, and the players of play streams: nothing
// decoded before media come, and never a sound output for the own stream.

#include "SessionFixture.h"

#include "ApplicationFacade.h"
#include "media/AudioEncoder.h"
#include "media/AvcDecoderConfiguration.h"
#include "media/FlvAudioTag.h"
#include "media/FlvVideoTag.h"
#include "media/StreamPlayer.h"
#include "media/StreamPublisher.h"
#include "media/VideoDecoder.h"
#include "media/VideoEncoder.h"
#include "model/proxys/NetConnectionProxy.h"
#include "model/proxys/PlaybackStreamController.h"
#include "model/vocs/NoticeBoard.h"
#include "model/vocs/UtilityClass.h"
#include "platform/Settings.h"
#include "rtmp/amf/Reader.h"

#include <QAudioDevice>
#include <QCameraDevice>
#include <QMediaDevices>
#include <QTemporaryDir>
#include <QtTest>

using Media = RecordingNetStream::Media;

namespace {

// Returns only the values of the first argument's members, not their slot names, in the order the
// calls were made. Comparing the whole list therefore also catches a status announced twice or out
// of turn.
QStringList announcements(RecordingNetConnection *connection)
{
    QStringList statuses;
    for (const auto &call : connection->callsOf(QStringLiteral("changeCammicSharedObject"))) {
        for (const auto &[slot, value] : call.args.value(0).asObject().members)
            statuses.append(QString::fromStdString(value.toText()));
    }
    return statuses;
}

// Keeps the order of sending, so first() is the earliest packet of the kind and last() the newest.
// The result is a copy that does not grow while the encoders go on sending. A null stream gives an
// empty list, so callers can ask before a stream exists.
QList<Media> sentOf(RecordingNetStream *stream, Media::Kind kind)
{
    QList<Media> result;
    if (!stream)
        return result;
    for (const Media &media : stream->sent) {
        if (media.kind == kind)
            result.append(media);
    }
    return result;
}

// An AVC sequence header is marked as a key frame in FLV too, but it holds only decoder
// parameters. Without leaving it out, a wait on this function could end before there is any
// picture to decode.
bool hasKeyFrame(RecordingNetStream *stream)
{
    for (const Media &media : sentOf(stream, Media::Kind::Video)) {
        const auto tag = media::FlvVideoTag::parse(media.body);
        if (tag && tag->isKeyFrame() && !tag->isAvcSequenceHeader())
            return true;
    }
    return false;
}

// Reads the newest data message, so a later description replaces an earlier one. The body must
// decode to exactly two AMF0 values, of which the second is returned. No message, a decoding error
// or another count gives a default value, on which the callers' comparisons fail.
rtmp::amf::Value metaDataOf(RecordingNetStream *stream)
{
    const QList<Media> data = sentOf(stream, Media::Kind::Data);
    if (data.isEmpty())
        return {};
    const QByteArray &body = data.last().body;
    // The span only borrows the bytes. They belong to the local list, which outlives the reader.
    rtmp::amf::Reader reader(std::span(reinterpret_cast<const std::uint8_t *>(body.constData()),
                                       std::size_t(body.size())));
    auto values = reader.readAmf0Sequence();
    return values.ok() && values->size() == 2 ? values->at(1) : rtmp::amf::Value();
}

} // namespace

// Qt Test finds the slots by name: initTestCase and cleanupTestCase run once, init and cleanup
// around each test and also around each row of a _data table. Rows therefore start from a newly
// set up session and must not count on what an earlier row made.
class tst_StreamController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void fourStates_data();
    void fourStates();
    void streamsCarryTheLayout_data();
    void streamsCarryTheLayout();
    void levelIsChosenWhenTheStreamsAreMade();
    void machineWithoutDevicesStillPublishes();
    void startBeforeTheConnectionWaitsForIt_data();
    void startBeforeTheConnectionWaitsForIt();
    void reconnectionPublishesAgain();
    void playStreamsGetPlayers();
    void ownStreamIsNeverHeard();
    void desktopStreamGetsAPlayer();
    void leavingClosesTheOutgoingStreams();

private:
    void useSyntheticDevices(bool on);
    void camera(bool on, const QString &name = QStringLiteral("1"));
    void microphone(bool on);
    PlaybackStreamController *controller() const;
    RecordingNetStream *outgoing(int index) const;

    SessionFixture fixture;
    // Holds the settings file that useSyntheticDevices writes. The directory is deleted with the
    // test object, after cleanupTestCase has reloaded the settings.
    QTemporaryDir dir;
};

// When this check fails Qt Test runs none of the tests, so useSyntheticDevices can rely on the
// directory.
void tst_StreamController::initTestCase()
{
    QVERIFY(dir.isValid());
}

// Writes the same file anew on each call and loads it into the shared Settings object, so a test
// can override what init chose. It has to run before the session opens a camera or microphone. A
// failed check returns from this helper only; the calling test carries on.
void tst_StreamController::useSyntheticDevices(bool on)
{
    const QString path = dir.filePath(QStringLiteral("media.ini"));
    QFile ini(path);
    QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write(on ? "[media]\nsyntheticCamera=true\nsyntheticMicrophone=true\n"
                 : "[media]\nsyntheticCamera=false\nsyntheticMicrophone=false\n");
    // Closing flushes the text to disk. Otherwise it could still be in the write buffer when the
    // settings are loaded from the path.
    ini.close();
    Settings::instance().loadFrom(path);
}

// The device settings come first, so that they are in force when the session is built. Size,
// quality and camera name are set back for each row because some tests change them. The empty name
// matters to startBeforeTheConnectionWaitsForIt, where a "0" left from an earlier row would
// satisfy the check by accident.
void tst_StreamController::init()
{
    useSyntheticDevices(true);
    fixture.setUp();
    UtilityClass *state = UtilityClass::getInstance();
    state->setCameraResolution(2);
    state->setCameraQuality(1);
    state->setCameraName(QString());
}

// Work that the torn down session left in the event queue is run here, so that it cannot reach
// into the next test.
void tst_StreamController::cleanup()
{
    fixture.tearDown();
    SessionFixture::processEvents();
}

void tst_StreamController::cleanupTestCase()
{
    Settings::instance().reload();
}

// The same notification serves for starting and stopping: it carries only the camera's name, and
// the flag says which is meant. The flag must therefore be set before sending.
void tst_StreamController::camera(bool on, const QString &name)
{
    UtilityClass::getInstance()->setPublishVideo(on);
    SessionFixture::send(ApplicationFacade::START_WEBCAM, name);
}

// As with the camera, the flag goes first. The notification has no body, so the flag is the only
// thing that tells a start from a stop.
void tst_StreamController::microphone(bool on)
{
    UtilityClass::getInstance()->setPublishAudio(on);
    SessionFixture::send(ApplicationFacade::START_AUDIO);
}

// The cast gives null if the session runs with another kind of StreamController. fourStates checks
// for that; the other tests use the result directly.
PlaybackStreamController *tst_StreamController::controller() const
{
    return dynamic_cast<PlaybackStreamController *>(fixture.proxy()->streamController());
}

// Indexes the streams of the fixture's current connection in the order they were made: 0 is the
// main stream and 1 its companion, and a second pair would be 2 and 3. After a reconnection the
// same index means a stream of the new connection. An index past the end gives null.
RecordingNetStream *tst_StreamController::outgoing(int index) const
{
    return fixture.connection()->streams.value(index).data();
}

// A status names the microphone first and the camera second, with "null" for the one that is off:
// "microphone null" is sound alone. Each step that changes the state adds one status, so the lists
// are as long as the steps.
void tst_StreamController::fourStates_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<int>("streamsMade");
    QTest::addColumn<bool>("open");
    QTest::addColumn<bool>("cameraAttached");
    QTest::addColumn<bool>("microphoneAttached");

    QTest::newRow("camera alone") << QStringList{"cam on"} << QStringList{"null camera"} << 2
                                  << true << true << false;
    QTest::newRow("microphone alone")
        << QStringList{"mic on"} << QStringList{"microphone null"} << 2 << true << false << true;
    QTest::newRow("microphone joins the camera")
        << QStringList{"cam on", "mic on"} << QStringList{"null camera", "microphone camera"} << 2
        << true << true << true;
    QTest::newRow("camera joins the microphone")
        << QStringList{"mic on", "cam on"} << QStringList{"microphone null", "microphone camera"}
        << 2 << true << true << true;
    QTest::newRow("camera leaves the microphone")
        << QStringList{"cam on", "mic on", "cam off"}
        << QStringList{"null camera", "microphone camera", "microphone null"} << 2 << true << false
        << true;
    QTest::newRow("microphone leaves the camera")
        << QStringList{"cam on", "mic on", "mic off"}
        << QStringList{"null camera", "microphone camera", "null camera"} << 2 << true << true
        << false;
    QTest::newRow("both stop") << QStringList{"cam on", "mic on", "cam off", "mic off"}
                               << QStringList{"null camera", "microphone camera", "microphone null",
                                              "null null"}
                               << 2 << false << false << false;
    // Stopping the last source ends the pair of streams, and the next start makes a new one: two
    // streams for the first "cam on" and two for the second give 4. In the other rows a source
    // joins or leaves an existing pair, which leaves the count at 2.
    QTest::newRow("camera again after the last stop")
        << QStringList{"cam on", "cam off", "cam on"}
        << QStringList{"null camera", "null null", "null camera"} << 4 << true << true << false;
}

// The steps run one after the other without a turn of the event loop, and the checks follow at
// once. Streams and announcements must therefore be complete when the notification returns.
void tst_StreamController::fourStates()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, statuses);
    QFETCH(int, streamsMade);
    QFETCH(bool, open);
    QFETCH(bool, cameraAttached);
    QFETCH(bool, microphoneAttached);

    fixture.connectAs(QStringLiteral("c1"));
    RecordingNetConnection *connection = fixture.connection();
    for (const QString &step : steps) {
        const bool on = step.endsWith(QLatin1String("on"));
        if (step.startsWith(QLatin1String("cam")))
            camera(on);
        else
            microphone(on);
    }
    QCOMPARE(announcements(connection), statuses);
    QCOMPARE(connection->streams.size(), streamsMade);
    QCOMPARE(outgoing(0)->published, QStringList{"c1"});
    QCOMPARE(outgoing(1)->published, QStringList{"c1_H263"});
    QCOMPARE(outgoing(0)->bufferTime(), 0.0);
    QCOMPARE(outgoing(1)->bufferTime(), 0.0);
    // One notice is expected for each pair, not for each stream: 4 streams give 2 notices.
    QCOMPARE(fixture.count(NoticeBoard::NETSTREAM_PUBLISHED), streamsMade / 2);

    PlaybackStreamController *streams = controller();
    QVERIFY(streams);
    QCOMPARE(bool(streams->sendStream()), open);
    QCOMPARE(bool(streams->sendStreamH263()), open);
    if (open) {
        // Both publishers are looked at because a source that joins or leaves later has to be
        // attached to, or detached from, the main stream and the companion alike.
        auto *main = media::StreamPublisher::of(streams->sendStream());
        auto *companion = media::StreamPublisher::of(streams->sendStreamH263());
        QVERIFY(main && companion);
        QCOMPARE(bool(main->camera()), cameraAttached);
        QCOMPARE(bool(companion->camera()), cameraAttached);
        QCOMPARE(bool(main->microphone()), microphoneAttached);
        QCOMPARE(bool(companion->microphone()), microphoneAttached);
        QCOMPARE(streams->sendStream()->streamName(), QStringLiteral("c1"));
    }
    // Every stream that is no longer in use was closed; the ones in use were not.
    for (int i = 0; i < connection->streams.size(); ++i) {
        RecordingNetStream *stream = connection->streams[i].data();
        // Streams in use must have a close count of 0 and the others exactly 1, so closing twice
        // fails as well. In the row with 4 streams the first two expect 1 and the last two 0.
        const bool current =
            stream && (stream == streams->sendStream() || stream == streams->sendStreamH263());
        if (stream)
            QCOMPARE(stream->closeCount, current ? 0 : 1);
    }
    // The camera runs only while a stream holds it.
    if (streams->camera())
        QCOMPARE(streams->camera()->isCapturing(), cameraAttached);
}

// Levels are written as in the AVC configuration, ten times the usual number: 21 is level 2.1 and
// 31 is level 3.1. In these rows the picture size and level go with the resolution index, while
// the frame rate goes with the quality: 18 for quality 1 and 2 for quality 0.
void tst_StreamController::streamsCarryTheLayout_data()
{
    QTest::addColumn<int>("cameraResolution");
    QTest::addColumn<int>("cameraQuality");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("frameRate");
    QTest::newRow("size 3, quality 1") << 3 << 1 << QSize(480, 360) << 21 << 18;
    QTest::newRow("size 9, quality 0") << 9 << 0 << QSize(1280, 720) << 31 << 2;
    QTest::newRow("size 0, quality 1") << 0 << 1 << QSize(160, 240) << 11 << 18;
}

// The layout is set before the camera starts, since the streams take their level when they are
// made. The packets are then really encoded, recorded and decoded again, so the size is measured
// on the pictures and not just read from the metadata.
void tst_StreamController::streamsCarryTheLayout()
{
    QFETCH(int, cameraResolution);
    QFETCH(int, cameraQuality);
    QFETCH(QSize, size);
    QFETCH(int, level);
    QFETCH(int, frameRate);
    if (!media::VideoEncoder::h264Available())
        QSKIP("this FFmpeg has no libx264");
    UtilityClass *state = UtilityClass::getInstance();
    state->setCameraResolution(cameraResolution);
    state->setCameraQuality(cameraQuality);
    fixture.connectAs(QStringLiteral("c1"));
    camera(true);
    microphone(true);
    RecordingNetStream *main = outgoing(0);
    RecordingNetStream *companion = outgoing(1);
    QVERIFY(main && companion);

    // Both streams are waited for because each has its own video codec and may deliver its first
    // key frame at a different time. The waits run the event loop and end as soon as the condition
    // holds; the 30 seconds are only the limit.
    QTRY_VERIFY_WITH_TIMEOUT(hasKeyFrame(main) && hasKeyFrame(companion), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(sentOf(main, Media::Kind::Audio).size() > 5 &&
                                 sentOf(companion, Media::Kind::Audio).size() > 5,
                             30000);

    // Main stream: the AVC sequence header first, baseline at the table's level.
    const QList<Media> video = sentOf(main, Media::Kind::Video);
    const auto header = media::FlvVideoTag::parse(video.first().body);
    QVERIFY(header && header->isAvcSequenceHeader());
    const auto config = media::AvcDecoderConfiguration::parse(header->data);
    QVERIFY(config);
    QCOMPARE(int(config->profile), 66);
    QCOMPARE(int(config->level), level);
    media::VideoDecoder decoder;
    QSize decoded;
    // The packets are fed from the very first, because the decoder needs the sequence header
    // before it can decode a picture. One packet may give no picture or several; the size of the
    // last one counts. If nothing decodes, the size stays invalid and the comparison fails.
    for (const Media &m : video) {
        for (const auto &picture : decoder.decode(m.body, m.timestampMs))
            decoded = picture.frame.size();
    }
    QCOMPARE(decoded, size);

    // Companion: Sorenson Spark at the same size.
    const QList<Media> sorenson = sentOf(companion, Media::Kind::Video);
    QCOMPARE(media::FlvVideoTag::parse(sorenson.first().body)->codec,
             media::FlvVideoTag::Codec::SorensonH263);
    // A fresh decoder keeps the H.264 state of the main stream out of the companion's check.
    media::VideoDecoder sorensonDecoder;
    QSize sorensonSize;
    for (const Media &m : sorenson) {
        for (const auto &picture : sorensonDecoder.decode(m.body, m.timestampMs))
            sorensonSize = picture.frame.size();
    }
    QCOMPARE(sorensonSize, size);

    // Sound: Nellymoser on both.
    for (RecordingNetStream *stream : {main, companion}) {
        const auto sound =
            media::FlvAudioTag::parse(sentOf(stream, Media::Kind::Audio).first().body);
        QVERIFY(sound);
        QCOMPARE(sound->format, media::FlvAudioTag::Format::Nellymoser16kMono);
    }

    // What players are told of the stream.
    const rtmp::amf::Value meta = metaDataOf(main);
    // AMF0 numbers are doubles, hence the conversions of the expected values.
    QCOMPARE(meta.get("width").asNumber(), double(size.width()));
    QCOMPARE(meta.get("height").asNumber(), double(size.height()));
    QCOMPARE(meta.get("framerate").asNumber(), double(frameRate));
    // These are the codec numbers of the FLV format: 7 for AVC and 2 for Sorenson H.263.
    QCOMPARE(meta.get("videocodecid").asNumber(), 7.0);
    QCOMPARE(metaDataOf(companion).get("videocodecid").asNumber(), 2.0);

    QCOMPARE(controller()->camera()->width(), size.width());
    QCOMPARE(controller()->camera()->frameRate(), frameRate);
    // Quality 90, bandwidth 0 and encode quality 9 are the same in each row. They do not follow
    // the cameraQuality of the layout, which is 0 or 1 here.
    QCOMPARE(controller()->camera()->quality(), 90);
    QCOMPARE(controller()->camera()->bandwidth(), 0);
    QCOMPARE(controller()->microphone()->encodeQuality(), 9);
}

// Separates two things that usually change together: the level belongs to the moment the streams
// are made, the picture size to the moment the camera starts.
void tst_StreamController::levelIsChosenWhenTheStreamsAreMade()
{
    if (!media::VideoEncoder::h264Available())
        QSKIP("this FFmpeg has no libx264");
    UtilityClass *state = UtilityClass::getInstance();
    state->setCameraResolution(2);
    fixture.connectAs(QStringLiteral("c1"));
    // The microphone makes the streams at size 2 (level 2).
    microphone(true);
    // A new layout, then the camera: the new size, the streams' old level.
    state->setCameraResolution(3);
    camera(true);
    // Still two streams: the camera joined the pair made for the microphone. A new pair would have
    // taken its level from the new layout.
    QCOMPARE(fixture.connection()->streams.size(), 2);
    RecordingNetStream *main = outgoing(0);
    QTRY_VERIFY_WITH_TIMEOUT(hasKeyFrame(main), 30000);
    const QList<Media> video = sentOf(main, Media::Kind::Video);
    const auto config =
        media::AvcDecoderConfiguration::parse(media::FlvVideoTag::parse(video.first().body)->data);
    QVERIFY(config);
    // Size 2 gives level 20. The table of streamsCarryTheLayout expects 21 for size 3, so 21 here
    // would mean that the level was chosen again when the camera joined.
    QCOMPARE(int(config->level), 20);
    media::VideoDecoder decoder;
    QSize decoded;
    for (const Media &m : video) {
        for (const auto &picture : decoder.decode(m.body, m.timestampMs))
            decoded = picture.frame.size();
    }
    QCOMPARE(decoded, QSize(480, 360));
}

void tst_StreamController::machineWithoutDevicesStillPublishes()
{
    // One device of either kind is enough to skip, because the test expects both the camera and
    // the microphone to be missing.
    if (!QMediaDevices::videoInputs().isEmpty() || !QMediaDevices::audioInputs().isEmpty())
        QSKIP("this machine has a camera or a microphone");
    // init has already switched the synthetic devices on, so they are switched off again before
    // anything asks for a device.
    useSyntheticDevices(false);
    fixture.connectAs(QStringLiteral("c1"));
    camera(true);
    microphone(true);
    // The announcements follow what the user asked for, not what the machine has: they are the
    // same as with working devices.
    QCOMPARE(announcements(fixture.connection()),
             (QStringList{"null camera", "microphone camera"}));
    QCOMPARE(fixture.connection()->streams.size(), 2);
    QCOMPARE(outgoing(0)->published, QStringList{"c1"});
    QCOMPARE(outgoing(1)->published, QStringList{"c1_H263"});
    QVERIFY(!controller()->camera());
    QVERIFY(!controller()->microphone());
    // There is no event to wait for when nothing should be sent, so the test gives a wrongly
    // started encoder a fixed 300 ms to show itself.
    QTest::qWait(300);
    QVERIFY(sentOf(outgoing(0), Media::Kind::Video).isEmpty());
    QVERIFY(sentOf(outgoing(0), Media::Kind::Audio).isEmpty());
}

// The first list of steps runs before the connection is requested, the second between the request
// and its success. Only the final state is announced: "cam on" and "mic on" give the single status
// "microphone camera", where a live session would announce two. An empty status means that nothing
// may be published.
void tst_StreamController::startBeforeTheConnectionWaitsForIt_data()
{
    QTest::addColumn<QStringList>("beforeTheRequest");
    QTest::addColumn<QStringList>("whileConnecting");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("cameraAttached");
    QTest::addColumn<bool>("microphoneAttached");

    QTest::newRow("camera before the request")
        << QStringList{"cam on"} << QStringList{} << "null camera" << true << false;
    QTest::newRow("microphone before the request")
        << QStringList{"mic on"} << QStringList{} << "microphone null" << false << true;
    QTest::newRow("both before the request")
        << QStringList{"cam on", "mic on"} << QStringList{} << "microphone camera" << true << true;
    QTest::newRow("camera before, microphone while connecting")
        << QStringList{"cam on"} << QStringList{"mic on"} << "microphone camera" << true << true;
    QTest::newRow("camera on and off again before the request")
        << QStringList{"cam on", "cam off"} << QStringList{} << QString() << false << false;
}

// Does not use connectAs, because the steps have to fall between the stages of connecting.
void tst_StreamController::startBeforeTheConnectionWaitsForIt()
{
    QFETCH(QStringList, beforeTheRequest);
    QFETCH(QStringList, whileConnecting);
    QFETCH(QString, status);
    QFETCH(bool, cameraAttached);
    QFETCH(bool, microphoneAttached);
    // The camera is named "0" here instead of the helper's default "1", so the later check on the
    // stored name shows that it came from these steps.
    const auto run = [this](const QStringList &steps) {
        for (const QString &step : steps) {
            const bool on = step.endsWith(QLatin1String("on"));
            if (step.startsWith(QLatin1String("cam")))
                camera(on, QStringLiteral("0"));
            else
                microphone(on);
        }
    };

    // Not even a connection yet: the wish is kept, nothing else happens.
    run(beforeTheRequest);
    QVERIFY(fixture.rtmp->connections.isEmpty());
    if (cameraAttached)
        QCOMPARE(UtilityClass::getInstance()->cameraName(), QStringLiteral("0"));

    // Connecting: still nothing is made or announced.
    SessionFixture::send(ApplicationFacade::CONNECT_REMOTE_OBJECT);
    RecordingNetConnection *connection = fixture.connection();
    QVERIFY(connection);
    run(whileConnecting);
    // Gives any queued start the chance to run too early before the test asserts that no stream
    // was made.
    SessionFixture::processEvents();
    QVERIFY(connection->streams.isEmpty());
    QVERIFY(announcements(connection).isEmpty());

    // Once connected, what the buttons ask for is published and announced, once.
    connection->succeed(QStringLiteral("c5"));
    if (status.isEmpty()) {
        SessionFixture::processEvents();
        QVERIFY(connection->streams.isEmpty());
        QVERIFY(announcements(connection).isEmpty());
        return;
    }
    // The start may need turns of the event loop after the connection succeeds, so the test waits
    // for the pair. It then runs the events once more and counts again, which catches a second
    // pair made by a duplicate start.
    QTRY_COMPARE_WITH_TIMEOUT(connection->streams.size(), 2, 5000);
    SessionFixture::processEvents();
    QCOMPARE(connection->streams.size(), 2);
    QCOMPARE(outgoing(0)->published, QStringList{"c5"});
    QCOMPARE(outgoing(1)->published, QStringList{"c5_H263"});
    QCOMPARE(announcements(connection), QStringList{status});
    for (NetStream *stream : {controller()->sendStream(), controller()->sendStreamH263()}) {
        auto *publisher = media::StreamPublisher::of(stream);
        QVERIFY(publisher);
        QCOMPARE(bool(publisher->camera()), cameraAttached);
        QCOMPARE(bool(publisher->microphone()), microphoneAttached);
    }
}

// The user sends no start after the loss: the streams on the second and third connection must come
// from the flags set at the beginning.
void tst_StreamController::reconnectionPublishesAgain()
{
    fixture.connectAs(QStringLiteral("c1"));
    camera(true);
    microphone(true);
    RecordingNetConnection *first = fixture.connection();
    // The old stream may be deleted along with its connection. The QPointer then turns null, and
    // the later check accepts either that or exactly one close.
    QPointer<RecordingNetStream> oldMain = outgoing(0);
    QCOMPARE(first->streams.size(), 2);

    first->drop();
    // The fixture now returns the new connection, so the pointer has to be fetched again after
    // each loss.
    RecordingNetConnection *second = fixture.connection();
    QVERIFY(second && second != first);
    // Nothing is published while the new connection is not up.
    QVERIFY(second->streams.isEmpty());
    second->succeed(QStringLiteral("c2"));

    QTRY_COMPARE_WITH_TIMEOUT(second->streams.size(), 2, 5000);
    QCOMPARE(second->streams[0]->published, QStringList{"c2"});
    QCOMPARE(second->streams[1]->published, QStringList{"c2_H263"});
    // Camera and microphone come back together in one announcement, although they were started one
    // by one the first time.
    QCOMPARE(announcements(second), QStringList{"microphone camera"});
    QVERIFY(!oldMain || oldMain->closeCount == 1);
    auto *main = media::StreamPublisher::of(controller()->sendStream());
    QVERIFY(main->camera() && main->microphone());
    // Losing the connection must leave both flags set; they are what the user still wants.
    QVERIFY(UtilityClass::getInstance()->publishVideo());
    QVERIFY(UtilityClass::getInstance()->publishAudio());

    // A second loss and return: the same again, on the third connection.
    second->drop();
    RecordingNetConnection *third = fixture.connection();
    third->succeed(QStringLiteral("c3"));
    QTRY_COMPARE_WITH_TIMEOUT(third->streams.size(), 2, 5000);
    QCOMPARE(third->streams[0]->published, QStringList{"c3"});
}

// A status from the server in the shared object is what makes the session play another user's
// stream. The test looks at the record delivered for it, before any media have been sent.
void tst_StreamController::playStreamsGetPlayers()
{
    fixture.connectAs(QStringLiteral("c1"));
    RecordingSharedObject *cammic = fixture.sharedObject(QStringLiteral("cammicSO"));
    QVERIFY(cammic);
    cammic->serverSync(
        rtmp::amf::Value::object({{"cammic_c2", rtmp::amf::Value("microphone camera")}}));
    const QList<SessionFixture::Delivered> received =
        fixture.delivered(NoticeBoard::NETSTREAM_RECEIVED);
    QVERIFY(!received.isEmpty());
    // The check above keeps last() from being called on an empty list. The cast throws if the
    // notice carries anything other than a StreamRecord.
    const auto record = std::any_cast<StreamRecord>(received.last().body);
    QVERIFY(record.playNow);
    QVERIFY(record.stream);
    QCOMPARE(record.stream->bufferTime(), 1.0);
    // The player is there before anything plays, so that sound is heard without a tile; it
    // decodes nothing until media come.
    const media::StreamPlayer *player = media::StreamPlayer::of(record.stream.data());
    QVERIFY(player);
    QVERIFY(!player->hasDecoder());
    QVERIFY(!player->soundOff());
    // A played stream has a player and no publisher; the outgoing streams are the ones with
    // publishers.
    QVERIFY(!media::StreamPublisher::of(record.stream.data()));
}

void tst_StreamController::ownStreamIsNeverHeard()
{
    fixture.connectAs(QStringLiteral("c1"));
    RecordingSharedObject *cammic = fixture.sharedObject(QStringLiteral("cammicSO"));
    QVERIFY(cammic);
    cammic->serverSync(rtmp::amf::Value::object({{"c1", rtmp::amf::Value("microphone camera")},
                                                 {"c2", rtmp::amf::Value("microphone camera")}}));
    // Keyed by name, so the test does not depend on the order in which the two streams are
    // announced. A name that was not delivered gives null in the check below.
    QHash<QString, RecordingNetStream *> played;
    for (const auto &delivery : fixture.delivered(NoticeBoard::NETSTREAM_RECEIVED)) {
        const auto record = std::any_cast<StreamRecord>(delivery.body);
        played[record.name] = qobject_cast<RecordingNetStream *>(record.stream.data());
    }
    QVERIFY(played.value("c1") && played.value("c2"));
    media::StreamPlayer *own = media::StreamPlayer::of(played["c1"]);
    media::StreamPlayer *other = media::StreamPlayer::of(played["c2"]);
    QVERIFY(own && other);
    QVERIFY(own->soundOff());

    // A second and a half of sound on both: the other's is played after its buffer second.
    media::AudioEncoder encoder;
    QVERIFY(encoder.open(16000));
    // 16000 samples of 2 bytes for 1.5 seconds make 48000 bytes. That is more than the one second
    // play streams buffer, so playing can begin. Silence will do, because the test counts what is
    // played and not what it sounds like.
    const QByteArray pcm(16000 * 2 * 3 / 2, '\0');
    for (const auto &sound : encoder.encode(pcm, 16000, 0)) {
        // Both streams get identical packets at the same timestamps, so the only difference left
        // is whose stream it is.
        played["c1"]->emitAudio(sound.timestampMs, sound.body);
        played["c2"]->emitAudio(sound.timestampMs, sound.body);
    }
    // Waiting for the other player first gives the zero below its meaning: by then the same sound
    // has had time to be played on the own stream too.
    QTRY_VERIFY_WITH_TIMEOUT(other->soundPlayed() > 0, 20000);
    QVERIFY(!own->hasDecoder());
    QVERIFY(!own->soundOutputOpened());
    QCOMPARE(own->soundPlayed(), std::uint64_t(0));
}

// Adding a desktop stream again under the same name must replace the first one: a different stream
// is returned and the old one is closed once, or already deleted.
void tst_StreamController::desktopStreamGetsAPlayer()
{
    fixture.connectAs(QStringLiteral("c1"));
    StreamController *streams = fixture.proxy()->streamController();
    const StreamRecord first = streams->addShareDesktopStream(QStringLiteral("desktop"));
    QVERIFY(first.stream);
    QCOMPARE(first.name, QStringLiteral("desktop"));
    QCOMPARE(first.stream->bufferTime(), 1.0);
    QVERIFY(media::StreamPlayer::of(first.stream.data()));
    QPointer<RecordingNetStream> firstStream =
        qobject_cast<RecordingNetStream *>(first.stream.data());
    const StreamRecord second = streams->addShareDesktopStream(QStringLiteral("desktop"));
    QVERIFY(second.stream && second.stream != first.stream);
    // Lets a close or deletion that was put off to the event loop happen before the old stream is
    // checked.
    SessionFixture::processEvents();
    QVERIFY(!firstStream || firstStream->closeCount == 1);
    streams->removeShareDesktopStream();
    QVERIFY(!streams->shareDesktopStream());
}

// The pointers are guarded because logging out may delete the streams and the camera. Being gone
// counts as closed or stopped; if they are still there, each stream must have been closed exactly
// once.
void tst_StreamController::leavingClosesTheOutgoingStreams()
{
    fixture.connectAs(QStringLiteral("c1"));
    camera(true);
    microphone(true);
    QPointer<RecordingNetStream> main = outgoing(0);
    QPointer<RecordingNetStream> companion = outgoing(1);
    QPointer<media::Camera> device = controller()->camera();
    // The camera must be running before the logout, or finding it stopped afterwards would prove
    // nothing.
    QVERIFY(device && device->isCapturing());
    SessionFixture::send(ApplicationFacade::LOGOUT_USER);
    QVERIFY(!main || main->closeCount == 1);
    QVERIFY(!companion || companion->closeCount == 1);
    QVERIFY(!controller()->sendStream());
    QVERIFY(!device || !device->isCapturing());
}

// Creates the application object whose event loop the timed waits and the event processing in
// these tests depend on.
QTEST_MAIN(tst_StreamController)
#include "tst_StreamController.moc"
