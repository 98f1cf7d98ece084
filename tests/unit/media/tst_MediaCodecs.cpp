// Encoding and decoding through FLV tag bodies: Nellymoser sound keeps its tone and its
// timeline, AAC and Speex (made here by FFmpeg's own encoders) decode, a stream that changes
// its picture size midway follows, and garbage never crashes a decoder.

#include "media/AudioDecoder.h"
#include "media/AudioEncoder.h"
#include "media/FfmpegPointers.h"
#include "media/FlvAudioTag.h"
#include "media/FlvVideoTag.h"
#include "media/TestPattern.h"
#include "media/VideoDecoder.h"
#include "media/VideoEncoder.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <QRandomGenerator>
#include <QtTest>

#include <cmath>
#include <numbers>

namespace {

// Generates sine tones and test pictures, sends them through encoders into FLV tag bodies and back
// through the decoders, and measures what comes out. Lossy codecs rule out comparing samples, so
// sound is judged by its loudness and by a frequency counted from zero crossings. Formats that the
// media encoder is not used for here are produced with FFmpeg directly and wrapped as tags. A
// decoder lives through a whole stream, because configuration, key frames and skip counts carry
// over from tag to tag. Longer tones are made in blocks, each given the offset of its first sample
// to keep the wave continuous.
QByteArray tone(int sampleRate, int samples, double hz, int offset = 0)
{
    QByteArray pcm(samples * 2, Qt::Uninitialized);
    auto *out = reinterpret_cast<qint16 *>(pcm.data());
    for (int i = 0; i < samples; ++i)
        out[i] = qint16(10000 * std::sin(2 * std::numbers::pi * hz * (i + offset) / sampleRate));
    return pcm;
}

// The dominant frequency of interleaved 16-bit audio, from its rising zero crossings.
double frequencyOf(const QByteArray &pcm, int sampleRate, int channels)
{
    const auto *samples = reinterpret_cast<const qint16 *>(pcm.constData());
    const qsizetype frames = pcm.size() / 2 / channels;
    int crossings = 0;
    // Starts at 1 because each frame is compared with the one before it. Only the first channel is
    // looked at.
    for (qsizetype i = 1; i < frames; ++i) {
        if (samples[(i - 1) * channels] < 0 && samples[i * channels] >= 0)
            ++crossings;
    }
    // Crossings per frame times frames per second: 440 crossings in 48000 frames at 48 kHz give
    // 440 Hz. Empty input gives 0 instead of a division by zero.
    return frames > 0 ? crossings * double(sampleRate) / double(frames) : 0;
}

// Loudness as the root of the mean square. A sine with a peak of 10000 gives about 7071 and
// silence gives 0, so the limits in the tests tell sound from near silence.
double rms(const QByteArray &pcm)
{
    const auto *samples = reinterpret_cast<const qint16 *>(pcm.constData());
    const qsizetype count = pcm.size() / 2;
    double sum = 0;
    for (qsizetype i = 0; i < count; ++i)
        sum += double(samples[i]) * samples[i];
    return count ? std::sqrt(sum / double(count)) : 0;
}

// Sound made by one of FFmpeg's encoders, as FLV tag bodies of that format.
QList<QByteArray> encodeWithFfmpeg(const char *encoderName, int sampleRate,
                                   media::FlvAudioTag::Format format, QString *why)
{
    const AVCodec *codec = avcodec_find_encoder_by_name(encoderName);
    if (!codec) {
        *why = QStringLiteral("no encoder ") + QLatin1String(encoderName);
        // An empty list together with the reason lets the caller skip the test where this FFmpeg
        // lacks the encoder.
        return {};
    }
    media::CodecContextPtr context(avcodec_alloc_context3(codec));
    context->sample_rate = sampleRate;
    av_channel_layout_default(&context->ch_layout, 1);
    // The encoder's first supported sample format is used, which is why the loop below has to
    // write either floats or 16-bit integers.
    context->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    context->bit_rate = 32000;
    context->time_base = AVRational{1, sampleRate};
    // Makes the encoder put its AAC configuration into extradata, where the sequence header tag
    // below takes it from. It must be set before the encoder is opened.
    if (format == media::FlvAudioTag::Format::Aac)
        context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(context.get(), codec, nullptr) < 0) {
        *why = QStringLiteral("cannot open ") + QLatin1String(encoderName);
        return {};
    }
    QList<QByteArray> tags;
    media::FlvAudioTag tag;
    tag.format = format;
    tag.rate = format == media::FlvAudioTag::Format::Aac ? media::FlvAudioTag::Rate::Khz44
                                                         : media::FlvAudioTag::Rate::Khz5;
    tag.stereo = format == media::FlvAudioTag::Format::Aac;
    if (format == media::FlvAudioTag::Format::Aac) {
        tag.aacPacketType = media::FlvAudioTag::AacPacketType::SequenceHeader;
        tag.data =
            QByteArray(reinterpret_cast<const char *>(context->extradata), context->extradata_size);
        // The configuration goes first, since raw AAC packets cannot be decoded without it.
        tags.append(tag.serialize());
        tag.aacPacketType = media::FlvAudioTag::AacPacketType::Raw;
    }
    media::FramePtr frame(av_frame_alloc());
    media::PacketPtr packet(av_packet_alloc());
    // A frame size of 0 means the encoder takes any length; 320 samples are then 20 ms at 16 kHz.
    const int frameSize = context->frame_size > 0 ? context->frame_size : 320;
    for (int n = 0; n < 50; ++n) {
        frame->nb_samples = frameSize;
        frame->format = context->sample_fmt;
        // Sample count, format and channel layout must all be set before av_frame_get_buffer(),
        // which works out the buffer size from them.
        av_channel_layout_copy(&frame->ch_layout, &context->ch_layout);
        frame->sample_rate = sampleRate;
        av_frame_get_buffer(frame.get(), 0);
        const QByteArray pcm = tone(sampleRate, frameSize, 500, n * frameSize);
        const auto *in = reinterpret_cast<const qint16 *>(pcm.constData());
        for (int i = 0; i < frameSize; ++i) {
            // Float samples run from -1 to 1, so 10000 becomes about 0.305. With one channel,
            // planar and packed layouts are the same, and data[0] holds everything.
            if (context->sample_fmt == AV_SAMPLE_FMT_FLTP ||
                context->sample_fmt == AV_SAMPLE_FMT_FLT)
                reinterpret_cast<float *>(frame->data[0])[i] = in[i] / 32768.0f;
            else
                reinterpret_cast<qint16 *>(frame->data[0])[i] = in[i];
        }
        // The time base is one sample, so the timestamp is simply the number of samples sent
        // before.
        frame->pts = qint64(n) * frameSize;
        avcodec_send_frame(context.get(), frame.get());
        // Drops this frame's buffer and resets its fields, which is why each round fills them in
        // again.
        av_frame_unref(frame.get());
        // An encoder may hold samples back, so one frame can yield no packet, one or several.
        while (avcodec_receive_packet(context.get(), packet.get()) == 0) {
            tag.data = QByteArray(reinterpret_cast<const char *>(packet->data), packet->size);
            tags.append(tag.serialize());
            av_packet_unref(packet.get());
        }
    }
    return tags;
}

} // namespace

class tst_MediaCodecs : public QObject
{
    Q_OBJECT
private slots:
    void nellymoserKeepsTheTone_data();
    void nellymoserKeepsTheTone();
    void nellymoserTimestampsFollowTheSamples();
    void otherSoundFormatsDecode_data();
    void otherSoundFormatsDecode();
    void pictureSizeChangeIsFollowed();
    void interFramesBeforeAKeyFrameAreSkipped();
    void garbageNeverCrashesTheDecoders();
};

void tst_MediaCodecs::nellymoserKeepsTheTone_data()
{
    QTest::addColumn<int>("encoderRate");
    QTest::addColumn<int>("inputRate");
    QTest::newRow("16 kHz from 16 kHz") << 16000 << 16000;
    // Rows with differing rates make the encoder resample, both downwards and, in the last row,
    // upwards.
    QTest::newRow("16 kHz from 48 kHz") << 16000 << 48000;
    QTest::newRow("8 kHz from 44.1 kHz") << 8000 << 44100;
    QTest::newRow("22 kHz from 16 kHz") << 22050 << 16000;
}

void tst_MediaCodecs::nellymoserKeepsTheTone()
{
    QFETCH(int, encoderRate);
    QFETCH(int, inputRate);
    media::AudioEncoder encoder;
    QString error;
    QVERIFY2(encoder.open(encoderRate, &error), qPrintable(error));
    media::AudioDecoder decoder;
    decoder.setOutputFormat(48000, 2);
    QByteArray decoded;
    int tags = 0;
    for (int block = 0; block < 50; ++block) {
        // 20 ms of input: 960 samples at 48 kHz, 882 at 44.1 kHz. That matches the block * 20
        // given as the timestamp.
        const int samples = inputRate / 50;
        // Blocks and codec frames differ in length, so a call may return any number of tags; the
        // loop must not expect one per block.
        for (const auto &tag : encoder.encode(tone(inputRate, samples, 440, block * samples),
                                              inputRate, block * 20)) {
            const auto parsed = media::FlvAudioTag::parse(tag.body);
            QVERIFY(parsed);
            QCOMPARE(int(parsed->format), encoder.flvSoundFormat());
            QCOMPARE(parsed->sampleRate(), encoderRate == 22050 ? 22050 : encoderRate);
            decoded += decoder.decode(tag.body);
            ++tags;
        }
    }
    QVERIFY(tags > 0);
    // A second of sound, brought to 48 kHz stereo, still at 440 Hz.
    QVERIFY(decoded.size() > 48000 * 4 * 8 / 10);
    QVERIFY(rms(decoded) > 2000);
    // Skips the first 19200 bytes, a tenth of a second in which the codec settles. The number is a
    // multiple of 4, so the rest still starts on a left sample.
    const double hz = frequencyOf(decoded.mid(48000 * 4 / 10), 48000, 2);
    QVERIFY2(std::abs(hz - 440) < 15, qPrintable(QString::number(hz)));
    QCOMPARE(decoder.skippedTags(), quint64(0));
}

void tst_MediaCodecs::nellymoserTimestampsFollowTheSamples()
{
    media::AudioEncoder encoder;
    QVERIFY(encoder.open(16000));
    QList<quint32> stamps;
    // 100 ms blocks from 1000 ms on, then a gap of the device of half a second.
    for (int block = 0; block < 5; ++block) {
        // 440 Hz makes exactly 44 cycles in 100 ms, so these blocks join smoothly without an
        // offset.
        for (const auto &tag : encoder.encode(tone(16000, 1600, 440), 16000, 1000 + block * 100))
            stamps.append(tag.timestampMs);
    }
    QVERIFY(!stamps.isEmpty());
    QCOMPARE(stamps.first(), 1000u);
    // The step must stay at 16 ms across block borders too, although 1600 samples are not a
    // multiple of 256.
    for (int i = 1; i < stamps.size(); ++i)
        QCOMPARE(stamps[i] - stamps[i - 1], 16u); // 256 samples at 16 kHz
    const quint32 beforeGap = stamps.last();
    stamps.clear();
    for (const auto &tag : encoder.encode(tone(16000, 1600, 440), 16000, 2000))
        stamps.append(tag.timestampMs);
    QVERIFY(!stamps.isEmpty());
    // The audio so far ends at 1500 ms. Stamps that only counted samples would carry on from
    // there, so the first one after the gap shows that the encoder took up the new input time.
    QVERIFY(stamps.first() >= 2000 && stamps.first() > beforeGap + 400);
}

void tst_MediaCodecs::otherSoundFormatsDecode_data()
{
    QTest::addColumn<QString>("encoder");
    QTest::addColumn<int>("sampleRate");
    QTest::addColumn<int>("format");
    QTest::newRow("AAC") << "aac" << 44100 << int(media::FlvAudioTag::Format::Aac);
    QTest::newRow("Speex") << "libspeex" << 16000 << int(media::FlvAudioTag::Format::Speex);
}

void tst_MediaCodecs::otherSoundFormatsDecode()
{
    QFETCH(QString, encoder);
    QFETCH(int, sampleRate);
    QFETCH(int, format);
    QString why;
    const QList<QByteArray> tags = encodeWithFfmpeg(encoder.toLatin1().constData(), sampleRate,
                                                    media::FlvAudioTag::Format(format), &why);
    // Only the first call that fails inside the helper leaves the list empty, and its reason
    // becomes the skip message.
    if (tags.isEmpty())
        QSKIP(qPrintable(why));
    media::AudioDecoder decoder;
    decoder.setOutputFormat(48000, 1);
    QByteArray decoded;
    for (const QByteArray &tag : tags)
        decoded += decoder.decode(tag);
    QVERIFY(decoder.decodedPackets() > 10);
    // 24000 bytes are a quarter of a second of 48 kHz mono.
    QVERIFY(decoded.size() > 48000 / 2);
    QVERIFY(rms(decoded) > 1000);
    // Leaves out roughly the first quarter. Dividing before multiplying by 2 keeps the offset
    // even: 100 bytes give 24, where 100 / 4 would be 25 and split a sample.
    const double hz = frequencyOf(decoded.mid(decoded.size() / 8 * 2), 48000, 1);
    QVERIFY2(std::abs(hz - 500) < 25, qPrintable(QString::number(hz)));
}

void tst_MediaCodecs::pictureSizeChangeIsFollowed()
{
    if (!media::VideoEncoder::h264Available())
        QSKIP("this FFmpeg has no libx264");
    // One decoder serves all three streams, while each stream gets a fresh encoder.
    media::VideoDecoder decoder;
    QList<QSize> sizes;
    std::uint32_t timestamp = 0;
    // The size changes once and then repeats, so a new stream of unchanged size is covered as
    // well.
    for (const QSize size : {QSize(320, 240), QSize(480, 360), QSize(480, 360)}) {
        media::VideoEncoderSettings settings;
        settings.codec = media::VideoEncoderSettings::Codec::H264;
        settings.width = size.width();
        settings.height = size.height();
        settings.frameRate = 18;
        // 480x360 covers 30 x 23 = 690 macroblocks, more than the 396 that level 2.0 allows, so it
        // needs level 2.1.
        settings.h264Level = size.width() == 320 ? 20 : 21;
        media::VideoEncoder encoder;
        QVERIFY(encoder.open(settings));
        // The timestamp is not reset between streams; 55 ms is close to one frame at 18 frames per
        // second.
        for (int i = 0; i < 3; ++i, timestamp += 55) {
            // The decoder sees nothing but these tags, so a changed configuration has to reach it
            // through them.
            for (const auto &tag : encoder.encode(
                     media::TestPattern::render(size.width(), size.height(), i, 0), timestamp))
                for (const auto &picture : decoder.decode(tag.body, tag.timestampMs))
                    sizes.append(picture.frame.size());
        }
    }
    // Three streams of three pictures. Nothing is flushed, so each picture has to come out without
    // waiting for later ones.
    QCOMPARE(sizes.size(), 9);
    QCOMPARE(sizes.first(), QSize(320, 240));
    QCOMPARE(sizes.last(), QSize(480, 360));
}

void tst_MediaCodecs::interFramesBeforeAKeyFrameAreSkipped()
{
    media::VideoEncoderSettings settings;
    settings.codec = media::VideoEncoderSettings::Codec::Sorenson;
    settings.width = 160;
    settings.height = 240;
    settings.frameRate = 18;
    media::VideoEncoder encoder;
    QVERIFY(encoder.open(settings));
    QList<media::VideoEncoder::Tag> tags;
    for (int i = 0; i < 4; ++i)
        tags += encoder.encode(media::TestPattern::render(160, 240, i, 0), i * 55);
    // The rest of the test relies on this: the first tag is the only one a decoder could start
    // from.
    QVERIFY(tags[0].keyFrame && !tags[1].keyFrame);
    // A player that joins after the key frame waits for the next one.
    media::VideoDecoder late;
    int shown = 0;
    for (int i = 1; i < tags.size(); ++i)
        shown += int(late.decode(tags[i].body, tags[i].timestampMs).size());
    QCOMPARE(shown, 0);
    // Tags 1 to 3 must be counted as skipped, so that the missing pictures can be noticed.
    QCOMPARE(late.skippedTags(), quint64(3));
}

void tst_MediaCodecs::garbageNeverCrashesTheDecoders()
{
    // A fixed seed, so that a crash can be reproduced.
    QRandomGenerator random(424242);
    media::VideoDecoder video;
    media::AudioDecoder audio;
    // Real headers first, so that the garbage reaches the codecs themselves.
    if (media::VideoEncoder::h264Available()) {
        media::VideoEncoderSettings settings;
        settings.codec = media::VideoEncoderSettings::Codec::H264;
        settings.width = 160;
        settings.height = 240;
        settings.frameRate = 18;
        settings.h264Level = 11;
        media::VideoEncoder encoder;
        QVERIFY(encoder.open(settings));
        // Gives the decoder a valid configuration, without which random AVC data would be turned
        // away before reaching the codec.
        video.decode(encoder.sequenceHeader(), 0);
    }
    // In order: AVC key frame, AVC inter frame, Sorenson key frame, AVC sequence header and
    // Sorenson inter frame. The fourth one puts junk in place of the configuration while the
    // decoder is running.
    const QByteArray prefixes[] = {QByteArray::fromHex("1701000000"),
                                   QByteArray::fromHex("2701000000"), QByteArray::fromHex("12"),
                                   QByteArray::fromHex("1700000000"), QByteArray::fromHex("22")};
    // 42, 52 and 6e are Nellymoser at 16, 8 and 44 kHz, b2 is Speex, and af00 and af01 are AAC
    // configuration and raw data.
    const QByteArray audioPrefixes[] = {QByteArray::fromHex("42"),   QByteArray::fromHex("52"),
                                        QByteArray::fromHex("b2"),   QByteArray::fromHex("af00"),
                                        QByteArray::fromHex("af01"), QByteArray::fromHex("6e")};
    for (int i = 0; i < 3000; ++i) {
        QByteArray junk(int(random.bounded(2000)), Qt::Uninitialized);
        for (char &c : junk)
            c = char(random.bounded(256));
        const QByteArray &prefix = prefixes[random.bounded(int(std::size(prefixes)))];
        // The same two decoders take all 3000 bodies, so damage left behind by one tag can show up
        // in a later one.
        video.decode(prefix + junk, std::uint32_t(i * 40));
        const QByteArray &audioPrefix =
            audioPrefixes[random.bounded(int(std::size(audioPrefixes)))];
        // Uses at most 299 bytes of the junk, and a length of 0 leaves the bare header.
        audio.decode(audioPrefix + junk.left(int(random.bounded(300))));
    }
    // Surviving is not enough: refused tags must also show in the counters.
    QVERIFY(video.skippedTags() > 0);
    QVERIFY(audio.skippedTags() > 0);
}

// The decoders and encoders need no window system, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(tst_MediaCodecs)
#include "tst_MediaCodecs.moc"
