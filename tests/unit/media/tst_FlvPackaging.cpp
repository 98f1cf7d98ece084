// FLV tag bodies, AVC configuration records and NAL unit framing: exact bytes, round trips, and
// hostile input that must be refused rather than read past its end.

#include "media/AvcDecoderConfiguration.h"
#include "media/FlvAudioTag.h"
#include "media/FlvVideoTag.h"
#include "media/NalUnits.h"
#include "media/StreamMetaData.h"

#include "rtmp/amf/Reader.h"

#include <QRandomGenerator>
#include <QtTest>

using media::AvcDecoderConfiguration;
using media::FlvAudioTag;
using media::FlvVideoTag;
using media::NalUnits;

// Builds FLV tag bodies, AVC configuration records and NAL unit lists through the media classes
// and checks them against bytes written out by hand. Most tests go both ways: a value is
// serialized and compared as hex, then the bytes are parsed back and must give an equal value. The
// refusal tests feed short or contradictory input and expect an empty result from the parser. The
// tests share no state, so they can run in any order. The two metatype declarations let the tag
// types serve as columns of the data tables.
Q_DECLARE_METATYPE(FlvVideoTag)
Q_DECLARE_METATYPE(FlvAudioTag)

class tst_FlvPackaging : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls a slot ending in _data first, then runs the slot of the same name once for
    // each row it added.
    void videoTagBytes_data();
    void videoTagBytes();
    void audioTagBytes_data();
    void audioTagBytes();
    void compositionTimeIsSigned24Bits();
    void truncatedHeadersAreRefused_data();
    void truncatedHeadersAreRefused();
    void avcConfigurationRoundTrip();
    void avcConfigurationFromEncoderOutput();
    void hostileConfigurationsAreRefused_data();
    void hostileConfigurationsAreRefused();
    void annexBSplitting_data();
    void annexBSplitting();
    void lengthPrefixedRoundTrip();
    void lyingLengthsAreRefused_data();
    void lyingLengthsAreRefused();
    void randomBodiesNeverCrash();
    void metaDataCarriesTheSize();
};

void tst_FlvPackaging::videoTagBytes_data()
{
    QTest::addColumn<FlvVideoTag>("tag");
    QTest::addColumn<QByteArray>("bytes");

    // The first byte holds the frame type in its high half and the codec in its low half, so 17 is
    // key frame 1 with codec 7. For AVC a packet type byte and three bytes of composition time
    // follow before the data.
    QTest::newRow("AVC sequence header")
        << FlvVideoTag::avcSequenceHeader(QByteArray::fromHex("0142c015"))
        << QByteArray::fromHex("17000000000142c015");
    // The composition time is written big-endian: 40 is 0x28, hence 000028 after the packet type
    // 01.
    QTest::newRow("AVC key frame, composition 40 ms")
        << FlvVideoTag::avcNalUnits(QByteArray::fromHex("0000000165"), true, 40)
        << QByteArray::fromHex("17010000280000000165");
    QTest::newRow("AVC inter frame")
        << FlvVideoTag::avcNalUnits(QByteArray::fromHex("0000000141"), false, 0)
        << QByteArray::fromHex("27010000000000000141");
    // Sorenson has neither packet type nor composition time, so the picture data starts right
    // after the single header byte.
    QTest::newRow("Sorenson key frame")
        << FlvVideoTag::sorensonFrame(QByteArray::fromHex("000084"), true)
        << QByteArray::fromHex("12000084");
    QTest::newRow("Sorenson inter frame")
        << FlvVideoTag::sorensonFrame(QByteArray::fromHex("000086"), false)
        << QByteArray::fromHex("22000086");
    // No factory call is used for this tag, so the fields are set by hand. Its data stays empty
    // and the body is just the five header bytes.
    FlvVideoTag end;
    end.codec = FlvVideoTag::Codec::Avc;
    end.frameType = FlvVideoTag::FrameType::Key;
    end.avcPacketType = FlvVideoTag::AvcPacketType::EndOfSequence;
    QTest::newRow("AVC end of sequence") << end << QByteArray::fromHex("1702000000");
}

void tst_FlvPackaging::videoTagBytes()
{
    QFETCH(FlvVideoTag, tag);
    QFETCH(QByteArray, bytes);
    // Comparing as hex makes a mismatch readable in the test log.
    QCOMPARE(tag.serialize().toHex(), bytes.toHex());
    const auto parsed = FlvVideoTag::parse(bytes);
    QVERIFY(parsed);
    QCOMPARE(*parsed, tag);
}

void tst_FlvPackaging::audioTagBytes_data()
{
    QTest::addColumn<FlvAudioTag>("tag");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("sampleRate");

    // The first byte packs format, rate, sample size and channels into 4, 2, 1 and 1 bits. 0x42 is
    // 0100 00 1 0: format 4, rate code 0, 16-bit, mono. The 16 kHz comes from the format, since
    // the rate code cannot express it.
    QTest::newRow("Nellymoser 16 kHz")
        << FlvAudioTag::nellymoser(QByteArray::fromHex("aabb"), 16000)
        << QByteArray::fromHex("42aabb") << 16000;
    QTest::newRow("Nellymoser 8 kHz") << FlvAudioTag::nellymoser(QByteArray::fromHex("aabb"), 8000)
                                      << QByteArray::fromHex("52aabb") << 8000;
    // 22 and 44 kHz share the general format 6 and differ only in the rate code: 6a is 0110 10 1 0
    // and 6e is 0110 11 1 0.
    QTest::newRow("Nellymoser 22 kHz")
        << FlvAudioTag::nellymoser(QByteArray::fromHex("aabb"), 22050)
        << QByteArray::fromHex("6aaabb") << 22050;
    QTest::newRow("Nellymoser 44 kHz") << FlvAudioTag::nellymoser(QByteArray::fromHex("cc"), 44100)
                                       << QByteArray::fromHex("6ecc") << 44100;

    FlvAudioTag aacConfig;
    aacConfig.format = FlvAudioTag::Format::Aac;
    aacConfig.rate = FlvAudioTag::Rate::Khz44;
    aacConfig.stereo = true;
    aacConfig.aacPacketType = FlvAudioTag::AacPacketType::SequenceHeader;
    aacConfig.data = QByteArray::fromHex("1210");
    // The expected rate is 0 because the AAC header bits are fixed and do not tell the real rate;
    // a decoder takes it from the configuration data.
    QTest::newRow("AAC configuration") << aacConfig << QByteArray::fromHex("af001210") << 0;

    FlvAudioTag aacRaw = aacConfig;
    aacRaw.aacPacketType = FlvAudioTag::AacPacketType::Raw;
    aacRaw.data = QByteArray::fromHex("21");
    QTest::newRow("AAC raw") << aacRaw << QByteArray::fromHex("af0121") << 0;

    FlvAudioTag speex;
    speex.format = FlvAudioTag::Format::Speex;
    speex.rate = FlvAudioTag::Rate::Khz5;
    speex.data = QByteArray::fromHex("1e");
    // The rate code says 5 kHz, yet sampleRate() must answer 16000, because Speex in FLV is 16 kHz
    // whatever those bits say.
    QTest::newRow("Speex") << speex << QByteArray::fromHex("b21e") << 16000;
}

void tst_FlvPackaging::audioTagBytes()
{
    QFETCH(FlvAudioTag, tag);
    QFETCH(QByteArray, bytes);
    QFETCH(int, sampleRate);
    QCOMPARE(tag.serialize().toHex(), bytes.toHex());
    const auto parsed = FlvAudioTag::parse(bytes);
    QVERIFY(parsed);
    QCOMPARE(*parsed, tag);
    QCOMPARE(parsed->sampleRate(), sampleRate);
}

void tst_FlvPackaging::compositionTimeIsSigned24Bits()
{
    // Both ends of the signed range, -8388608 and 8388607, must survive. -40 travels as ffffd8 and
    // comes back negative only if the parser extends the sign from bit 23.
    for (const int cts : {-1, -(1 << 23), (1 << 23) - 1, 0, 66, -40}) {
        const QByteArray body = FlvVideoTag::avcNalUnits("x", false, cts).serialize();
        QCOMPARE(FlvVideoTag::parse(body)->compositionTimeMs, cts);
    }
    // Out of range values are clamped, never wrapped into the other sign.
    QCOMPARE(FlvVideoTag::parse(FlvVideoTag::avcNalUnits("x", false, 1 << 24).serialize())
                 ->compositionTimeMs,
             FlvVideoTag::maxCompositionTime);
    // The low 24 bits of -(1 << 25) are all zero, so plain truncation would give 0 here instead of
    // the minimum.
    QCOMPARE(FlvVideoTag::parse(FlvVideoTag::avcNalUnits("x", false, -(1 << 25)).serialize())
                 ->compositionTimeMs,
             FlvVideoTag::minCompositionTime);
}

void tst_FlvPackaging::truncatedHeadersAreRefused_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("video");
    QTest::newRow("empty video") << QByteArray() << true;
    // Codec 7 promises a five-byte header, and only the first byte is there.
    QTest::newRow("AVC without packet type") << QByteArray::fromHex("17") << true;
    QTest::newRow("AVC without composition time") << QByteArray::fromHex("170100") << true;
    // The header is complete here, so the refusal must come from packet type 3; the known types
    // are 0 to 2.
    QTest::newRow("AVC unknown packet type") << QByteArray::fromHex("1703000000") << true;
    QTest::newRow("empty audio") << QByteArray() << false;
    QTest::newRow("AAC without packet type") << QByteArray::fromHex("af") << false;
    // Long enough to be read, but an AAC packet type is either 0 or 1.
    QTest::newRow("AAC unknown packet type") << QByteArray::fromHex("af07") << false;
}

void tst_FlvPackaging::truncatedHeadersAreRefused()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, video);
    if (video)
        QVERIFY(!FlvVideoTag::parse(body));
    else
        QVERIFY(!FlvAudioTag::parse(body));
}

void tst_FlvPackaging::avcConfigurationRoundTrip()
{
    AvcDecoderConfiguration config;
    config.profile = 66;
    config.compatibility = 0xc0;
    config.level = 21;
    config.lengthSize = 4;
    config.sps = {QByteArray::fromHex("6742c015d9")};
    config.pps = {QByteArray::fromHex("68cb8cb2"), QByteArray::fromHex("68ce")};
    const QByteArray bytes = config.serialize();
    // Version 01, then profile 66, compatibility and level 21 as 42 c0 15. ff is six reserved one
    // bits plus the length size minus one, and e1 is three reserved one bits plus an SPS count of
    // 1. Each parameter set follows a two-byte length, and the count of 2 PPS stands before the
    // first of them.
    QCOMPARE(bytes.toHex(),
             QByteArray("0142c015ffe100056742c015d9020004") + "68cb8cb2" + "000268ce");
    QCOMPARE(AvcDecoderConfiguration::parse(bytes), config);
}

void tst_FlvPackaging::avcConfigurationFromEncoderOutput()
{
    // What an encoder writes as its global header: Annex B with both start code lengths.
    const QByteArray extradata =
        QByteArray::fromHex("000000016742c01fd9") + QByteArray::fromHex("0000000168ce3c80");
    // The low five bits of a unit's first byte sort it: 0x67 gives 7, an SPS, and 0x68 gives 8, a
    // PPS.
    const auto config =
        AvcDecoderConfiguration::fromParameterSets(NalUnits::splitAnnexB(extradata));
    QVERIFY(config);
    // Profile and level are taken from the bytes after the SPS header: 42 is 66, the baseline
    // profile, and 1f is 31.
    QCOMPARE(config->profile, AvcDecoderConfiguration::profileBaseline);
    QCOMPARE(config->level, 31);
    QCOMPARE(config->sps, QList<QByteArray>{QByteArray::fromHex("6742c01fd9")});
    QCOMPARE(config->pps, QList<QByteArray>{QByteArray::fromHex("68ce3c80")});
    // An SPS without a PPS cannot set up a decoder, so no configuration may come out.
    QVERIFY(!AvcDecoderConfiguration::fromParameterSets({QByteArray::fromHex("6742c01f")}));
}

void tst_FlvPackaging::hostileConfigurationsAreRefused_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::newRow("too short") << QByteArray::fromHex("0142c0");
    // Apart from the version byte this record is well formed, so nothing else can be the cause of
    // the refusal.
    QTest::newRow("wrong version") << QByteArray::fromHex("0242c015ffe100016701000168");
    // The length field reads ff00, or 65280 bytes, with a single byte left.
    QTest::newRow("SPS longer than the record") << QByteArray::fromHex("0142c015ffe1ff0067");
    // The record ends directly after the SPS, where the PPS count should be.
    QTest::newRow("no PPS count") << QByteArray::fromHex("0142c015ffe1000167");
    QTest::newRow("PPS longer than the record")
        << QByteArray::fromHex("0142c015ffe10001670100ff68");
    // Both counts are zero: the record adds up but would leave a decoder with nothing to work
    // from.
    QTest::newRow("no parameter sets") << QByteArray::fromHex("0142c015ffe000");
    // fe ends in the bits 10, which means 2 + 1 = 3 bytes; only lengths of 1, 2 and 4 bytes are
    // allowed.
    QTest::newRow("length size 3") << QByteArray::fromHex("0142c015fee100016701000168");
    // The SPS has length 0 while the PPS after it is fine, so the reader must check each set and
    // not just the counts.
    QTest::newRow("empty SPS") << QByteArray::fromHex("0142c015ffe10000010168");
}

void tst_FlvPackaging::hostileConfigurationsAreRefused()
{
    QFETCH(QByteArray, record);
    QVERIFY(!AvcDecoderConfiguration::parse(record));
}

void tst_FlvPackaging::annexBSplitting_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QList<QByteArray>>("units");
    // The leading zero of the second start code belongs to that code. Left on the first unit, it
    // would turn 67aa into 67aa00.
    QTest::newRow("four-byte start codes")
        << QByteArray::fromHex("0000000167aa0000000168bb")
        << QList<QByteArray>{QByteArray::fromHex("67aa"), QByteArray::fromHex("68bb")};
    QTest::newRow("three-byte start codes")
        << QByteArray::fromHex("00000167aa00000168bb")
        << QList<QByteArray>{QByteArray::fromHex("67aa"), QByteArray::fromHex("68bb")};
    // Two start codes in a row and one at the very end each enclose nothing, and such empty units
    // are dropped.
    QTest::newRow("mixed, with an empty unit") << QByteArray::fromHex("00000001000001650102000001")
                                               << QList<QByteArray>{QByteArray::fromHex("650102")};
    QTest::newRow("no start code") << QByteArray::fromHex("6501") << QList<QByteArray>{};
}

void tst_FlvPackaging::annexBSplitting()
{
    QFETCH(QByteArray, stream);
    QFETCH(QList<QByteArray>, units);
    QCOMPARE(NalUnits::splitAnnexB(stream), units);
}

void tst_FlvPackaging::lengthPrefixedRoundTrip()
{
    // The sizes straddle the limits of the length fields: 300 is too long for one byte (255) and
    // 70000 too long for two (65535).
    const QList<QByteArray> units{QByteArray(300, 'a'), QByteArray::fromHex("41"),
                                  QByteArray(70000, 'b')};
    for (const int size : {4, 2, 1}) {
        QList<QByteArray> fitting = units;
        if (size < 4)
            fitting.removeLast(); // longer than a short length can say
        if (size == 1)
            fitting.removeFirst();
        const QByteArray joined = NalUnits::joinLengthPrefixed(fitting, size);
        // With one length byte only the unit 41 is left, joined as 0141.
        QCOMPARE(NalUnits::splitLengthPrefixed(joined, size), fitting);
    }
    // The units contain no zero bytes, so no start code can appear inside them and all three come
    // back whole.
    QCOMPARE(NalUnits::splitAnnexB(NalUnits::joinAnnexB(units)), units);
}

void tst_FlvPackaging::lyingLengthsAreRefused_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("lengthSize");
    // The field claims five bytes, but one follows.
    QTest::newRow("length past the end") << QByteArray::fromHex("0000000565") << 4;
    // As a signed 32-bit number this length would be -1, so the bounds check has to hold for
    // values that large.
    QTest::newRow("huge length") << QByteArray::fromHex("ffffffff65") << 4;
    // The first unit is complete, yet the two bytes left cannot hold another length; the whole
    // input is refused instead of returning that unit.
    QTest::newRow("cut length field") << QByteArray::fromHex("00000001650000") << 4;
    // 0165 would be a valid unit with a one-byte length, so the refusal depends on the size
    // argument alone.
    QTest::newRow("unknown length size") << QByteArray::fromHex("0165") << 3;
    QTest::newRow("zero length size") << QByteArray::fromHex("0165") << 0;
}

void tst_FlvPackaging::lyingLengthsAreRefused()
{
    QFETCH(QByteArray, data);
    QFETCH(int, lengthSize);
    QVERIFY(!NalUnits::splitLengthPrefixed(data, lengthSize));
}

void tst_FlvPackaging::randomBodiesNeverCrash()
{
    // The fixed seed gives the same bodies on every run, so a failure can be repeated.
    QRandomGenerator random(20261223);
    for (int i = 0; i < 20000; ++i) {
        // Lengths run from 0 to 63, which includes the empty body and every truncated header.
        QByteArray bytes(int(random.bounded(64)), Qt::Uninitialized);
        for (char &c : bytes)
            c = char(random.bounded(256));
        if (const auto video = FlvVideoTag::parse(bytes)) {
            // The parsed values are compared, not the bytes: whatever the parser accepts must
            // survive another round.
            QCOMPARE(FlvVideoTag::parse(video->serialize()), video);
            if (video->codec == FlvVideoTag::Codec::Avc) {
                // Results are ignored here; the calls only have to return without reading outside
                // the data.
                AvcDecoderConfiguration::parse(video->data);
                NalUnits::splitLengthPrefixed(video->data);
            }
        }
        if (const auto audio = FlvAudioTag::parse(bytes))
            QCOMPARE(FlvAudioTag::parse(audio->serialize()), audio);
        NalUnits::splitAnnexB(bytes);
    }
}

void tst_FlvPackaging::metaDataCarriesTheSize()
{
    media::StreamMetaData meta;
    meta.width = 480;
    meta.height = 360;
    meta.frameRate = 18;
    meta.videoCodecId = 7;
    meta.audioCodecId = 4;
    meta.audioSampleRate = 16000;
    const QByteArray body = meta.serialize();
    // The span only points into body, which therefore has to outlive the reader.
    rtmp::amf::Reader reader(std::span(reinterpret_cast<const std::uint8_t *>(body.constData()),
                                       std::size_t(body.size())));
    auto values = reader.readAmf0Sequence();
    QVERIFY(values.ok());
    // Two values are expected: the name of the message and the object with the properties.
    QCOMPARE(values->size(), std::size_t(2));
    QCOMPARE(values->at(0).asString(), std::string("onMetaData"));
    // These ids match the tag headers: 7 is the low half of 17, and 4 the high half of 42.
    QCOMPARE(values->at(1).get("videocodecid").asNumber(), 7.0);
    QCOMPARE(values->at(1).get("audiocodecid").asNumber(), 4.0);
    const QList<rtmp::amf::Value> args{values->at(1)};
    // pictureSize() is given the arguments without the leading name.
    QCOMPARE(media::StreamMetaData::pictureSize(args), QSize(480, 360));
    // One negative side voids the whole size, even though the height is usable.
    QCOMPARE(media::StreamMetaData::pictureSize({rtmp::amf::Value::object(
                 {{"width", rtmp::amf::Value(-5.0)}, {"height", rtmp::amf::Value(10.0)}})}),
             QSize());
}

// Runs without a GUI application, so no display is needed. The moc output is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_FlvPackaging)
#include "tst_FlvPackaging.moc"
