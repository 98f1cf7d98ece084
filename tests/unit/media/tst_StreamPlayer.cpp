// A played stream turned into pictures: every picture shown in order once the buffer holds the
// stream's buffer time, "NetStream.Buffer.Full" and "NetStream.Buffer.Empty" raised on the
// stream, the natural size reported to the surface, one player per stream; nothing decoded for a
// stream nobody sees or hears, hidden tiles heard but not decoded and back at a key frame, a few
// shared threads for many streams, and players that go without waiting for them.

#include "media/AudioEncoder.h"
#include "media/FlvVideoTag.h"
#include "media/PlaybackThreads.h"
#include "media/StreamPlayer.h"
#include "media/TestPattern.h"
#include "media/VideoEncoder.h"
#include "media/VideoSurface.h"
#include "platform/rtmp/RecordingNetConnection.h"
#include "platform/rtmp/RecordingNetStream.h"

#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSemaphore>
#include <QtTest>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace {

// Drives players with locally encoded test pictures and checks which pictures come out, which
// statuses are raised and which threads do the work. Tags made by the encoder go into a recording
// stream, either at the pace of their own timestamps or all at once. The player attached to that
// stream decodes them, and surfaces report each picture they show. Every picture carries its
// number in a stamp, so reading the shown frames back reveals losses, repeats and wrong order.
// Decoding and showing finish later than the emit, so most results are awaited through the event
// loop with a generous timeout.
struct EncodedStream
{
    // Can hold more entries than there are pictures, since H.264 also sends sequence headers as
    // tags of their own.
    QList<media::VideoEncoder::Tag> tags;
    // Stays 0 when the encoder could not be opened, which a test can compare against the count it
    // asked for.
    int pictures = 0;
};

// Renders and encodes pictures numbered from 0, with a capture time of 0 in each stamp. Timestamps
// are whole milliseconds at 18 a second, computed from the index so that rounding does not add up:
// 0, 55, 111, 166 and so on. When the encoder does not open, the result is empty.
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

// The stream as servers relay one that started before its player: the sequence header once, at
// the start, and never again before the later key frames.
QList<media::VideoEncoder::Tag> withHeaderOnce(QList<media::VideoEncoder::Tag> tags)
{
    // Lives outside the predicate because it must be remembered from one tag to the next.
    bool seen = false;
    tags.removeIf([&seen](const media::VideoEncoder::Tag &tag) {
        const auto parsed = media::FlvVideoTag::parse(tag.body);
        if (!parsed || !parsed->isAvcSequenceHeader())
            return false;
        // Hands back the old value while setting the new one: the first header gets false and
        // stays, each later one gets true and is removed.
        return std::exchange(seen, true);
    });
    return tags;
}

// In FLV a sequence header is marked as a key frame too although it holds no picture, so it has to
// be ruled out separately.
bool isKeyPicture(const media::VideoEncoder::Tag &tag)
{
    const auto parsed = media::FlvVideoTag::parse(tag.body);
    return parsed && parsed->isKeyFrame() && !parsed->isAvcSequenceHeader();
}

// Asks the kernel for the thread count, so threads started by libraries are included and not just
// those made through Qt. Returns -1 where the proc file cannot be read or has no such line; the
// caller requires a value above 0.
int threadsOfThisProcess()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    }
    return -1;
}

} // namespace

// Each test works on the fresh connection and stream made by init(), already playing, and sets its
// own buffer time before pushing tags.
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
    void surfaceOnAPlayingStreamShowsIt_data();
    void surfaceOnAPlayingStreamShowsIt();
    void hiddenTileIsHeardAndComesBackAtAKeyFrame();
    void soundOffKeepsThePictures();
    void manyStreamsShareAFewThreads();
    void playersGoWithoutWaitingForTheirThread();
    void onePlayerPerStream();
    void qmlVideoOutputShowsTheStream();

private:
    // The argument fromMs is the stream time that counts as now, for feeding the later part of a
    // stream without waiting through the earlier part again. The optional callback gets the index
    // of each tag just before that tag is sent.
    void feed(const QList<media::VideoEncoder::Tag> &tags, int fromMs = 0,
              const std::function<void(int)> &before = {});

    RecordingNetConnection *connection = nullptr;
    RecordingNetStream *stream = nullptr;
    // Status codes in the order they were raised, so tests can check position and count as well as
    // presence.
    QStringList statuses;
};

// Runs before every test and every data row. The status listener is connected before play() so
// that nothing raised from there on is missed.
void tst_StreamPlayer::init()
{
    connection = new RecordingNetConnection;
    stream = new RecordingNetStream(connection, connection);
    statuses.clear();
    connect(stream, &NetStream::netStatus, this,
            [this](const NetStatusEvent &event) { statuses.append(event.code); });
    stream->play(QStringLiteral("c7"));
}

// The stream pointer is only cleared, not deleted here, because one test has already deleted its
// stream by this point.
void tst_StreamPlayer::cleanup()
{
    delete connection;
    connection = nullptr;
    stream = nullptr;
}

void tst_StreamPlayer::feed(const QList<media::VideoEncoder::Tag> &tags, int fromMs,
                            const std::function<void(int)> &before)
{
    // At the pace of the stream's own clock, as a live stream arrives.
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < tags.size(); ++i) {
        const auto &tag = tags[i];
        // Measured against the running clock and not the previous tag, so a late tag does not push
        // back those after it. With fromMs at 1777 and a tag at 1833, the wait is 56 ms less the
        // time already spent.
        const qint64 wait = qint64(tag.timestampMs) - fromMs - clock.elapsed();
        // A tag that is already due goes out at once. The wait runs the event loop, which lets the
        // player work between tags.
        if (wait > 0)
            QTest::qWait(int(wait));
        if (before)
            before(i);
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
    // Ten pictures reach this exactly: the tenth has the timestamp 9 * 1000 / 18 = 500 ms.
    stream->setBufferTime(0.5);

    media::VideoSurface surface;
    surface.attachNetStream(stream);
    QList<quint32> shown;
    // Stays -1 if the buffer never fills, which then fails the check for ten. Only the first
    // filling is recorded.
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

    // The feed returns once the last tag is sent, while the buffered pictures are still to be
    // shown, hence the wait.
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
    // Full must come once and before any other status. A second one would mean that playback had
    // stalled and filled its buffer again during the steady feed.
    QCOMPARE(statuses.count(QLatin1String(media::StreamPlayer::bufferFullCode)), 1);
    QCOMPARE(statuses.indexOf(QLatin1String(media::StreamPlayer::bufferFullCode)), 0);
}

void tst_StreamPlayer::noBufferPlaysAtOnce()
{
    const EncodedStream encoded = encode(false, 3);
    stream->setBufferTime(0);
    // Made ahead of the surface so that the spy below can watch it from before the first picture.
    media::StreamPlayer *player = media::StreamPlayer::ensure(stream);
    media::VideoSurface surface;
    surface.attachNetStream(stream);
    QSignalSpy sizes(player, &media::StreamPlayer::naturalSizeChanged);
    // A single picture is sent although three were encoded: with no buffer time, it must be shown
    // without a successor to push it out.
    stream->emitVideo(encoded.tags[0].timestampMs, encoded.tags[0].body);
    QTRY_COMPARE_WITH_TIMEOUT(player->framesShown(), quint64(1), 20000);
    // Full is raised even with a buffer time of zero, and it is the only status up to this point.
    QCOMPARE(statuses, QStringList{QLatin1String(media::StreamPlayer::bufferFullCode)});
    QCOMPARE(player->naturalSize(), QSize(320, 240));
    QCOMPARE(sizes.size(), 1);
}

void tst_StreamPlayer::lateSurfaceGetsTheCurrentPicture()
{
    const EncodedStream encoded = encode(false, 2);
    stream->setBufferTime(0);
    media::StreamPlayer *player = media::StreamPlayer::ensure(stream);
    // Somebody has to be watching for the stream to be decoded at all, so this surface gives the
    // player a current picture to hand on.
    media::VideoSurface first;
    first.attachNetStream(stream);
    feed(encoded.tags);
    QTRY_COMPARE_WITH_TIMEOUT(player->framesShown(), quint64(2), 20000);
    media::VideoSurface surface;
    QVideoSink sink;
    surface.setVideoSink(&sink);
    surface.attachNetStream(stream);
    // No tag follows and nothing is awaited from here on, so the size and the picture must arrive
    // within the attach call itself. Pictures count from 0, so the second and last one is number
    // 1.
    QCOMPARE(surface.videoWidth(), 320);
    QVERIFY(sink.videoFrame().isValid());
    QCOMPARE(media::TestPattern::read(sink.videoFrame())->frameNumber, 1u);
    surface.attachNetStream(nullptr);
    QVERIFY(!surface.stream());
}

// Sends sound and pictures together with the sound switched off, and checks that the pictures
// still get through the buffer while the sound goes nowhere.
void tst_StreamPlayer::soundOffKeepsThePictures()
{
    const EncodedStream encoded = encode(false, 4);
    media::AudioEncoder audio;
    QVERIFY(audio.open(16000));
    stream->setBufferTime(0.1);
    media::StreamPlayer *player = media::StreamPlayer::ensure(stream);
    media::VideoSurface surface;
    surface.attachNetStream(stream);
    // Switched off before the first sound tag, since the last check requires that no output device
    // was ever opened.
    player->setSoundOff(true);
    QVERIFY(player->soundOff());
    QByteArray pcm(3200, '\0');
    int t = 0;
    // All tags go out without returning to the event loop. The pictures reach up to 3 * 1000 / 18
    // = 166 ms, enough to fill the buffer of 100 ms without more data.
    for (const auto &tag : encoded.tags) {
        for (const auto &sound : audio.encode(pcm, 16000, t))
            stream->emitAudio(sound.timestampMs, sound.body);
        stream->emitVideo(tag.timestampMs, tag.body);
        t += 55;
    }
    QTRY_COMPARE_WITH_TIMEOUT(player->framesShown(), quint64(4), 20000);
    // Nothing of the sound went on to be played, and no device was opened for it.
    QCOMPARE(player->soundPlayed(), std::uint64_t(0));
    QVERIFY(!player->soundOutputOpened());
}

void tst_StreamPlayer::surfaceOnAPlayingStreamShowsIt_data()
{
    QTest::addColumn<bool>("h264");
    QTest::newRow("H.264, sequence header only at the start") << true;
    QTest::newRow("Sorenson") << false;
}

void tst_StreamPlayer::surfaceOnAPlayingStreamShowsIt()
{
    QFETCH(bool, h264);
    if (h264 && !media::VideoEncoder::h264Available())
        QSKIP("this FFmpeg has no libx264");
    const EncodedStream encoded = encode(h264, 54);
    const QList<media::VideoEncoder::Tag> tags = withHeaderOnce(encoded.tags);
    // An index into the tags, not a picture number: with H.264 the header at the start shifts the
    // pictures by one.
    qsizetype secondKey = -1;
    for (qsizetype i = 1; i < tags.size() && secondKey < 0; ++i) {
        // The first three tags are passed over because the opening key picture can be at index 1,
        // behind the header.
        if (isKeyPicture(tags[i]) && i > 2)
            secondKey = i;
    }
    QVERIFY(secondKey > 0);
    stream->setBufferTime(0);
    // The player of a play stream is made with it, before anything plays.
    media::StreamPlayer *player = media::StreamPlayer::ensure(stream);

    // Playing, with nobody looking: nothing is decoded, nothing is made for it.
    feed(tags.mid(0, secondKey - 4));
    QVERIFY(!player->hasDecoder());
    QCOMPARE(player->framesShown(), quint64(0));

    // A tile attaches in the middle of a group of pictures: its pictures start at the next key.
    media::VideoSurface surface;
    QList<quint32> shown;
    connect(&surface, &media::VideoSurface::frameShown, this, [&] {
        if (const auto stamp = media::TestPattern::read(surface.currentFrame()))
            shown.append(stamp->frameNumber);
    });
    surface.attachNetStream(stream);
    QVERIFY(player->decodingVideo());
    const QList<media::VideoEncoder::Tag> rest = tags.mid(secondKey - 4);
    // The clock starts at the first remaining tag, picture 32 at 1777 ms, or the feed would sit
    // through that time a second time.
    feed(rest, int(rest.first().timestampMs));
    // The key picture is number 36 of 54, which leaves 18 to show, 36 to 53. The four sent between
    // the attach and the key picture must not appear.
    QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 54 - 36, 20000);
    for (int i = 0; i < shown.size(); ++i)
        QCOMPARE(shown[i], quint32(36 + i));
    QCOMPARE(surface.videoWidth(), 320);
}

// Hides the surface at picture 18, one second in, and shows it again at picture 45. The key frame
// at 36 passes while hidden, so pictures may return only at 72.
void tst_StreamPlayer::hiddenTileIsHeardAndComesBackAtAKeyFrame()
{
    // Key frames every 36 pictures (two seconds): at 0, 36 and 72.
    const EncodedStream encoded = encode(false, 90);
    media::AudioEncoder audio;
    QVERIFY(audio.open(16000));
    stream->setBufferTime(0);
    media::StreamPlayer *player = media::StreamPlayer::ensure(stream);
    media::VideoSurface surface;
    surface.attachNetStream(stream);
    QList<quint32> shown;
    connect(&surface, &media::VideoSurface::frameShown, this, [&] {
        if (const auto stamp = media::TestPattern::read(surface.currentFrame()))
            shown.append(stamp->frameNumber);
    });
    // Created after the attach, so it counts just the switch off and the switch back on.
    QSignalSpy decoding(player, &media::StreamPlayer::decodingVideoChanged);

    // Silence as long as one picture: 16000 / 18 = 888 samples of two bytes each, 1776 bytes.
    const QByteArray pcm(16000 / 18 * 2, '\0');
    std::uint64_t heardWhenHidden = 0;
    std::uint64_t decodedWhenHidden = 0;
    feed(encoded.tags, 0, [&](int i) {
        for (const auto &sound : audio.encode(pcm, 16000, encoded.tags[i].timestampMs))
            stream->emitAudio(sound.timestampMs, sound.body);
        // Runs before picture 18 is sent, so 17 is the last picture that may be shown ahead of the
        // gap.
        if (i == 18) {
            surface.setDisplayed(false);
            heardWhenHidden = player->soundPlayed();
            decodedWhenHidden = player->picturesDecoded();
        } else if (i == 45) {
            // Sound went on while nothing was decoded.
            QVERIFY(player->soundPlayed() > heardWhenHidden + 10);
            // Allows for two pictures that were already on their way to the decoding thread when
            // the surface was hidden. A failed check in here leaves only the callback; the feed
            // goes on and the test is still marked as failed.
            QVERIFY(player->picturesDecoded() <= decodedWhenHidden + 2);
            surface.setDisplayed(true);
        }
    });
    QCOMPARE(decoding.size(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty() && shown.last() == 89u, 20000);
    // Nothing between the hiding and the key frame after the tile came back, then every picture.
    QVERIFY(shown.contains(0u));
    const qsizetype back = shown.indexOf(72u);
    // Catches two cases: -1 when picture 72 was never shown, and 0 when nothing was shown before
    // the hiding.
    QVERIFY2(back > 0, qPrintable(QString::number(shown.size())));
    for (qsizetype i = 0; i < back; ++i)
        QVERIFY2(shown[i] < 18u, qPrintable(QString::number(shown[i])));
    for (qsizetype i = back; i < shown.size(); ++i)
        QCOMPARE(shown[i], quint32(72 + (i - back)));
}

// Compares the process's thread count before and after sixty players are set up, thirty of them
// decoding. A thread for each decoding stream would exceed the shared limit.
void tst_StreamPlayer::manyStreamsShareAFewThreads()
{
    const EncodedStream encoded = encode(false, 1);
    QVERIFY(!encoded.tags.isEmpty());
    // Warm the process up: the first decoder and picture bring their own lasting threads.
    {
        media::VideoSurface surface;
        stream->setBufferTime(0);
        surface.attachNetStream(stream);
        stream->emitVideo(0, encoded.tags[0].body);
        QTRY_COMPARE_WITH_TIMEOUT(surface.framesShown(), quint64(1), 20000);
    }
    const int threadsBefore = threadsOfThisProcess();
    QVERIFY(threadsBefore > 0);

    // Sixty slots of a meeting, half of them publishing.
    std::vector<std::unique_ptr<media::VideoSurface>> surfaces;
    QList<RecordingNetStream *> streams;
    for (int i = 0; i < 60; ++i) {
        auto *played = new RecordingNetStream(connection, connection);
        played->setBufferTime(0);
        played->play(QStringLiteral("c%1").arg(i + 10));
        media::StreamPlayer::ensure(played);
        streams.append(played);
        surfaces.push_back(std::make_unique<media::VideoSurface>());
        surfaces.back()->attachNetStream(played);
    }
    for (int i = 0; i < 60; i += 2)
        streams[i]->emitVideo(0, encoded.tags[0].body);
    for (int i = 0; i < 60; i += 2)
        QTRY_COMPARE_WITH_TIMEOUT(surfaces[size_t(i)]->framesShown(), quint64(1), 20000);

    std::set<QThread *> threads;
    for (int i = 0; i < 60; ++i) {
        media::StreamPlayer *player = media::StreamPlayer::of(streams[i]);
        // A decoder is made only once data arrives: the silent streams have a surface attached and
        // still get none.
        QCOMPARE(player->hasDecoder(), i % 2 == 0);
        if (player->hasDecoder())
            threads.insert(player->decodingThread());
    }
    QVERIFY(!threads.contains(nullptr));
    QVERIFY(int(threads.size()) <= media::PlaybackThreads::capacity());
    QVERIFY(media::PlaybackThreads::capacity() <= media::PlaybackThreads::maxThreads);
    const int threadsAfter = threadsOfThisProcess();
    QVERIFY2(threadsAfter - threadsBefore <= media::PlaybackThreads::capacity(),
             qPrintable(QStringLiteral("%1 -> %2").arg(threadsBefore).arg(threadsAfter)));
}

// Blocks every playback thread, deletes all the streams, and checks that the deletes return while
// the threads are still blocked.
void tst_StreamPlayer::playersGoWithoutWaitingForTheirThread()
{
    const EncodedStream encoded = encode(false, 1);
    QList<QPointer<RecordingNetStream>> streams;
    std::vector<std::unique_ptr<media::VideoSurface>> surfaces;
    for (int i = 0; i < 8; ++i) {
        auto *played = new RecordingNetStream(connection, connection);
        played->setBufferTime(0);
        played->play(QStringLiteral("c%1").arg(i + 10));
        surfaces.push_back(std::make_unique<media::VideoSurface>());
        surfaces.back()->attachNetStream(played);
        played->emitVideo(0, encoded.tags[0].body);
        streams.append(played);
    }
    for (const auto &surface : surfaces)
        QTRY_COMPARE_WITH_TIMEOUT(surface->framesShown(), quint64(1), 20000);

    // Every playback thread is busy (a long decode, a slow device) while the session drops all
    // its streams at once.
    std::set<QThread *> threads;
    for (const auto &played : streams)
        threads.insert(media::StreamPlayer::of(played.data())->decodingThread());
    // Shared, since the threads still touch them after this test has gone on.
    const auto busy = std::make_shared<QSemaphore>();
    const auto going = std::make_shared<QSemaphore>();
    std::vector<QObject *> blockers;
    for (QThread *thread : threads) {
        auto *blocker = new QObject;
        blocker->moveToThread(thread);
        blockers.push_back(blocker);
        // The blocker lives in the playback thread, so the call is queued there and holds up that
        // thread, not this one.
        QMetaObject::invokeMethod(blocker, [busy, going] {
            busy->release();
            going->acquire();
        });
    }
    // Streams may be deleted only after every thread has reported that it is blocked; otherwise a
    // thread could still be free and the test would prove nothing.
    QVERIFY(busy->tryAcquire(int(threads.size()), 20000));
    // Should the event thread wait after all, the threads are freed later and that is seen.
    std::mutex mutex;
    std::condition_variable wake;
    bool freeNow = false;
    bool freedLate = false;
    // Releases the threads in either case: soon after the deletes are done, or after 20 seconds,
    // so that a delete that does wait ends in a failed check and not in a hang.
    std::thread rescuer([&] {
        std::unique_lock lock(mutex);
        // The flag is tested under the lock, so a notification sent before this wait begins is not
        // lost.
        if (!wake.wait_for(lock, std::chrono::seconds(20), [&] { return freeNow; }))
            freedLate = true;
        going->release(int(threads.size()));
    });
    for (const auto &played : streams)
        delete played.data();
    {
        std::lock_guard lock(mutex);
        freeNow = true;
    }
    wake.notify_one();
    rescuer.join();
    // Read after the join, when the other thread can no longer write it.
    QVERIFY(!freedLate);
    // Deleted by the event loop of the thread each one lives in, since its blocking call may still
    // be returning there.
    for (QObject *blocker : blockers)
        blocker->deleteLater();
    for (const auto &surface : surfaces)
        QVERIFY(!surface->stream());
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
    // Has to come before the component is loaded, or the import of Conference.Media fails.
    media::VideoSurface::registerQmlType();
    // Declared ahead of the root object, so the objects created from it are destroyed first.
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

// Provides a GUI application, which the QML video output needs.
QTEST_MAIN(tst_StreamPlayer)
#include "tst_StreamPlayer.moc"
