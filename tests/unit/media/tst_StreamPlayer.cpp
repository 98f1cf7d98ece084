// A played stream turned into pictures: every picture shown in order once the buffer holds the
// stream's buffer time, "NetStream.Buffer.Full" and "NetStream.Buffer.Empty" raised on the
// stream, the natural size reported to the surface, one player per stream.

#include "media/AudioEncoder.h"
#include "media/StreamPlayer.h"
#include "media/TestPattern.h"
#include "media/VideoEncoder.h"
#include "media/VideoSurface.h"
#include "platform/rtmp/RecordingNetConnection.h"
#include "platform/rtmp/RecordingNetStream.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QtTest>

#include <cmath>

namespace {

struct EncodedStream
{
    QList<media::VideoEncoder::Tag> tags;
    int pictures = 0;
};

EncodedStream encode(bool h264, int count, int width = 320, int height = 240)
{
    media::VideoEncoderSettings settings;
    settings.codec = h264 ? media::VideoEncoderSettings::Codec::H264
                          : media::VideoEncoderSettings::Codec::Sorenson;
    settings.width = width;
    settings.height = height;
    settings.frameRate = 18;
    settings.h264Level = h264 ? 20 : 0;
    media::VideoEncoder encoder;
    EncodedStream stream;
    if (!encoder.open(settings))
        return stream;
    for (int i = 0; i < count; ++i)
        stream.tags +=
            encoder.encode(media::TestPattern::render(width, height, i, 0), i * 1000 / 18);
    stream.pictures = count;
    return stream;
}

} // namespace

class tst_StreamPlayer : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void everyPictureInOrderAfterTheBuffer_data();
    void everyPictureInOrderAfterTheBuffer();
    void noBufferPlaysAtOnce();
    void lateSurfaceGetsTheCurrentPicture();
    void soundOffKeepsThePictures();
    void onePlayerPerStream();
    void qmlVideoOutputShowsTheStream();

private:
    void feed(const QList<media::VideoEncoder::Tag> &tags, int fromMs = 0);

    RecordingNetConnection *connection = nullptr;
    RecordingNetStream *stream = nullptr;
    QStringList statuses;
};

void tst_StreamPlayer::init()
{
    connection = new RecordingNetConnection;
    stream = new RecordingNetStream(connection, connection);
    statuses.clear();
    connect(stream, &NetStream::netStatus, this,
            [this](const NetStatusEvent &event) { statuses.append(event.code); });
    stream->play(QStringLiteral("c7"));
}

void tst_StreamPlayer::cleanup()
{
    delete connection;
    connection = nullptr;
    stream = nullptr;
}

void tst_StreamPlayer::feed(const QList<media::VideoEncoder::Tag> &tags, int fromMs)
{
    // At the pace of the stream's own clock, as a live stream arrives.
    QElapsedTimer clock;
    clock.start();
    for (const auto &tag : tags) {
        const qint64 wait = qint64(tag.timestampMs) - fromMs - clock.elapsed();
        if (wait > 0)
            QTest::qWait(int(wait));
        stream->emitVideo(tag.timestampMs, tag.body);
    }
}

void tst_StreamPlayer::everyPictureInOrderAfterTheBuffer_data()
{
    QTest::addColumn<bool>("h264");
    QTest::newRow("H.264") << true;
    QTest::newRow("Sorenson") << false;
}

void tst_StreamPlayer::everyPictureInOrderAfterTheBuffer()
{
    QFETCH(bool, h264);
    if (h264 && !media::VideoEncoder::h264Available())
        QSKIP("this FFmpeg has no libx264");
    const EncodedStream encoded = encode(h264, 36);
    QCOMPARE(encoded.pictures, 36);
    stream->setBufferTime(0.5);

    media::VideoSurface surface;
    surface.attachNetStream(stream);
    QList<quint32> shown;
    int pushedAtFull = -1;
    int pushed = 0;
    connect(&surface, &media::VideoSurface::frameShown, this, [&] {
        if (const auto stamp = media::TestPattern::read(surface.currentFrame()))
            shown.append(stamp->frameNumber);
    });
    connect(stream, &NetStream::netStatus, this, [&](const NetStatusEvent &event) {
        if (event.code == QLatin1String(media::StreamPlayer::bufferFullCode) && pushedAtFull < 0)
            pushedAtFull = pushed;
    });
    connect(stream, &NetStream::videoReceived, this, [&] { ++pushed; });
    feed(encoded.tags);

    QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 36, 20000);
    for (int i = 0; i < shown.size(); ++i)
        QCOMPARE(shown[i], quint32(i));
    // Nothing played before half a second of pictures was held (ten at 18 a second).
    QVERIFY2(pushedAtFull >= 10, qPrintable(QString::number(pushedAtFull)));
    QCOMPARE(surface.videoWidth(), 320);
    QCOMPARE(surface.videoHeight(), 240);
    // The publisher is gone: the buffer runs dry.
    QTRY_VERIFY_WITH_TIMEOUT(statuses.contains(QLatin1String(media::StreamPlayer::bufferEmptyCode)),
                             20000);
    QCOMPARE(statuses.count(QLatin1String(media::StreamPlayer::bufferFullCode)), 1);
    QCOMPARE(statuses.indexOf(QLatin1String(media::StreamPlayer::bufferFullCode)), 0);
}

void tst_StreamPlayer::noBufferPlaysAtOnce()
{
    const EncodedStream encoded = encode(false, 3);
    stream->setBufferTime(0);
    media::StreamPlayer *player = media::StreamPlayer::ensure(stream);
    QSignalSpy sizes(player, &media::StreamPlayer::naturalSizeChanged);
    stream->emitVideo(encoded.tags[0].timestampMs, encoded.tags[0].body);
    QTRY_COMPARE_WITH_TIMEOUT(player->framesShown(), quint64(1), 20000);
    QCOMPARE(statuses, QStringList{QLatin1String(media::StreamPlayer::bufferFullCode)});
    QCOMPARE(player->naturalSize(), QSize(320, 240));
    QCOMPARE(sizes.size(), 1);
}

void tst_StreamPlayer::lateSurfaceGetsTheCurrentPicture()
{
    const EncodedStream encoded = encode(false, 2);
    stream->setBufferTime(0);
    media::StreamPlayer *player = media::StreamPlayer::ensure(stream);
    feed(encoded.tags);
    QTRY_COMPARE_WITH_TIMEOUT(player->framesShown(), quint64(2), 20000);
    media::VideoSurface surface;
    QVideoSink sink;
    surface.setVideoSink(&sink);
    surface.attachNetStream(stream);
    QCOMPARE(surface.videoWidth(), 320);
    QVERIFY(sink.videoFrame().isValid());
    QCOMPARE(media::TestPattern::read(sink.videoFrame())->frameNumber, 1u);
    surface.attachNetStream(nullptr);
    QVERIFY(!surface.stream());
}

void tst_StreamPlayer::soundOffKeepsThePictures()
{
    const EncodedStream encoded = encode(false, 4);
    media::AudioEncoder audio;
    QVERIFY(audio.open(16000));
    stream->setBufferTime(0.1);
    media::StreamPlayer *player = media::StreamPlayer::ensure(stream);
    player->setSoundOff(true);
    QVERIFY(player->soundOff());
    QByteArray pcm(3200, '\0');
    int t = 0;
    for (const auto &tag : encoded.tags) {
        for (const auto &sound : audio.encode(pcm, 16000, t))
            stream->emitAudio(sound.timestampMs, sound.body);
        stream->emitVideo(tag.timestampMs, tag.body);
        t += 55;
    }
    QTRY_COMPARE_WITH_TIMEOUT(player->framesShown(), quint64(4), 20000);
}

void tst_StreamPlayer::onePlayerPerStream()
{
    media::StreamPlayer *player = media::StreamPlayer::ensure(stream);
    QCOMPARE(media::StreamPlayer::ensure(stream), player);
    QCOMPARE(media::StreamPlayer::of(stream), player);
    QVERIFY(!media::StreamPlayer::of(nullptr));
    QPointer<media::StreamPlayer> guard(player);
    media::VideoSurface surface;
    surface.attachNetStream(stream);
    // The player goes with its stream; the surface lets go.
    delete stream;
    stream = nullptr;
    QVERIFY(!guard);
    QVERIFY(!surface.stream());
}

void tst_StreamPlayer::qmlVideoOutputShowsTheStream()
{
    media::VideoSurface::registerQmlType();
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(
        "import QtQuick\n"
        "import QtMultimedia\n"
        "import Conference.Media 1.0\n"
        "Item {\n"
        "    width: 160; height: 120\n"
        "    property alias output: output\n"
        "    property alias surface: surface\n"
        "    VideoOutput { id: output; anchors.fill: parent }\n"
        "    VideoSurface { id: surface; videoSink: output.videoSink; smoothing: true }\n"
        "}\n",
        QUrl());
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    auto *surface = root->property("surface").value<media::VideoSurface *>();
    auto *output = root->property("output").value<QObject *>();
    QVERIFY(surface && output);
    QVERIFY(surface->videoSink());
    QVERIFY(surface->smoothing());

    const EncodedStream encoded = encode(false, 2);
    stream->setBufferTime(0);
    surface->attachNetStream(stream);
    feed(encoded.tags);
    QTRY_COMPARE_WITH_TIMEOUT(surface->framesShown(), quint64(2), 20000);
    QCOMPARE(surface->videoSink()->videoFrame().size(), QSize(320, 240));
    // The output knows the picture's own size, whatever the tile's.
    QTRY_COMPARE_WITH_TIMEOUT(output->property("sourceRect").toRectF().size(), QSizeF(320, 240),
                              5000);
    QCOMPARE(surface->property("videoWidth").toInt(), 320);
}

QTEST_MAIN(tst_StreamPlayer)
#include "tst_StreamPlayer.moc"
