// The camera settings of the host's layout, row by row, and what the encoders really make of
// them: the H.264 level and profile in the parameter sets, the size the decoder sees, and the
// rate control that quality 90 without a bandwidth limit turns into.

#include "media/AvcDecoderConfiguration.h"
#include "media/CaptureModeChooser.h"
#include "media/CaptureSettings.h"
#include "media/FlvVideoTag.h"
#include "media/TestPattern.h"
#include "media/VideoDecoder.h"
#include "media/VideoEncoder.h"
#include "media/VideoEncoderSettings.h"

#include <QtTest>

using media::CaptureSettings;
using media::VideoEncoderSettings;

// Qt Test runs each private slot as a test and calls the slot with the same name plus _data first,
// to fill the table whose rows the test then repeats over. Names must therefore stay in pairs.
// Settings and encoders are local to each test, so no state passes between slots and their order
// doesn't matter.
class tst_EncoderSettings : public QObject
{
    Q_OBJECT
private slots:
    void layoutTable_data();
    void layoutTable();
    void frameRateByQuality_data();
    void frameRateByQuality();
    void h264StreamHasTheLevelAndSize_data();
    void h264StreamHasTheLevelAndSize();
    void sorensonStreamHasTheSize_data();
    void sorensonStreamHasTheSize();
    void qualityGovernsWithoutABandwidthLimit();
    void bandwidthLimitCapsTheRate();
    void keyFramesComeEveryTwoSeconds();
    void unusableSettingsAreRefused();
    void nearestCaptureMode_data();
    void nearestCaptureMode();
};

// The expected size and level for each resolution value, shared by three tests. A changed row
// therefore also changes what the H.264 and Sorenson streams are checked against. Levels are
// written as ten times the usual number, so 21 is level 2.1.
void tst_EncoderSettings::layoutTable_data()
{
    QTest::addColumn<int>("cameraResolution");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("level");
    QTest::newRow("0: taller than wide") << 0 << QSize(160, 240) << 11;
    QTest::newRow("1") << 1 << QSize(240, 180) << 12;
    QTest::newRow("2") << 2 << QSize(320, 240) << 20;
    QTest::newRow("3") << 3 << QSize(480, 360) << 21;
    QTest::newRow("4") << 4 << QSize(640, 480) << 30;
    QTest::newRow("5") << 5 << QSize(1280, 720) << 31;
    // 9 and -1 lie on either side of the known range 0 to 5, and both must fall back to the same
    // result as 5.
    QTest::newRow("9: any other value") << 9 << QSize(1280, 720) << 31;
    QTest::newRow("-1: any other value") << -1 << QSize(1280, 720) << 31;
}

void tst_EncoderSettings::layoutTable()
{
    QFETCH(int, cameraResolution);
    QFETCH(QSize, size);
    QFETCH(int, level);
    // The combined settings and the two single lookups must agree, so a caller may use either.
    const CaptureSettings settings = CaptureSettings::forLayout(cameraResolution, 1);
    QCOMPARE(settings.size(), size);
    QCOMPARE(settings.h264Level, level);
    QCOMPARE(CaptureSettings::h264LevelFor(cameraResolution), level);
    QCOMPARE(CaptureSettings::sizeFor(cameraResolution), size);
}

// Only the value 1 gives 18 frames per second. The neighbours 0 and 2 and the negative value show
// that this is an exact match and not a threshold.
void tst_EncoderSettings::frameRateByQuality_data()
{
    QTest::addColumn<int>("cameraQuality");
    QTest::addColumn<int>("frameRate");
    QTest::newRow("1: the higher rate") << 1 << 18;
    QTest::newRow("0") << 0 << 2;
    QTest::newRow("2") << 2 << 2;
    QTest::newRow("-1") << -1 << 2;
}

void tst_EncoderSettings::frameRateByQuality()
{
    QFETCH(int, cameraQuality);
    QFETCH(int, frameRate);
    QCOMPARE(CaptureSettings::forLayout(3, cameraQuality).frameRate, frameRate);
}

void tst_EncoderSettings::h264StreamHasTheLevelAndSize_data()
{
    // Columns and rows go into the table of the test now being prepared, so calling another test's
    // data function reuses them here.
    layoutTable_data();
}

void tst_EncoderSettings::h264StreamHasTheLevelAndSize()
{
    QFETCH(int, cameraResolution);
    QFETCH(QSize, size);
    QFETCH(int, level);
    if (!media::VideoEncoder::h264Available())
        QSKIP("this FFmpeg has no libx264");
    // Quality 1 selects 18 frames per second, which the timestamps in the loop below rely on.
    const CaptureSettings capture = CaptureSettings::forLayout(cameraResolution, 1);
    VideoEncoderSettings settings;
    settings.codec = VideoEncoderSettings::Codec::H264;
    settings.width = capture.width;
    settings.height = capture.height;
    settings.frameRate = capture.frameRate;
    settings.quality = CaptureSettings::pictureQuality;
    settings.bandwidth = CaptureSettings::bandwidthLimit;
    settings.h264Level = capture.h264Level;

    media::VideoEncoder encoder;
    QString error;
    QVERIFY2(encoder.open(settings, &error), qPrintable(error));
    QCOMPARE(encoder.flvCodecId(), 7);

    // The configuration is parsed from the tag's data, not from the whole tag body. QVERIFY leaves
    // the test on failure, so the dereferences that follow never touch an empty result.
    const auto header = media::FlvVideoTag::parse(encoder.sequenceHeader());
    QVERIFY(header && header->isAvcSequenceHeader());
    const auto config = media::AvcDecoderConfiguration::parse(header->data);
    QVERIFY(config);
    QCOMPARE(int(config->profile), int(media::AvcDecoderConfiguration::profileBaseline));
    QCOMPARE(int(config->level), level);

    media::VideoDecoder decoder;
    // The decoder needs the parameter sets before the first picture. The result is dropped, so the
    // count below covers just what the loop yields.
    decoder.decode(encoder.sequenceHeader(), 0);
    QList<media::VideoDecoder::Picture> pictures;
    bool sawHeaderBeforeKey = false;
    for (std::uint32_t i = 0; i < 5; ++i) {
        const QVideoFrame frame =
            media::TestPattern::render(std::max(size.width(), 128), size.height(), i, 0);
        // Timestamps are in milliseconds with integer division: 0, 55, 111, 166, 222.
        const auto tags = encoder.encode(frame, i * 1000 / 18);
        for (int t = 0; t < tags.size(); ++t) {
            const auto tag = media::FlvVideoTag::parse(tags[t].body);
            QVERIFY(tag);
            // No B-frames: pictures come out as they go in.
            QCOMPARE(tag->compositionTimeMs, 0);
            // The sequence header must also come within the stream, directly ahead of a key frame
            // in the same batch, so that a viewer joining there can start decoding. The test on t
            // + 1 keeps the lookahead inside the list.
            if (tag->isAvcSequenceHeader() && t + 1 < tags.size() && tags[t + 1].keyFrame)
                sawHeaderBeforeKey = true;
            pictures += decoder.decode(tags[t].body, tags[t].timestampMs);
        }
    }
    QVERIFY(sawHeaderBeforeKey);
    // Five frames in and five pictures out, with no flush at the end: the encoder may not hold
    // frames back, and header tags may not count as pictures.
    QCOMPARE(pictures.size(), 5);
    for (const auto &picture : pictures)
        QCOMPARE(picture.frame.size(), size);
}

void tst_EncoderSettings::sorensonStreamHasTheSize_data()
{
    layoutTable_data();
}

// Takes just the size from the shared table; Sorenson has no level to compare. It also has no
// sequence header, so the first tag alone must be enough to decode.
void tst_EncoderSettings::sorensonStreamHasTheSize()
{
    QFETCH(QSize, size);
    VideoEncoderSettings settings;
    settings.codec = VideoEncoderSettings::Codec::Sorenson;
    settings.width = size.width();
    settings.height = size.height();
    settings.frameRate = 18;
    media::VideoEncoder encoder;
    QString error;
    QVERIFY2(encoder.open(settings, &error), qPrintable(error));
    QCOMPARE(encoder.flvCodecId(), 2);
    QVERIFY(encoder.sequenceHeader().isEmpty());
    media::VideoDecoder decoder;
    // The source is 320x240 in every row, so the encoder has to scale it. In the first row the
    // decoded picture must come out as 160x240.
    const auto tags = encoder.encode(media::TestPattern::render(320, 240, 0, 0), 0);
    QCOMPARE(tags.size(), 1);
    QVERIFY(tags[0].keyFrame);
    // The first byte of an FLV video tag holds the frame type in its high half and the codec in
    // its low half: 1 for a key frame, 2 for Sorenson.
    QCOMPARE(uchar(tags[0].body[0]), uchar(0x12));
    const auto pictures = decoder.decode(tags[0].body, 0);
    QCOMPARE(pictures.size(), 1);
    QCOMPARE(pictures[0].frame.size(), size);
}

void tst_EncoderSettings::qualityGovernsWithoutABandwidthLimit()
{
    VideoEncoderSettings settings;
    settings.codec = VideoEncoderSettings::Codec::H264;
    settings.h264Level = 21;
    settings.quality = 90;
    settings.bandwidth = 0;
    // Quality 90: a high-quality constant rate factor and a fine quantiser.
    QVERIFY(settings.x264Crf() > 18 && settings.x264Crf() < 24);
    QVERIFY(settings.sorensonQuantizer() >= 3 && settings.sorensonQuantizer() <= 6);
    // Only the level's own maximum bounds the rate.
    QCOMPARE(settings.maxBitRate(), 4000000LL);
    QCOMPARE(settings.bufferSize(), 4000000LL);
    settings.quality = 100;
    const double best = settings.x264Crf();
    settings.quality = 0;
    // A lower rate factor means better quality, so quality 0 must give a larger value than quality
    // 100.
    QVERIFY(settings.x264Crf() > best);
    // 31 is the coarsest quantiser H.263 allows.
    QCOMPARE(settings.sorensonQuantizer(), 31);
    settings.codec = VideoEncoderSettings::Codec::Sorenson;
    // Sorenson has no level to supply a maximum, so without a bandwidth limit the result is 0,
    // meaning no cap.
    QCOMPARE(settings.maxBitRate(), 0LL);
}

void tst_EncoderSettings::bandwidthLimitCapsTheRate()
{
    VideoEncoderSettings settings;
    settings.codec = VideoEncoderSettings::Codec::H264;
    settings.h264Level = 31;
    settings.bandwidth = 16384; // bytes per second
    // Bandwidth is in bytes and the rate in bits: 16384 * 8 = 131072, below the maximum of level
    // 3.1, so the bandwidth decides.
    QCOMPARE(settings.maxBitRate(), 16384LL * 8);
    settings.h264Level = 11;
    settings.bandwidth = 1000000;
    // Here 1000000 * 8 = 8000000 bits exceeds what level 1.1 permits, so the level's 192000 wins.
    // The smaller of the two limits applies.
    QCOMPARE(settings.maxBitRate(), 192000LL);
}

void tst_EncoderSettings::keyFramesComeEveryTwoSeconds()
{
    VideoEncoderSettings settings;
    settings.codec = VideoEncoderSettings::Codec::Sorenson;
    settings.width = 160;
    settings.height = 240;
    settings.frameRate = 2;
    // Two seconds at 2 frames per second make 4 frames.
    QCOMPARE(settings.keyFrameInterval(), 4);
    media::VideoEncoder encoder;
    QVERIFY(encoder.open(settings));
    QList<int> keys;
    for (int i = 0; i < 9; ++i) {
        for (const auto &tag : encoder.encode(media::TestPattern::render(160, 240, i, 0), i * 500))
            if (tag.keyFrame)
                keys.append(i);
    }
    // Frames are 500 ms apart, so indexes 0, 4 and 8 stand for 0, 2000 and 4000 ms. The ninth
    // frame is needed to see the interval repeat.
    QCOMPARE(keys, (QList<int>{0, 4, 8}));
}

void tst_EncoderSettings::unusableSettingsAreRefused()
{
    VideoEncoderSettings settings;
    // An odd width is refused; height and frame rate are valid here, so the width alone is the
    // cause.
    settings.width = 161;
    settings.height = 240;
    settings.frameRate = 18;
    media::VideoEncoder encoder;
    QVERIFY(!encoder.open(settings));
    // The width is made valid again so that the second refusal can come only from the zero frame
    // rate.
    settings.width = 160;
    settings.frameRate = 0;
    QVERIFY(!encoder.open(settings));
    // Encoding after a failed open must return an empty list.
    QVERIFY(encoder.encode(media::TestPattern::render(160, 240, 0, 0), 0).isEmpty());
}

using Mode = media::CaptureModeChooser::Mode;
// Qt's meta-type system must know the list type before it can serve as a test column.
Q_DECLARE_METATYPE(QList<Mode>)

void tst_EncoderSettings::nearestCaptureMode_data()
{
    QTest::addColumn<QList<Mode>>("modes");
    QTest::addColumn<QSize>("wanted");
    QTest::addColumn<int>("frameRate");
    // The expected value is an index into the row's mode list, or -1 when there is nothing to
    // choose from.
    QTest::addColumn<int>("chosen");
    const QList<Mode> webcam{{640, 480, 5, 30},
                             {320, 240, 5, 30},
                             {1280, 720, 5, 10},
                             {160, 120, 5, 30},
                             {1920, 1080, 5, 5}};
    QTest::newRow("exact size") << webcam << QSize(320, 240) << 18 << 1;
    // 640x480 and 320x240 are equally far from 480x360, 160 in width and 120 in height, and the
    // larger one must win.
    QTest::newRow("between sizes: the larger, scaled down") << webcam << QSize(480, 360) << 18 << 0;
    QTest::newRow("720p at 2 fps") << webcam << QSize(1280, 720) << 2 << 2;
    // The 1280x720 mode reaches just 10 frames per second, yet it is preferred to smaller modes
    // that can deliver 18.
    QTest::newRow("720p at 18 fps: the rate matters less than the size")
        << webcam << QSize(1280, 720) << 18 << 2;
    // 160x120 matches the width but has half the height, so 320x240, which covers both sides, is
    // expected.
    QTest::newRow("taller than wide: nearest in both sides")
        << webcam << QSize(160, 240) << 18 << 1;
    // With equal sizes the rate decides: 18 lies outside 5 to 15 but inside 15 to 30.
    QTest::newRow("same size, the one with the rate")
        << QList<Mode>{{640, 480, 5, 15}, {640, 480, 15, 30}} << QSize(640, 480) << 18 << 1;
    QTest::newRow("none offered") << QList<Mode>{} << QSize(640, 480) << 18 << -1;
}

void tst_EncoderSettings::nearestCaptureMode()
{
    QFETCH(QList<Mode>, modes);
    QFETCH(QSize, wanted);
    QFETCH(int, frameRate);
    QFETCH(int, chosen);
    QCOMPARE(media::CaptureModeChooser::nearest(modes, wanted.width(), wanted.height(), frameRate),
             chosen);
}

// Runs the tests with a core application, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(tst_EncoderSettings)
#include "tst_EncoderSettings.moc"
