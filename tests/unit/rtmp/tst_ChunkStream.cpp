/*
 * Tests both directions of the RTMP chunk layer: bytes in and events out, and messages in and
 * bytes out. Input is built by hand with a small chunk writer, fed to a stream in pieces of
 * various sizes, and each resulting event is turned into a line of text, so that a whole session
 * compares as a list of strings. Output is either compared byte for byte or decoded again by a
 * fresh decoder. The remaining tests drive a stream past its limits or into malformed input and
 * check that it fails once, with the expected error, and stays failed.
 */
#include "RtmpTestSupport.h"

#include "rtmp/ChunkDecoder.h"
#include "rtmp/ChunkEncoder.h"
#include "rtmp/ChunkStream.h"
#include "rtmp/Wire.h"

#include <QStringList>
#include <QTest>

#include <random>

using namespace rtmp;
using namespace rtmptest;

// Test tables hold their cells as QVariant, so both types must be known to Qt's meta-type system
// before a column of them is added.
Q_DECLARE_METATYPE(rtmptest::Split)
Q_DECLARE_METATYPE(std::vector<uint8_t>)

namespace {

// Builds chunks by hand, header field by header field, as a peer would put them on the wire.
class Wire
{
public:
    // Writes the format in the top two bits and the chunk stream id in one of three forms. Below
    // 64 the id fits in the first byte. Otherwise 64 is subtracted and the rest follows in one
    // byte or two, low byte first: 100 gives 36, 400 gives 336 as 0x50 0x01, and 65599 gives 0xFF
    // 0xFF, the largest that fits.
    Wire &basic(uint8_t format, uint32_t csid)
    {
        if (csid < 64) {
            bytes.push_back(uint8_t(format << 6 | csid));
        } else if (csid < 320) {
            bytes.push_back(uint8_t(format << 6));
            bytes.push_back(uint8_t(csid - 64));
        } else {
            bytes.push_back(uint8_t(format << 6 | 1));
            bytes.push_back(uint8_t((csid - 64) & 0xFF));
            bytes.push_back(uint8_t((csid - 64) >> 8));
        }
        return *this;
    }
    // The full header, which the shorter formats on the same chunk stream build upon. A ts of
    // 0xFFFFFF announces a 32-bit timestamp after the header; the caller must add it with u32()
    // before the body.
    Wire &fmt0(uint32_t csid, uint32_t ts, uint32_t length, uint8_t type, uint32_t streamId)
    {
        basic(0, csid);
        wire::appendU24(bytes, ts);
        wire::appendU24(bytes, length);
        bytes.push_back(type);
        // The message stream id is the one header field in little-endian order.
        uint8_t id[4];
        wire::writeU32Le(id, streamId);
        bytes.insert(bytes.end(), id, id + 4);
        return *this;
    }
    // Carries a timestamp step instead of an absolute time, and leaves out the stream id, which
    // the receiver takes from the previous header of this chunk stream.
    Wire &fmt1(uint32_t csid, uint32_t delta, uint32_t length, uint8_t type)
    {
        basic(1, csid);
        wire::appendU24(bytes, delta);
        wire::appendU24(bytes, length);
        bytes.push_back(type);
        return *this;
    }
    // Leaves out length and type as well, so it suits a message that differs from the one before
    // in its time step alone.
    Wire &fmt2(uint32_t csid, uint32_t delta)
    {
        basic(2, csid);
        wire::appendU24(bytes, delta);
        return *this;
    }
    // No fields at all. Its meaning depends on the state of the chunk stream: within a message it
    // continues the body, and after a complete one it starts another message with the same header
    // and the same step.
    Wire &fmt3(uint32_t csid) { return basic(3, csid); }
    Wire &u32(uint32_t v)
    {
        wire::appendU32(bytes, v);
        return *this;
    }
    Wire &u16(uint16_t v)
    {
        wire::appendU16(bytes, v);
        return *this;
    }
    Wire &u8(uint8_t v)
    {
        bytes.push_back(v);
        return *this;
    }
    // Payload bytes numbered from `from`, so that a misplaced byte shows.
    Wire &body(size_t count, uint8_t seed)
    {
        // Steps by 7 modulo 256: seed 1 gives 1, 8, 15. As 7 is odd, the values repeat after 256
        // bytes and not sooner, so two 128-byte chunks in the wrong order are noticed.
        for (size_t i = 0; i < count; ++i)
            bytes.push_back(uint8_t(seed + i * 7));
        return *this;
    }
    // Protocol control messages go on chunk stream 2 with message stream 0. The data is written as
    // a single chunk, so it must fit the chunk size in force.
    Wire &control(uint8_t type, std::initializer_list<uint8_t> data)
    {
        fmt0(2, 0, uint32_t(data.size()), type, 0);
        bytes.insert(bytes.end(), data);
        return *this;
    }

    std::vector<uint8_t> bytes;
};

// The same bytes as body(), as a separate vector that a test can cut at chunk boundaries or send
// as a message.
std::vector<uint8_t> numbered(size_t count, uint8_t seed)
{
    Wire w;
    w.body(count, seed);
    return w.bytes;
}

// Multiplying before each addition makes the sum depend on the order of the bytes, not just on
// their values: {1, 2} gives 33, or "21" in hexadecimal. Empty input gives "0".
QString checksum(const std::vector<uint8_t> &bytes)
{
    uint32_t sum = 0;
    for (uint8_t b : bytes)
        sum = sum * 31 + b;
    return QString::number(sum, 16);
}

// Gives an event as one line, so that lists of different events can be compared and a failure can
// be read. The message format must stay the same as in message() below, which writes the expected
// lines.
QString describe(const ChunkStream::Event &event)
{
    return std::visit(
        [](const auto &e) -> QString {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, RawMessage>) {
                return QStringLiteral("message cs=%1 type=%2 stream=%3 ts=%4 len=%5 sum=%6")
                    .arg(e.chunkStreamId)
                    .arg(e.type)
                    .arg(e.streamId)
                    .arg(e.timestamp)
                    .arg(e.payload.size())
                    .arg(checksum(e.payload));
            } else if constexpr (std::is_same_v<T, ChunkStream::ChunkSizeChanged>) {
                return QStringLiteral("chunk size %1").arg(e.size);
            } else if constexpr (std::is_same_v<T, ChunkStream::Aborted>) {
                return QStringLiteral("abort %1").arg(e.chunkStreamId);
            } else if constexpr (std::is_same_v<T, ChunkStream::Acknowledged>) {
                return QStringLiteral("ack %1").arg(e.sequence);
            } else if constexpr (std::is_same_v<T, ChunkStream::WindowAckSizeChanged>) {
                return QStringLiteral("window %1").arg(e.size);
            } else if constexpr (std::is_same_v<T, ChunkStream::PeerBandwidthChanged>) {
                return QStringLiteral("bandwidth %1 %2").arg(e.size).arg(e.limitType);
            } else if constexpr (std::is_same_v<T, UserControl>) {
                return QStringLiteral("user %1 %2 %3")
                    .arg(int(e.event))
                    .arg(e.value)
                    .arg(e.bufferLengthMs);
            } else {
                // Takes whatever no branch above has claimed, which needs a description member.
                // Tests look for the "error " prefix.
                return QStringLiteral("error ") + QString::fromStdString(e.description);
            }
        },
        event);
}

// The line describe() would give for a message whose body is numbered(length, seed). The expected
// side thus never passes through the decoder.
QString message(uint32_t cs, int type, uint32_t stream, uint32_t ts, size_t length, uint8_t seed)
{
    return QStringLiteral("message cs=%1 type=%2 stream=%3 ts=%4 len=%5 sum=%6")
        .arg(cs)
        .arg(type)
        .arg(stream)
        .arg(ts)
        .arg(length)
        .arg(checksum(numbered(length, seed)));
}

// Bytes and the events they must produce, in the order in which the messages are completed.
struct Capture
{
    std::vector<uint8_t> bytes;
    QStringList events;
};

// A session's worth of chunks with every header form, built as the published examples lay
// them out and as servers in the field send them.
Capture capturedSession()
{
    Wire w;
    QStringList e;
    // 0x004C4B40 is 5000000. The fifth data byte of the bandwidth message below is the limit type,
    // which describe() prints after the size.
    w.control(5, {0x00, 0x4C, 0x4B, 0x40});
    e << "window 5000000";
    w.control(6, {0x00, 0x4C, 0x4B, 0x40, 0x02});
    e << "bandwidth 5000000 2";
    w.control(4, {0x00, 0x00, 0x00, 0x00, 0x00, 0x01});
    e << "user 0 1 0";

    // Audio, 32 bytes each, 20 ms apart: format 0, 2, 3, 3.
    w.fmt0(3, 1000, 32, 8, 12345).body(32, 1);
    // The step of 20 is added to 1000, and both format-3 headers below repeat it because each
    // starts a new message: 1020, 1040, 1060.
    w.fmt2(3, 20).body(32, 2);
    w.fmt3(3).body(32, 3);
    w.fmt3(3).body(32, 4);
    e << message(3, 8, 12345, 1000, 32, 1) << message(3, 8, 12345, 1020, 32, 2)
      << message(3, 8, 12345, 1040, 32, 3) << message(3, 8, 12345, 1060, 32, 4);

    // Video of 307 bytes in three chunks of the default size.
    {
        // 307 bytes are cut into 128, 128 and 51. Here the format-3 headers come in mid-message,
        // so they add no time step and no event of their own.
        const auto b = numbered(307, 5);
        w.fmt0(4, 1000, 307, 9, 12346);
        w.bytes.insert(w.bytes.end(), b.begin(), b.begin() + 128);
        w.fmt3(4);
        w.bytes.insert(w.bytes.end(), b.begin() + 128, b.begin() + 256);
        w.fmt3(4);
        w.bytes.insert(w.bytes.end(), b.begin() + 256, b.end());
        e << message(4, 9, 12346, 1000, 307, 5);
    }

    // Extended timestamp, repeated in every format-3 chunk as the published text asks.
    {
        const auto b = numbered(300, 6);
        // The 24-bit field is full of ones, so the real time is in the four bytes that follow.
        // They come again after both format-3 headers and must not end up in the body.
        w.fmt0(7, 0xFFFFFF, 300, 9, 1).u32(0x12345678);
        w.bytes.insert(w.bytes.end(), b.begin(), b.begin() + 128);
        w.fmt3(7).u32(0x12345678);
        w.bytes.insert(w.bytes.end(), b.begin() + 128, b.begin() + 256);
        w.fmt3(7).u32(0x12345678);
        w.bytes.insert(w.bytes.end(), b.begin() + 256, b.end());
        e << message(7, 9, 1, 0x12345678, 300, 6);
    }
    // ... and not repeated, as some encoders send it; the last chunk is shorter than 4 bytes.
    {
        // The body is cut into 128 and 2 bytes. A decoder that took four bytes for a repeated
        // timestamp after the format-3 header would lose those 2 and run into the next chunk's
        // header.
        const auto b = numbered(130, 7);
        w.fmt0(8, 0xFFFFFF, 130, 8, 1).u32(0x01000000);
        w.bytes.insert(w.bytes.end(), b.begin(), b.begin() + 128);
        w.fmt3(8);
        w.bytes.insert(w.bytes.end(), b.begin() + 128, b.end());
        e << message(8, 8, 1, 0x01000000, 130, 7);
    }
    // Next message on the same chunk stream: format 2 with an extended delta, then format 3
    // that starts a message and repeats the delta.
    w.fmt1(8, 0xFFFFFF, 10, 8).u32(0x02000000).body(10, 8);
    // Steps add up on the extended time before: 0x01000000 plus 0x02000000 gives 0x03000000, and
    // the repeated step gives 0x05000000.
    w.fmt3(8).u32(0x02000000).body(10, 9);
    e << message(8, 8, 1, 0x03000000, 10, 8) << message(8, 8, 1, 0x05000000, 10, 9);

    // Chunk stream ids in the two- and three-byte forms.
    w.fmt0(100, 5, 20, 20, 0).body(20, 10);
    // 400 and 65599 both use the three-byte form, the second being the largest id it can carry.
    w.fmt0(400, 6, 21, 20, 0).body(21, 11);
    w.fmt0(65599, 7, 22, 20, 0).body(22, 12);
    e << message(100, 20, 0, 5, 20, 10) << message(400, 20, 0, 6, 21, 11)
      << message(65599, 20, 0, 7, 22, 12);

    // Interleaved chunk streams: the audio stream goes on with a format-3 message in between.
    {
        const auto b = numbered(200, 13);
        w.fmt0(9, 50, 200, 18, 1);
        w.bytes.insert(w.bytes.end(), b.begin(), b.begin() + 128);
        // Chunk stream 3 still remembers its last header from far above, so this starts a message
        // 20 ms after 1060. It is complete before the one around it, and so its event comes first.
        w.fmt3(3).body(32, 14);
        w.fmt3(9);
        w.bytes.insert(w.bytes.end(), b.begin() + 128, b.end());
        e << message(3, 8, 12345, 1080, 32, 14) << message(9, 18, 1, 50, 200, 13);
    }

    // Abort drops a half-received message; the chunk stream starts afresh.
    w.fmt0(10, 0, 300, 9, 1).body(128, 15);
    // The data is the id of the chunk stream to drop, here 10. The 128 bytes already received
    // yield no message event, and the format-0 header that follows is accepted although 300 bytes
    // were announced before.
    w.control(2, {0x00, 0x00, 0x00, 0x0A});
    e << "abort 10";
    w.fmt0(10, 70, 10, 9, 1).body(10, 16);
    e << message(10, 9, 1, 70, 10, 16);

    // A larger chunk size applies from the next chunk on.
    w.control(1, {0x00, 0x00, 0x10, 0x00});
    // 5000 bytes now make two chunks, 4096 and 904. A decoder still at 128 would take body bytes
    // for chunk headers.
    e << "chunk size 4096";
    {
        const auto b = numbered(5000, 17);
        w.fmt0(6, 80, 5000, 9, 1);
        w.bytes.insert(w.bytes.end(), b.begin(), b.begin() + 4096);
        w.fmt3(6);
        w.bytes.insert(w.bytes.end(), b.begin() + 4096, b.end());
        e << message(6, 9, 1, 80, 5000, 17);
    }

    // Empty message, ping, acknowledgement, set buffer length.
    w.fmt0(11, 90, 0, 18, 1);
    // With a length of 0 the message is complete at the end of its header, and the checksum of no
    // bytes is "0".
    e << message(11, 18, 1, 90, 0, 0);
    // Two bytes of event type, then a 32-bit value: 0xABCDEF is 11259375. Setting the buffer
    // length, further down, has a second value after the first, 0x0BB8 or 3000 ms.
    w.control(4, {0x00, 0x06, 0x00, 0xAB, 0xCD, 0xEF});
    e << "user 6 11259375 0";
    w.control(3, {0x00, 0x00, 0x30, 0x39});
    e << "ack 12345";
    w.control(4, {0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x0B, 0xB8});
    e << "user 3 1 3000";
    return Capture{w.bytes, e};
}

// Feeds the bytes in pieces as split asks and gathers the events of all of them in order. The
// event list is emptied before each piece, so that no event is described twice. The result of
// feed() is not looked at, since a failure appears as an event too.
QStringList feedAll(ChunkStream &stream, std::span<const uint8_t> bytes, Split split)
{
    QStringList out;
    std::vector<ChunkStream::Event> events;
    feedSplit(bytes, split, [&](std::span<const uint8_t> piece) {
        events.clear();
        stream.feed(piece, events);
        for (const auto &e : events)
            out << describe(e);
    });
    return out;
}

// Reads back what a stream has sent. The decoder starts without any earlier header, so the bytes
// must begin with the stream's first output. The limits on chunk size are opened wide so that they
// do not get in the way of the test.
std::vector<RawMessage> decodeOutput(std::span<const uint8_t> bytes)
{
    Limits limits;
    limits.minPeerChunkSize = 1;
    limits.maxPeerChunkSize = 0x7FFFFFFF;
    ChunkDecoder decoder(limits);
    std::vector<RawMessage> out;
    decoder.decode(bytes, out);
    return out;
}

} // namespace

// Slots ending in _data fill the table for the test of the same name. Each test makes its own
// streams, so nothing carries over from one to the next.
class TestChunkStream : public QObject
{
    Q_OBJECT

private slots:
    void capturedBytes_data();
    void capturedBytes();
    void answersPing();
    void acknowledgesWindow();
    void answersPeerBandwidth();
    void encoderWritesPublishedFormats();
    void encoderRoundTrip_data();
    void encoderRoundTrip();
    void badInput_data();
    void badInput();
    void hundredThousandChunkStreams();
    void reassemblyBounded();
    void closeInMidMessage_data();
    void closeInMidMessage();
    void outputQueueBounded();
    void sharedBodiesSendTheSameBytes_data();
    void sharedBodiesSendTheSameBytes();
};

void TestChunkStream::capturedBytes_data()
{
    QTest::addColumn<Split>("split");
    // One row for each way of cutting the input, so a failure names the split that caused it.
    for (auto split : allSplits)
        QTest::addRow("%s", splitName(split)) << split;
}

void TestChunkStream::capturedBytes()
{
    QFETCH(Split, split);
    const Capture capture = capturedSession();
    ChunkStream stream;
    const QStringList events = feedAll(stream, capture.bytes, split);
    // The expected list does not depend on the split: where the network cuts the bytes must not
    // change the events.
    QCOMPARE(events, capture.events);
    QVERIFY(!stream.hasFailed());
    // The capture ends on a message boundary, so no body may be left half received and no buffer
    // held.
    QVERIFY(!stream.chunkDecoder().inMessage());
    QCOMPARE(stream.chunkDecoder().reassemblyBytes(), size_t(0));
}

void TestChunkStream::answersPing()
{
    ChunkStream stream;
    Wire w;
    // Event 6 is a ping. The stream answers by itself, without a call from the test, with event 7
    // and the same four bytes.
    w.control(4, {0x00, 0x06, 0x00, 0x00, 0x12, 0x34});
    feedAll(stream, w.bytes, Split::Whole);
    const auto sent = decodeOutput(stream.takeOutput());
    QCOMPARE(sent.size(), size_t(1));
    QCOMPARE(sent[0].type, uint8_t(MessageType::UserControl));
    QCOMPARE(sent[0].chunkStreamId, 2u);
    QCOMPARE(sent[0].payload, fromHex("000700001234"));
}

void TestChunkStream::acknowledgesWindow()
{
    ChunkStream stream;
    Wire w;
    w.control(5, {0x00, 0x00, 0x03, 0xE8}); // 1000
    // A message takes 12 header bytes and 100 of body. Twelve of them, with the 16 bytes of the
    // window message, make 1360: past the window of 1000 once and short of a second time.
    for (int i = 0; i < 12; ++i)
        w.fmt0(3, 0, 100, 20, 0).body(100, uint8_t(i));
    const QStringList events = feedAll(stream, w.bytes, Split::Random1);
    QCOMPARE(events.size(), 13);
    const auto sent = decodeOutput(stream.takeOutput());
    QCOMPARE(sent.size(), size_t(1));
    QCOMPARE(sent[0].type, uint8_t(MessageType::Acknowledgement));
    // The acknowledged count depends on where a piece happened to end when the window was passed,
    // so the test accepts a range rather than one value.
    const uint32_t sequence = wire::readU32(sent[0].payload.data());
    QVERIFY(sequence >= 1000);
    QVERIFY(sequence <= w.bytes.size());
}

void TestChunkStream::answersPeerBandwidth()
{
    ChunkStream stream;
    Wire w;
    w.control(6, {0x00, 0x26, 0x25, 0xA0, 0x00}); // 2500000 hard
    feedAll(stream, w.bytes, Split::Whole);
    auto sent = decodeOutput(stream.takeOutput());
    QCOMPARE(sent.size(), size_t(1));
    QCOMPARE(sent[0].type, uint8_t(MessageType::WindowAckSize));
    QCOMPARE(sent[0].payload, fromHex("002625a0"));

    // A larger soft limit and the same hard limit again change nothing.
    Wire again;
    // 0x300000 is 3145728 with limit type 1, above the current limit, so it is not taken up. The
    // hard limit after it is already in force and needs no second answer.
    again.control(6, {0x00, 0x30, 0x00, 0x00, 0x01});
    again.control(6, {0x00, 0x26, 0x25, 0xA0, 0x00});
    feedAll(stream, again.bytes, Split::Whole);
    QVERIFY(stream.takeOutput().empty());
}

void TestChunkStream::encoderWritesPublishedFormats()
{
    // The audio example of the published text: format 0, then 2, then 3 and 3.
    ChunkEncoder encoder;
    std::vector<uint8_t> out;
    // The encoder keeps the last header of each chunk stream and picks the shortest form that
    // still tells the difference. The second message brings a new time step, the third and fourth
    // repeat it.
    for (int i = 0; i < 4; ++i)
        encoder.encode(3, 8, 12345, 1000 + 20 * i, numbered(32, uint8_t(i + 1)), out);
    Wire w;
    w.fmt0(3, 1000, 32, 8, 12345).body(32, 1);
    w.fmt2(3, 20).body(32, 2);
    w.fmt3(3).body(32, 3);
    w.fmt3(3).body(32, 4);
    QCOMPARE(toHex(out), toHex(w.bytes));

    // Length changes: format 1; larger than a chunk: format-3 continuations.
    out.clear();
    // The same encoder goes on, so its memory of the last message counts: 1080 is 20 after 1060,
    // and the new length rules out formats 2 and 3. The 300 bytes go out as 128, 128 and 44.
    encoder.encode(3, 8, 12345, 1080, numbered(300, 9), out);
    Wire v;
    const auto b = numbered(300, 9);
    v.fmt1(3, 20, 300, 8);
    v.bytes.insert(v.bytes.end(), b.begin(), b.begin() + 128);
    v.fmt3(3);
    v.bytes.insert(v.bytes.end(), b.begin() + 128, b.begin() + 256);
    v.fmt3(3);
    v.bytes.insert(v.bytes.end(), b.begin() + 256, b.end());
    QCOMPARE(toHex(out), toHex(v.bytes));
}

void TestChunkStream::encoderRoundTrip_data()
{
    QTest::addColumn<uint32_t>("chunkSize");
    QTest::addColumn<Split>("split");
    // 128 is the size a connection starts with, and 65536 is accepted here while badInput_data has
    // 65537 refused.
    for (uint32_t size : {128u, 4096u, 65536u}) {
        for (auto split : {Split::Whole, Split::Random2})
            QTest::addRow("chunk %u, %s", size, splitName(split)) << size << split;
    }
}

void TestChunkStream::encoderRoundTrip()
{
    QFETCH(uint32_t, chunkSize);
    QFETCH(Split, split);
    ChunkStream sender;
    // At the starting size no message is sent, so the receiver reports no change and none is
    // expected below.
    if (chunkSize != 128)
        sender.sendChunkSize(chunkSize);
    // A fixed seed makes the run the same each time, so a failure can be repeated. Adding or
    // moving a call to the engine changes all messages after it.
    std::mt19937 engine(4242);
    QStringList expected;
    if (chunkSize != 128)
        expected << QStringLiteral("chunk size %1").arg(chunkSize);
    // One clock for each chunk stream. The third starts 16 below 2^24, where the extended
    // timestamp begins, and the fourth 16 below 2^31, where a signed comparison would turn
    // negative.
    uint32_t ts[4] = {0, 0, 0xFFFFF0, 0x7FFFFFF0};
    const uint8_t types[] = {8, 9, 18, 20};
    for (int i = 0; i < 300; ++i) {
        // k picks chunk stream, type and clock together, so that each chunk stream carries one
        // type and has its own timeline.
        const int k = int(engine() % 4);
        const uint32_t cs = 3 + k;
        const uint32_t stream = k == 3 ? 0 : 1 + engine() % 2;
        // Mostly steady steps, sometimes a jump back or over the 24-bit range.
        const uint32_t step = engine() % 10 == 0 ? 0x1000000 : (engine() % 3) * 20;
        // Going back 100 from 0 wraps around modulo 2^32 to 0xFFFFFF9C, which both sides must
        // handle as an ordinary time.
        ts[k] = engine() % 17 == 0 ? ts[k] - 100 : ts[k] + step;
        // About one message in five has a length of up to 8999 and spans many chunks at the small
        // size. The others have 32 to 34 bytes, so lengths often repeat and the short header forms
        // get used.
        const size_t length = engine() % 5 == 0 ? engine() % 9000 : 32 + engine() % 3;
        const uint8_t seed = uint8_t(engine());
        QVERIFY(sender.send(cs, MessageType(types[k]), stream, ts[k], numbered(length, seed)));
        expected << message(cs, types[k], stream, ts[k], length, seed);
    }
    const auto bytes = sender.takeOutput();
    ChunkStream receiver;
    // One receiver takes all 300 messages, so a wrong header form would also spoil the times of
    // those that follow on its chunk stream.
    QCOMPARE(feedAll(receiver, bytes, split), expected);
}

void TestChunkStream::badInput_data()
{
    QTest::addColumn<std::vector<uint8_t>>("bytes");
    // A part of the error text that the stream must report, not the whole of it.
    QTest::addColumn<QString>("error");

    {
        Wire w;
        // After 128 of 300 bytes a new header claims 400 for the same message, so the two lengths
        // contradict each other.
        w.fmt0(3, 0, 300, 20, 0).body(128, 1).fmt1(3, 0, 400, 20).body(128, 2);
        QTest::newRow("length changed in mid-message") << w.bytes << "length changed";
    }
    {
        Wire w;
        // The length agrees here and the type goes from 20 to 8. The error expected is the same as
        // for a changed length.
        w.fmt0(3, 0, 300, 20, 0).body(128, 1).fmt0(3, 0, 300, 8, 0).body(128, 2);
        QTest::newRow("type changed in mid-message") << w.bytes << "length changed";
    }
    {
        Wire w;
        // With chunks of no bytes a message body could never advance.
        w.control(1, {0, 0, 0, 0});
        QTest::newRow("chunk size 0") << w.bytes << "chunk size 0";
    }
    {
        Wire w;
        w.control(1, {0x80, 0, 0, 0});
        QTest::newRow("chunk size 2^31") << w.bytes << "chunk size 2147483648";
    }
    {
        Wire w;
        // 0x00010001 is one more than 65536, so this row marks the exact edge of the default
        // bound.
        w.control(1, {0x00, 0x01, 0x00, 0x01});
        QTest::newRow("chunk size 65537") << w.bytes << "chunk size 65537";
    }
    {
        Wire w;
        w.control(1, {0x00, 0x10});
        QTest::newRow("short set chunk size") << w.bytes << "set chunk size message";
    }
    {
        Wire w;
        // There is no earlier message on chunk stream 5 from which to take a length, type or
        // stream id.
        w.fmt3(5).body(10, 1);
        QTest::newRow("format 3 without a header") << w.bytes << "no earlier header";
    }
    {
        Wire w;
        w.fmt2(5, 10).body(10, 1);
        QTest::newRow("format 2 without a header") << w.bytes << "no earlier header";
    }
    {
        Wire w;
        // A type 20 message claims 2097152 bytes and 100 of them are sent. The error has to come
        // from the claim, long before that much data arrives.
        w.fmt0(3, 0, 2u << 20, 20, 0).body(100, 1);
        QTest::newRow("command of 2 MiB") << w.bytes << "claims 2097152 bytes";
    }
    {
        Wire w;
        // A ping needs six bytes, two for the event and four for the value, and here are three.
        // The next two rows cut an acknowledgement to two of its four bytes and a bandwidth
        // message to four of its five.
        w.control(4, {0x00, 0x06, 0x00});
        QTest::newRow("short ping") << w.bytes << "user control message";
    }
    {
        Wire w;
        w.control(3, {0x00, 0x06});
        QTest::newRow("short acknowledgement") << w.bytes << "acknowledgement message";
    }
    {
        Wire w;
        w.control(6, {0x00, 0x06, 0x00, 0x00});
        QTest::newRow("short peer bandwidth") << w.bytes << "set peer bandwidth message";
    }
}

void TestChunkStream::badInput()
{
    QFETCH(std::vector<uint8_t>, bytes);
    QFETCH(QString, error);
    // Looping here instead of adding rows keeps the table to one row per kind of bad input. Each
    // split gets a new stream, because a failed one takes nothing more.
    for (auto split : allSplits) {
        ChunkStream stream;
        const QStringList events = feedAll(stream, bytes, split);
        QVERIFY2(!events.isEmpty(), splitName(split));
        QVERIFY2(events.last().startsWith("error "), qPrintable(events.join('\n')));
        QVERIFY2(events.last().contains(error), qPrintable(events.last()));
        // feedAll goes on handing over pieces after the failure, so this also shows that the error
        // is reported once and not for each later piece.
        QCOMPARE(events.filter("error ").size(), 1);
        QVERIFY(stream.hasFailed());
        // Nothing more is decoded.
        std::vector<ChunkStream::Event> more;
        // Feeding the same bytes again from their start must be refused too.
        QVERIFY(!stream.feed(bytes, more));
    }
}

void TestChunkStream::hundredThousandChunkStreams()
{
    Wire w;
    // Yields ids from 128 up to 65599, then from 64 again, all within what a header can express.
    // Each message is complete with its one byte, so it is the number of known chunk streams that
    // grows, not the data being held.
    for (uint32_t cs = 64; cs < 64 + 100000; ++cs)
        w.fmt0(cs % 65536 + 64, 0, 1, 20, 0).u8(0x05);
    ChunkStream stream;
    std::vector<ChunkStream::Event> events;
    QVERIFY(!stream.feed(w.bytes, events));
    // One message event for each chunk stream allowed, then the error for the first one beyond.
    // That one is not stored, so the count below stays at the limit.
    QCOMPARE(events.size(), size_t(Limits().maxChunkStreams + 1));
    QVERIFY(describe(events.back()).contains("more than 64 chunk streams"));
    QCOMPARE(stream.chunkDecoder().chunkStreamCount(), Limits().maxChunkStreams);
}

void TestChunkStream::reassemblyBounded()
{
    // Each message claims almost 16 MiB and sends one chunk: the third passes the bound.
    Wire w;
    // Four chunk streams, one more than needed, each left with its message unfinished.
    for (uint32_t cs = 4; cs < 8; ++cs)
        w.fmt0(cs, 0, 0xFFFFFF, 9, 1).body(128, 1);
    ChunkStream stream;
    const QStringList events = feedAll(stream, w.bytes, Split::Whole);
    // No message was completed, so the error is the one event. The buffers are released with it,
    // as the zero below shows.
    QCOMPARE(events.size(), 1);
    QVERIFY(events[0].contains("partly received messages exceed"));
    QCOMPARE(stream.chunkDecoder().reassemblyBytes(), size_t(0));
}

void TestChunkStream::closeInMidMessage_data()
{
    QTest::addColumn<std::vector<uint8_t>>("bytes");
    QTest::addColumn<bool>("broken");
    Wire body;
    // Stops at 178 of 300 bytes, 50 bytes into the second chunk.
    body.fmt0(3, 0, 300, 20, 0).body(128, 1).fmt3(3).body(50, 2);
    QTest::newRow("in the body") << body.bytes << true;
    Wire header;
    // After a complete message come the first byte of a format-0 header and one byte of its
    // timestamp. No message has started yet, but a close here still counts as broken.
    header.fmt0(3, 0, 10, 20, 0).body(10, 1).u8(0x03).u8(0x00);
    QTest::newRow("in a header") << header.bytes << true;
    Wire clean;
    clean.fmt0(3, 0, 10, 20, 0).body(10, 1);
    QTest::newRow("between messages") << clean.bytes << false;
}

void TestChunkStream::closeInMidMessage()
{
    QFETCH(std::vector<uint8_t>, bytes);
    QFETCH(bool, broken);
    ChunkStream stream;
    feedAll(stream, bytes, Split::Whole);
    std::vector<ChunkStream::Event> events;
    // The stream cannot tell from the bytes that no more will come, so the end of the connection
    // has to be reported to it.
    stream.finish(events);
    QCOMPARE(events.size(), size_t(broken ? 1 : 0));
    if (broken)
        QVERIFY(describe(events[0]).contains("closed in the middle of a message"));
}

void TestChunkStream::outputQueueBounded()
{
    Limits limits;
    limits.maxOutputQueueBytes = 100000;
    ChunkStream stream(limits);
    const auto frame = numbered(30000, 1);
    int accepted = 0;
    for (int i = 0; i < 10; ++i)
        accepted += stream.send(6, MessageType::Video, 1, uint32_t(i * 40), frame) ? 1 : 0;
    // A frame takes about 30250 bytes with its chunk headers, so three fit in 100000 and a fourth
    // would not. Video that does not fit is refused as a whole, never cut.
    QCOMPARE(accepted, 3);
    QVERIFY(stream.pendingOutput() <= limits.maxOutputQueueBytes);
    // Commands still go out up to twice the bound, then the stream gives up.
    const auto command = numbered(5000, 2);
    // A hundred commands come to far more than twice the bound, so the loop ends by the stream
    // failing and not by its counter.
    for (int i = 0; i < 100 && !stream.hasFailed(); ++i)
        stream.send(3, MessageType::CommandAmf0, 0, 0, command);
    QVERIFY(stream.hasFailed());
    // The 6000 is room for the one command that crossed the line: 5000 bytes and its chunk
    // headers.
    QVERIFY(stream.pendingOutput() <= 2 * limits.maxOutputQueueBytes + 6000);
    QVERIFY(QString::fromStdString(stream.errorText()).contains("not reading"));
    // Emptying the queue does not bring the stream back: the failure is final, and sending stays
    // refused.
    stream.takeOutput();
    QVERIFY(!stream.send(6, MessageType::Video, 1, 0, frame));
}

void TestChunkStream::sharedBodiesSendTheSameBytes_data()
{
    QTest::addColumn<uint32_t>("chunkSize");
    QTest::addColumn<size_t>("largestWrite");
    // Two separate limits on a write: how many bytes the pretended socket takes at most, and how
    // many pieces peekOutput() may offer at once. The rows make one or the other of them small.
    QTest::addColumn<size_t>("piecesPerWrite");
    for (uint32_t size : {128u, 4096u}) {
        QTest::addRow("chunk %u, one byte at a time", size) << size << size_t(1) << size_t(64);
        QTest::addRow("chunk %u, writes up to 5000 bytes", size)
            << size << size_t(5000) << size_t(64);
        QTest::addRow("chunk %u, two pieces a write", size) << size << size_t(100000) << size_t(2);
    }
}

// A relay queues one body for many players by reference. Whatever the socket takes at a time,
// and while more is queued behind a partial write, the bytes must be those of a copy.
void TestChunkStream::sharedBodiesSendTheSameBytes()
{
    QFETCH(uint32_t, chunkSize);
    QFETCH(size_t, largestWrite);
    QFETCH(size_t, piecesPerWrite);
    // Both streams get the same messages in the same order. One is given plain spans and is never
    // drained until the end; the other is given shared bodies and is drained in small steps.
    ChunkStream copying;
    ChunkStream sharing;
    for (auto *stream : {&copying, &sharing})
        stream->sendChunkSize(chunkSize);
    // Compares and also empties both queues, so that what follows starts level.
    QCOMPARE(toHex(sharing.takeOutput()), toHex(copying.takeOutput()));
    std::vector<uint8_t> written;

    std::mt19937 engine(7);
    std::vector<SharedBytes> bodies;
    // The length of this vector tells peekOutput() how many pieces it may fill in.
    std::vector<std::span<const uint8_t>> pieces(piecesPerWrite);
    for (int i = 0; i < 400; ++i) {
        const bool video = engine() % 3 != 0;
        // Video has 200 to 20199 bytes and audio 1 to 60, so the mix covers bodies of many chunks
        // as well as tiny ones.
        const size_t length = video ? 200 + engine() % 20000 : 1 + engine() % 60;
        auto body = std::make_shared<const std::vector<uint8_t>>(numbered(length, uint8_t(i)));
        const auto type = video ? MessageType::Video : MessageType::Audio;
        const uint32_t cs = video ? 6 : 4;
        // Now and then one message jumps ahead by 2^24 and the next comes back, which brings
        // extended timestamps in between shared bodies.
        const uint32_t ts = uint32_t(i * 20) + (engine() % 50 == 0 ? 0x1000000 : 0);
        QVERIFY(copying.send(cs, type, 1, ts, std::span<const uint8_t>(*body)));
        QVERIFY(sharing.send(cs, type, 1, ts, body));
        if (i % 7 == 0)
            QVERIFY(sharing.send(3, MessageType::CommandAmf0, 0, 0, numbered(90, uint8_t(i))));
        if (i % 7 == 0)
            QVERIFY(copying.send(3, MessageType::CommandAmf0, 0, 0, numbered(90, uint8_t(i))));
        // Keeps one reference of the test's own to each body, so that the count can be checked at
        // the end.
        bodies.push_back(body);
        // Drain part of the queue, as a socket that takes what fits.
        for (int w = int(engine() % 4); w > 0 && sharing.pendingOutput() > 0; --w) {
            // The budget may run out in the middle of a piece. The next peek must then begin at
            // the byte after, even if messages were queued meanwhile.
            size_t budget = 1 + engine() % largestWrite;
            const size_t count = sharing.peekOutput(pieces);
            QVERIFY(count > 0);
            size_t took = 0;
            for (size_t k = 0; k < count && budget > 0; ++k) {
                const size_t n = std::min(budget, pieces[k].size());
                written.insert(written.end(), pieces[k].begin(), pieces[k].begin() + n);
                took += n;
                budget -= n;
            }
            // Peeking removes nothing. Exactly the bytes copied are reported here, or the output
            // would repeat or skip some.
            sharing.consumeOutput(took);
        }
    }
    // Makes sure that something is left, so that takeOutput() is also tried on a queue whose front
    // may be partly sent.
    QVERIFY(sharing.pendingOutput() > 0);
    const auto rest = sharing.takeOutput();
    written.insert(written.end(), rest.begin(), rest.end());
    QCOMPARE(sharing.pendingOutput(), size_t(0));
    const auto expected = copying.takeOutput();
    QCOMPARE(written.size(), expected.size());
    QVERIFY(written == expected);
    // Sent bodies are let go of: a player's queue holds only what it has not sent yet.
    for (const auto &body : bodies)
        QCOMPARE(body.use_count(), 1L);
}

// Runs with a core application and without a GUI. The .moc file has to be included because the
// Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestChunkStream)
#include "tst_ChunkStream.moc"
