// The synthetic camera's stamp strip: it reads back exactly from the drawn picture, survives
// both video codecs at the smallest size of the layout table, and a damaged strip reads as none.

#include "media/SyntheticCamera.h"
#include "media/TestPattern.h"
#include "media/VideoDecoder.h"
#include "media/VideoEncoder.h"

#include <QSignalSpy>
#include <QtTest>

using media::TestPattern;

// Draws numbered test pictures, reads their stamps back and compares, first straight from the
// drawing and then after encoding and decoding. Damaged, empty and undersized input must give no
// result instead of a wrong one. The last test listens to a running synthetic camera and uses the
// same stamps to check its pace and that no number is skipped.
class tst_TestPattern : public QObject
{
    Q_OBJECT
private slots:
    void stampReadsBack_data();
    void stampReadsBack();
    void stampSurvivesTheCodecs_data();
    void stampSurvivesTheCodecs();
    void damagedStripReadsAsNone();
    void patternMoves();
    void syntheticCameraPacesItsFrames();
};

void tst_TestPattern::stampReadsBack_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<quint32>("frameNumber");
    QTest::addColumn<qint64>("captureUs");
    QTest::newRow("smallest, zero") << QSize(160, 240) << 0u << qint64(0);
    QTest::newRow("240x180") << QSize(240, 180) << 77u << qint64(123456789);
    // All 32 bits of the frame number and 48 bits of the capture time are set, so a field cut
    // short by even one bit shows up.
    QTest::newRow("largest numbers") << QSize(1280, 720) << 0xffffffffu << qint64(0xffffffffffffLL);
    QTest::newRow("odd block width") << QSize(330, 100) << 5u << qint64(987654321012LL);
}

void tst_TestPattern::stampReadsBack()
{
    QFETCH(QSize, size);
    QFETCH(quint32, frameNumber);
    QFETCH(qint64, captureUs);
    const QVideoFrame frame =
        TestPattern::render(size.width(), size.height(), frameNumber, captureUs);
    QVERIFY(frame.isValid());
    QCOMPARE(frame.size(), size);
    const auto stamp = TestPattern::read(frame);
    QVERIFY(stamp);
    QCOMPARE(stamp->frameNumber, frameNumber);
    QCOMPARE(stamp->captureUs, captureUs);
}

void tst_TestPattern::stampSurvivesTheCodecs_data()
{
    QTest::addColumn<bool>("h264");
    QTest::newRow("H.264") << true;
    QTest::newRow("Sorenson") << false;
}

void tst_TestPattern::stampSurvivesTheCodecs()
{
    QFETCH(bool, h264);
    // Skips only the H.264 row when that encoder is not built in; the Sorenson row still runs.
    if (h264 && !media::VideoEncoder::h264Available())
        QSKIP("this FFmpeg has no libx264");
    media::VideoEncoderSettings settings;
    settings.codec = h264 ? media::VideoEncoderSettings::Codec::H264
                          : media::VideoEncoderSettings::Codec::Sorenson;
    settings.width = 160;
    settings.height = 240;
    settings.frameRate = 18;
    settings.quality = 90;
    settings.h264Level = h264 ? 11 : 0;
    media::VideoEncoder encoder;
    QVERIFY(encoder.open(settings));
    // Never told which codec is in use: it has to find that out from the tags.
    media::VideoDecoder decoder;
    QList<quint32> seen;
    for (quint32 i = 0; i < 40; ++i) {
        const QVideoFrame frame = TestPattern::render(160, 240, 1000 + i, 5000000 + i * 55555);
        for (const auto &tag : encoder.encode(frame, i * 55)) {
            for (const auto &picture : decoder.decode(tag.body, tag.timestampMs)) {
                const auto stamp = TestPattern::read(picture.frame);
                QVERIFY2(stamp, "strip unreadable after coding");
                // The capture time is worked out again from the frame number that was read, so
                // both fields must belong to the same picture. Number 1003 has to carry 5000000 +
                // 3 * 55555 = 5166665.
                QCOMPARE(stamp->captureUs, 5000000 + qint64(stamp->frameNumber - 1000) * 55555);
                seen.append(stamp->frameNumber);
            }
        }
    }
    // No flush follows the loop, so neither the encoder nor the decoder may hold a picture back.
    QCOMPARE(seen.size(), 40);
    for (int i = 0; i < seen.size(); ++i)
        QCOMPARE(seen[i], quint32(1000 + i));
}

void tst_TestPattern::damagedStripReadsAsNone()
{
    QVideoFrame frame = TestPattern::render(320, 240, 42, 4242);
    QVERIFY(frame.map(QVideoFrame::ReadWrite));
    // Flip one block of the frame-number field.
    const int blockWidth = 320 / TestPattern::stripColumns;
    const int column = 12;
    for (int row = 0; row < TestPattern::stripBlockHeight; ++row) {
        // Start of the block in this row. Rows are bytesPerLine apart, which can be more than the
        // picture width.
        uchar *line = frame.bits(0) + row * frame.bytesPerLine(0) + column * blockWidth;
        // Sampled in the middle of the block, then the whole row of the block is set to the
        // opposite end of the luma range, so the bit reads clearly as its inverse and not as a
        // doubtful grey.
        const uchar flipped = line[blockWidth / 2] > 128 ? 16 : 235;
        memset(line, flipped, size_t(blockWidth));
    }
    // Ends the write access before read() needs the pixels.
    frame.unmap();
    QVERIFY(!TestPattern::read(frame));
    QVERIFY(!TestPattern::read(QVideoFrame()));
    QVERIFY(!TestPattern::readLuma(nullptr, 0, 0, 0));
    // A height of 100 is accepted in the 330x100 row above, so here the width is what rules the
    // size out.
    QVERIFY(!TestPattern::render(100, 100, 0, 0).isValid());
}

void tst_TestPattern::patternMoves()
{
    // Copies picture rows 100 to 199, well away from the strip, whose frame number would make any
    // two pictures differ. The copy is made before the unmap, after which the pixels may not be
    // touched.
    auto lumaBelowStrip = [](quint32 n) {
        QVideoFrame frame = TestPattern::render(320, 240, n, 0);
        frame.map(QVideoFrame::ReadOnly);
        const int offset = 100 * frame.bytesPerLine(0);
        QByteArray rows(reinterpret_cast<const char *>(frame.bits(0)) + offset,
                        100 * frame.bytesPerLine(0));
        frame.unmap();
        return rows;
    };
    QVERIFY(lumaBelowStrip(1) != lumaBelowStrip(2));
}

void tst_TestPattern::syntheticCameraPacesItsFrames()
{
    media::SyntheticCamera camera;
    camera.setMode(240, 180, 18);
    QList<quint32> numbers;
    QList<QSize> sizes;
    // Lives in the test's thread. With the queued connection, frames are handled there while the
    // event loop runs, so the lists need no lock even if the camera emits from another thread.
    QObject receiver;
    connect(
        &camera, &media::Camera::frameCaptured, &receiver,
        [&](const QVideoFrame &frame, qint64) {
            sizes.append(frame.size());
            if (const auto stamp = TestPattern::read(frame))
                numbers.append(stamp->frameNumber);
        },
        Qt::QueuedConnection);
    QElapsedTimer clock;
    clock.start();
    camera.acquire();
    QTRY_VERIFY_WITH_TIMEOUT(numbers.size() >= 18, 20000);
    camera.release();
    const qint64 elapsed = clock.elapsed();
    // Lets frames that were queued before the release arrive; only those coming in the 300 ms
    // afterwards count as a camera that did not stop.
    QTest::qWait(200);
    const int afterStop = int(numbers.size());
    QTest::qWait(300);
    QCOMPARE(numbers.size(), afterStop);
    // Eighteen a second: not many more than the clock allows.
    QVERIFY2(numbers.size() <= 18 * (elapsed + 400) / 1000 + 2,
             qPrintable(QString::number(numbers.size())));
    for (int i = 1; i < numbers.size(); ++i)
        QCOMPARE(numbers[i], numbers[i - 1] + 1);
    QCOMPARE(sizes.first(), QSize(240, 180));
}

// Frames are handled in memory here, so no GUI application is started.
QTEST_GUILESS_MAIN(tst_TestPattern)
#include "tst_TestPattern.moc"
