/*
 * Checks a flat reader and writer of shared object messages against the tree-building
 * decodeSharedObject and encodeSharedObject, which serve as the reference. Byte rows are decoded
 * both ways and must agree on acceptance and on the events; what was accepted then goes back
 * through the writer, whose bytes must equal the encoder's. Helpers assemble the wire form by
 * hand, so malformed bodies can be made as easily as good ones. Further tests cut and alter
 * messages, reuse and move one reader, and reuse one writer after refusals and after its body was
 * taken.
 */
#include "rtmp/Messages.h"
#include "rtmp/SharedObjectReader.h"
#include "rtmp/SharedObjectWriter.h"
#include "rtmp/amf/Writer.h"

#include <QByteArray>
#include <QTest>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using namespace rtmp;
using amf::Value;

// Both types travel through QTest columns and QFETCH, which store them in QVariant and so need
// them known as metatypes. The macro has to stand at global scope, outside the unnamed namespace
// below.
Q_DECLARE_METATYPE(std::vector<uint8_t>)
Q_DECLARE_METATYPE(rtmp::SharedObjectMessage)

namespace {

using Bytes = std::vector<uint8_t>;

// fromHex skips characters that are not hex digits, so the test rows can group bytes with spaces:
// "0001 61" gives 00 01 61.
Bytes hex(const char *text)
{
    const QByteArray bytes = QByteArray::fromHex(QByteArray(text));
    return Bytes(bytes.begin(), bytes.end());
}

// Payloads are compared in this form because QCOMPARE can print a QByteArray when it fails, while
// a plain vector of bytes would give no readable output.
QByteArray toHex(std::span<const uint8_t> bytes)
{
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()))
        .toHex(' ');
}

// Only type and payload are set; the other fields of RawMessage keep their defaults. The type is
// narrowed to one byte, so a number that is no shared object type, such as 20, can be passed
// through a cast as well.
RawMessage raw(MessageType type, Bytes payload)
{
    RawMessage m;
    m.type = uint8_t(type);
    m.payload = std::move(payload);
    return m;
}

void append(Bytes &to, const Bytes &bytes)
{
    to.insert(to.end(), bytes.begin(), bytes.end());
}

// Big endian, and only the low 16 bits survive: 65535 gives ff ff, but 65536 would give 00 00.
// Keys passed to slot() must therefore stay within 65535 bytes, or the length would not match the
// text behind it.
Bytes u16(size_t v)
{
    return {uint8_t(v >> 8), uint8_t(v)};
}

Bytes u32(size_t v)
{
    return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

Bytes text(const std::string &s)
{
    return Bytes(s.begin(), s.end());
}

// A value behind the switch marker, as amf::Writer makes it.
Bytes amf3Value(const Value &v)
{
    Bytes out{0x11};
    append(out, amf::Writer::encodeAmf3(v).value());
    return out;
}

// No switch marker goes in front here: an AMF0 value begins directly with its own type marker, in
// both the slots of a type 19 body and the rows written by hand.
Bytes amf0Value(const Value &v)
{
    return amf::Writer::encodeAmf0(v).value();
}

// Key and value of one slot.
Bytes slot(const std::string &key, const Bytes &value)
{
    Bytes out = u16(key.size());
    append(out, text(key));
    append(out, value);
    return out;
}

// One event before framing. The data excludes the type byte and the length, which body() adds, so
// a row can hold wrong contents under a correct length. Rows that need a wrong length spell out
// the whole message in hex instead.
struct EventBytes
{
    uint8_t type;
    Bytes data;
};

// A body with the header "so", version 1, and the events with their lengths filled in; in
// type 16 with its leading byte.
Bytes body(bool amf3, const std::vector<EventBytes> &events)
{
    Bytes out;
    if (amf3)
        out.push_back(0);
    // The header in order: name length 2, "so", version 1, flags 0 for not persistent, then four
    // reserved bytes. That is 16 bytes, or 17 with the leading byte of type 16.
    append(out, hex("0002 736f 00000001 00000000 00000000"));
    for (const auto &event : events) {
        out.push_back(event.type);
        append(out, u32(event.data.size()));
        append(out, event.data);
    }
    return out;
}

// A small set of texts, so that long messages repeat the same strings. Tests index it with (i * 7)
// % 4 and expect the result to match camMicSync.
const char *states[] = {"microphone camera", "microphone null", "null camera", "null null"};

SharedObjectMessage camMicSync(size_t slotCount)
{
    // Slot i gets the key 4711000 + i * 37 and the text states[(i * 7) % 4], so i = 0, 1, 2, 3
    // picks the texts 0, 3, 2, 1 and then repeats. Other tests recompute both formulas to know
    // what to expect, so a change here has to be made there too. A count of 0 gives a message
    // without events.
    SharedObjectMessage so{"cammicSO-12", 7, false, {}};
    for (size_t i = 0; i < slotCount; ++i)
        so.events.push_back(SharedObjectEvent::change(std::to_string(4711000 + i * 37),
                                                      Value(states[(i * 7) % 4])));
    return so;
}

Limits limitsCase(int which)
{
    // The test rows carry a number instead of a Limits object. Each case tightens a single limit
    // and leaves the others at their defaults, so a refusal can be traced to that limit; 0 falls
    // to the default branch and changes nothing.
    Limits limits;
    switch (which) {
    case 1:
        limits.maxStringLength = 4;
        break;
    case 2:
        limits.maxValuesPerMessage = 1;
        break;
    case 3:
        limits.maxStringReferences = 0;
        break;
    case 4:
        limits.maxStringBytesPerMessage = 3;
        break;
    default:
        break;
    }
    return limits;
}

// The reader's events checked against the tree form, accessor by accessor.
void compareEvents(const SharedObjectReader &reader, const SharedObjectMessage &expected)
{
    QCOMPARE(std::string(reader.name()), expected.name);
    QCOMPARE(reader.version(), expected.version);
    QCOMPARE(reader.persistent(), expected.persistent);
    // QCOMPARE returns from this helper on a mismatch, which keeps the index into reader.events()
    // in range below. The return does not leave the calling test: it carries on, though the
    // failure is already recorded.
    QCOMPARE(reader.events().size(), expected.events.size());
    for (size_t i = 0; i < expected.events.size(); ++i) {
        const auto &event = reader.events()[i];
        const auto &want = expected.events[i];
        QCOMPARE(int(event.type()), int(want.type));
        QCOMPARE(std::string(event.key()), want.key);
        QVERIFY2(event.toEvent() == want, std::to_string(i).c_str());
        // The whole value is built first and compared, then each typed accessor is asked for the
        // same slot. Accessors of the wrong type are called too: for a text, number() must give
        // what asNumber() gives on the tree value, so the fallback results have to agree as well.
        const Value value = event.value();
        QVERIFY(value == want.value);
        QCOMPARE(int(event.valueType()), int(want.value.type()));
        QCOMPARE(std::string(event.textValue()), want.value.asString());
        // Comparing the bit patterns makes this exact. A NaN differs from itself under ==, and 0.0
        // equals -0.0, so comparing the doubles would fail on the first and miss a difference in
        // the second.
        QCOMPARE(std::bit_cast<uint64_t>(event.number()),
                 std::bit_cast<uint64_t>(want.value.asNumber()));
        QCOMPARE(event.integer(), want.value.asInteger());
        QCOMPARE(event.boolean(), want.value.asBool());
        if (want.type == SharedObjectEventType::Status)
            QCOMPARE(std::string(event.level()), want.level);
        // The form of std::equal with four iterators also fails when the two lists differ in
        // length, so a missing or extra argument is caught without reading past either end.
        QVERIFY(std::equal(event.arguments().begin(), event.arguments().end(),
                           want.arguments.begin(), want.arguments.end()));
    }
}

// What the writer makes of the reader's events and of the tree form, against the encoder.
void compareWriter(const SharedObjectReader &reader, const SharedObjectMessage &tree,
                   AmfEncoding encoding, const Limits &limits)
{
    // The encoder's result decides what is expected from both writers: if it refuses the tree,
    // each of them has to report a failure somewhere too, and only if it succeeds are the bytes
    // compared.
    const auto encoded = encodeSharedObject(tree, encoding, limits);
    SharedObjectWriter fromReader(limits);
    SharedObjectWriter fromTree(limits);
    bool readerOk =
        fromReader.start(encoding, reader.name(), reader.version(), reader.persistent());
    bool treeOk = fromTree.start(encoding, tree.name, tree.version, tree.persistent);
    // The write stands on the left of && so that it runs even after an earlier failure; the other
    // way round, short-circuiting would skip the remaining events. Once false, the flag stays
    // false.
    for (const auto &event : reader.events())
        readerOk = fromReader.writeEvent(event) && readerOk;
    for (const auto &event : tree.events)
        treeOk = fromTree.writeEvent(event) && treeOk;
    QCOMPARE(readerOk, encoded.ok());
    QCOMPARE(treeOk, encoded.ok());
    if (!encoded.ok())
        return;
    // Equal bytes from both sources mean that events read from a message and events built as a
    // tree are written alike, down to the choice between inline strings and references.
    QCOMPARE(toHex(fromReader.bytes()), toHex(encoded->payload));
    QCOMPARE(toHex(fromTree.bytes()), toHex(encoded->payload));
    // take() comes last because it ends the body; bytes() has to be compared before it. The taken
    // message must also carry the type that fits the encoding.
    const RawMessage taken = fromTree.take();
    QCOMPARE(taken.type, encoded->type);
    QVERIFY(taken.payload == encoded->payload);
}

} // namespace

// Qt Test pairs slots by name: a slot ending in _data fills a table, and the slot without the
// suffix runs once per row. Renaming one of a pair without the other would leave the test without
// its rows.
class TestSharedObjectFlat : public QObject
{
    Q_OBJECT

private slots:
    void sameAsTreeDecoder_data();
    void sameAsTreeDecoder();
    void everyCutOfAMessage_data();
    void everyCutOfAMessage();
    void inlineValuesAreViewsIntoTheBytes();
    void oneReaderForManyMessages();
    void writerMatchesEncoder_data();
    void writerMatchesEncoder();
    void writerRefusals_data();
    void writerRefusals();
    void writerIsReused();
};

void TestSharedObjectFlat::sameAsTreeDecoder_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<Bytes>("bytes");
    // Holds the number for limitsCase, not a limit itself. The ok column is the expected answer of
    // both decoders, so a row with false must be refused by each.
    QTest::addColumn<int>("limits");
    QTest::addColumn<bool>("ok");

    const int t16 = int(MessageType::SharedObjectAmf3);
    const int t19 = int(MessageType::SharedObjectAmf0);
    // Builds event type 4 with a single slot. Rows that need two slots in one event pass the
    // joined bytes in hex, since this always wraps one key and one value.
    auto change = [](const std::string &key, const Bytes &value) {
        return EventBytes{4, slot(key, value)};
    };
    auto amf3 = [&](const char *name, const Value &v) {
        QTest::newRow(name) << t16 << body(true, {change("k", amf3Value(v))}) << 0 << true;
    };
    auto amf0 = [&](const char *name, const Value &v) {
        QTest::newRow(name) << t19 << body(false, {change("k", amf0Value(v))}) << 0 << true;
    };

    QTest::newRow("cam/mic sync")
        << t16 << encodeSharedObject(camMicSync(1000), AmfEncoding::Amf3)->payload << 0 << true;
    // Written out by hand so that the lengths are checked independently of the helpers. Event 3
    // declares 0c, which is 12 bytes: two for the key length, one for "a", one for the number
    // marker and eight for the double 1.0. The flags are 2, which counts as persistent.
    QTest::newRow("every event, AMF0")
        << t19
        << hex("0005 7573657273 00000003 00000002 00000000"
               "01 00000000 02 00000000 03 0000000c 0001 61 00 3ff0000000000000"
               "04 00000008 0001 62 02 0002 6869 05 00000003 0001 61"
               "06 0000000b 02 0006 6f6e50696e67 01 01 07 0000000d 0004 636f6465 0005 6572726f72"
               "08 00000000 09 00000003 0001 62 0a 00000003 0001 63 0b 00000000")
        << 0 << true;
    // In event 6 the handler name is an AMF0 string, marker 02, while each argument has its own
    // switch marker 11: first 11 03 for true, then 11 0a for an object with one member "a" holding
    // the integer 1.
    QTest::newRow("every event, AMF3")
        << t16
        << body(true, {{1, {}},
                       {2, {}},
                       {3, slot("a", amf3Value(Value(1.5)))},
                       {4, slot("b", amf3Value(Value("hi")))},
                       {5, slot("a", {})},
                       {6, hex("02 0006 6f6e50696e67 11 03 11 0a 0b 01 03 61 04 01 01")},
                       {7, hex("0004 636f6465 0005 6572726f72")},
                       {8, {}},
                       {9, slot("b", {})},
                       {10, slot("c", {})},
                       {11, {}}})
        << 0 << true;
    // Surplus bytes inside the declared length are no error for events that need no data; the
    // length still says where the next event starts. The next row does the same behind the key of
    // a success event.
    QTest::newRow("events without data carry bytes anyway")
        << t19 << body(false, {{1, hex("ffff")}, {11, hex("00")}}) << 0 << true;
    QTest::newRow("success with bytes after the key")
        << t19 << body(false, {{5, hex("0001 61 05")}}) << 0 << true;
    // Flags of 1 must read as persistent just as the 2 used above does, and the reserved bytes may
    // hold anything, here ffffffff.
    QTest::newRow("persistent, any non-zero flags")
        << t19 << hex("0001 73 00000009 00000001 ffffffff") << 0 << true;
    QTest::newRow("no events") << t16 << hex("00 0000 00000000 00000000 00000000") << 0 << true;

    // The length 0e covers both slots: 0001 61 02 0001 78 is seven bytes, and there are two such
    // groups. One change event on the wire thus becomes several change events in the result.
    QTest::newRow("several slotCount in one change, AMF0")
        << t19
        << hex("0001 73 00000001 00000000 00000000 04 0000000e 0001 61 02 0001 78 0001 62 02 0001 "
               "79")
        << 0 << true;
    // The first value is a one-character text with header 03, which is length 1 shifted left with
    // the inline bit set. It takes index 0 in the string table, and 06 00 in the second slot
    // refers back to it. The table therefore has to live as long as the event, not the slot.
    QTest::newRow("several slotCount, AMF3 string reference to an earlier slot")
        << t16 << body(true, {{4, hex("0001 61 11 06 03 78 0001 62 11 06 00")}}) << 0 << true;
    // Here the reference comes from inside an object: 00 names the member with string 0 and 06 00
    // gives it the same string as value, so the object is {x: "x"}. Strings read inline in an
    // earlier slot must be in the table when a later slot needs the full decoder.
    QTest::newRow("several slotCount, object refers to a string of an earlier slot")
        << t16 << body(true, {{4, hex("0001 61 11 06 03 78 0001 62 11 0a 0b 01 00 06 00 01")}}) << 0
        << true;
    // The first slot holds an object {x: null}; 07 0000 in the second means object number 0 of the
    // same event.
    QTest::newRow("several slotCount, AMF0 reference to an earlier object")
        << t19 << body(false, {{4, hex("0001 61 03 0001 78 05 000009 0001 62 07 0000")}}) << 0
        << true;
    QTest::newRow("change without value") << t19 << body(false, {change("k", {})}) << 0 << true;
    QTest::newRow("several slotCount, the last without value")
        << t19 << body(false, {{4, hex("0001 61 02 0001 78 0001 62")}}) << 0 << true;
    QTest::newRow("request change without value")
        << t16 << body(true, {{3, slot("k", {})}}) << 0 << true;

    amf0("AMF0 number", Value(-2.25));
    amf0("AMF0 true", Value(true));
    QTest::newRow("AMF0 boolean 7 is true")
        << t19 << body(false, {change("k", hex("01 07"))}) << 0 << true;
    amf0("AMF0 false", Value(false));
    amf0("AMF0 string", Value("null camera"));
    amf0("AMF0 empty string", Value(""));
    amf0("AMF0 null", Value::null());
    amf0("AMF0 undefined", Value());
    // 70000 bytes do not fit the 16-bit length of a normal AMF0 string, so this takes the long
    // form with a 32-bit length.
    amf0("AMF0 long string", Value(std::string(70000, 'x')));
    amf0("AMF0 object", Value::object({{"a", Value(1.0)}, {"b", Value("x")}}));
    amf0("AMF0 typed object", Value::typedObject("T", {{"a", Value(true)}}));
    amf0("AMF0 strict array", Value::array({Value(1.0), Value::null()}));
    amf0("AMF0 ECMA array", Value::array({}, {{"x", Value(2.0)}}));
    amf0("AMF0 date", Value::date(1.5e12, 60));
    amf0("AMF0 XML document", Value::xmlDocument("<a/>"));
    amf0("AMF0 unsupported", Value::unsupported());
    QTest::newRow("AMF0 value switched to AMF3")
        << t19 << body(false, {change("k", amf3Value(Value::integer(5)))}) << 0 << true;

    amf3("AMF3 undefined", Value());
    amf3("AMF3 null", Value::null());
    amf3("AMF3 false", Value(false));
    amf3("AMF3 true", Value(true));
    amf3("AMF3 double", Value(0.1));
    amf3("AMF3 NaN", Value(std::numeric_limits<double>::quiet_NaN()));
    // These lie at the edges where an AMF3 integer grows by a byte: 127 takes one byte and 128
    // two, 16383 two and 16384 three, 2097151 three and 2097152 four. The last two are the largest
    // and smallest values that fit in 29 signed bits.
    for (int32_t i :
         {0, 1, -1, 127, 128, 16383, 16384, 2097151, 2097152, (1 << 28) - 1, -(1 << 28)}) {
        const std::string name = "AMF3 integer " + std::to_string(i);
        QTest::newRow(name.c_str())
            << t16 << body(true, {change("k", amf3Value(Value::integer(i)))}) << 0 << true;
    }
    // The first three bytes give seven bits each and the fourth gives all eight, so 29 one bits
    // come out, which is -1 once the sign is extended.
    QTest::newRow("AMF3 integer, four bytes all ones")
        << t16 << body(true, {change("k", hex("11 04 ff ff ff ff"))}) << 0 << true;
    // The length is stored as n * 2 + 1, so 64 becomes 129 and is the first length whose header
    // needs two bytes. Length 0 is the special case 01, which takes no place in the string table.
    for (size_t n : {0, 1, 64, 65535}) {
        const std::string name = "AMF3 string of " + std::to_string(n);
        QTest::newRow(name.c_str())
            << t16 << body(true, {change("k", amf3Value(Value(std::string(n, 'q'))))}) << 0 << true;
    }
    QTest::newRow("key of 65535 bytes")
        << t16 << body(true, {change(std::string(65535, 'k'), amf3Value(Value("v")))}) << 0 << true;
    QTest::newRow("empty key") << t16 << body(true, {change("", amf3Value(Value("v")))}) << 0
                               << true;
    amf3("AMF3 object", Value::object({{"a", Value::integer(1)}, {"b", Value("x")}}));
    amf3("AMF3 typed object", Value::typedObject("User", {{"id", Value("4711")}}));
    amf3("AMF3 array", Value::array({Value("a"), Value("a")}, {{"k", Value(true)}}));
    amf3("AMF3 date", Value::date(1.5e12));
    amf3("AMF3 byte array", Value::byteArray({1, 2, 3}));
    amf3("AMF3 XML", Value::xml("<a/>"));
    amf3("AMF3 XML document", Value::xmlDocument("<a/>"));

    // What the tree decoder refuses.
    QTest::newRow("not a shared object type")
        << 20 << hex("0001 73 00000001 00000000 00000000") << 0 << false;
    // Type 16 needs its leading byte and then a full header. The smallest body that passes is the
    // "no events" row: that byte, an empty name and three 32-bit fields.
    QTest::newRow("empty type 16") << t16 << Bytes{} << 0 << false;
    QTest::newRow("type 16, leading byte only") << t16 << hex("00") << 0 << false;
    QTest::newRow("short header") << t19 << hex("0005 7573") << 0 << false;
    QTest::newRow("header without reserved bytes")
        << t19 << hex("0001 73 00000001 00000000 0000") << 0 << false;
    QTest::newRow("event longer than the message")
        << t19 << hex("0001 73 00000001 00000000 00000000 04 7fffffff 0001 61") << 0 << false;
    // The event starts after a 15-byte header and its own five bytes, at position 20. In 32-bit
    // arithmetic 20 + ffffffff wraps to 19 and would look as if it fitted, so the length has to be
    // compared with the bytes that remain.
    QTest::newRow("event length ffffffff")
        << t19 << hex("0001 73 00000001 00000000 00000000 04 ffffffff") << 0 << false;
    QTest::newRow("event header cut")
        << t19 << hex("0001 73 00000001 00000000 00000000 04 0000") << 0 << false;
    QTest::newRow("unknown event 12") << t19 << body(false, {{12, {}}}) << 0 << false;
    QTest::newRow("event type 0") << t19 << body(false, {{0, {}}}) << 0 << false;
    // The first event is good by itself, but sameAsTreeDecoder expects an empty event list after
    // any refusal, so what was collected before the bad event must be dropped.
    QTest::newRow("unknown event after good ones")
        << t16 << body(true, {change("a", amf3Value(Value("x"))), {200, hex("00")}}) << 0 << false;
    QTest::newRow("change of no bytes") << t19 << body(false, {{4, {}}}) << 0 << false;
    QTest::newRow("key longer than the event")
        << t19 << body(false, {{5, hex("0009 61")}}) << 0 << false;
    QTest::newRow("change key longer than the event")
        << t16 << body(true, {{4, hex("0009 61")}}) << 0 << false;
    QTest::newRow("send message without handler")
        << t19 << body(false, {{6, hex("05")}}) << 0 << false;
    QTest::newRow("send message of no bytes") << t19 << body(false, {{6, {}}}) << 0 << false;
    QTest::newRow("status without level")
        << t19 << body(false, {{7, hex("0001 63")}}) << 0 << false;
    QTest::newRow("bad AMF0 marker") << t19 << body(false, {change("a", hex("0e"))}) << 0 << false;
    QTest::newRow("bad AMF3 marker")
        << t16 << body(true, {change("a", hex("11 12"))}) << 0 << false;
    QTest::newRow("switch marker alone")
        << t16 << body(true, {change("a", hex("11"))}) << 0 << false;
    QTest::newRow("AMF3 double cut")
        << t16 << body(true, {change("a", hex("11 05 3ff0"))}) << 0 << false;
    QTest::newRow("AMF0 number cut")
        << t19 << body(false, {change("a", hex("00 3ff0"))}) << 0 << false;
    QTest::newRow("AMF0 boolean cut") << t19 << body(false, {change("a", hex("01"))}) << 0 << false;
    // Both bytes have the high bit set, which announces another byte, and the message ends there.
    QTest::newRow("AMF3 integer cut")
        << t16 << body(true, {change("a", hex("11 04 81 81"))}) << 0 << false;
    // The header 0b means 5 bytes inline, since 5 * 2 + 1 is 11, but only one follows.
    QTest::newRow("AMF3 string past the end")
        << t16 << body(true, {change("a", hex("11 06 0b 61"))}) << 0 << false;
    QTest::newRow("AMF0 string past the end")
        << t19 << body(false, {change("a", hex("02 0005 61"))}) << 0 << false;
    // Index 0 is asked for while the table is empty: the key "a" is not an AMF3 string and does
    // not enter it.
    QTest::newRow("AMF3 string reference in a single slot")
        << t16 << body(true, {change("a", hex("11 06 00"))}) << 0 << false;
    // 06 02 means index 1, but only "x" at index 0 has been stored.
    QTest::newRow("AMF3 string reference past the table")
        << t16 << body(true, {{4, hex("0001 61 11 06 03 78 0001 62 11 06 02")}}) << 0 << false;
    // The first text is empty and is not stored, so 06 00 finds nothing. A reader that did store
    // it would wrongly accept this and shift every later index by one.
    QTest::newRow("empty string takes no slot in the table")
        << t16 << body(true, {{4, hex("0001 61 11 06 01 0001 62 11 06 00")}}) << 0 << false;
    // The same bytes as in the accepted row with two slots, but spread over two events. The string
    // table starts empty for each event, so the reference in the second has no target.
    QTest::newRow("references do not reach across events")
        << t16 << body(true, {change("a", hex("11 06 03 78")), change("b", hex("11 06 00"))}) << 0
        << false;
    QTest::newRow("AMF0 reference without object")
        << t19 << body(false, {change("a", hex("07 0000"))}) << 0 << false;
    QTest::newRow("second slot bad")
        << t19 << body(false, {{4, hex("0001 61 02 0001 78 0001 62 0e")}}) << 0 << false;
    QTest::newRow("second slot key cut")
        << t19 << body(false, {{4, hex("0001 61 05 00")}}) << 0 << false;

    // The same Limits hold.
    QTest::newRow("key longer than the string limit")
        << t16 << body(true, {change("abcde", amf3Value(Value("x")))}) << 1 << false;
    QTest::newRow("AMF3 text longer than the string limit")
        << t16 << body(true, {change("k", amf3Value(Value("abcde")))}) << 1 << false;
    QTest::newRow("AMF0 text longer than the string limit")
        << t19 << body(false, {change("k", amf0Value(Value("abcde")))}) << 1 << false;
    QTest::newRow("name longer than the string limit")
        << t19 << hex("0005 6162636465 00000001 00000000 00000000") << 1 << false;
    QTest::newRow("status code longer than the string limit")
        << t19 << body(false, {{7, hex("0005 6162636465 0000")}}) << 1 << false;
    // Key and text have exactly four bytes, the limit itself; the five-byte "abcde" in the rows
    // above is the first length refused.
    QTest::newRow("texts within the string limit")
        << t16 << body(true, {change("abcd", amf3Value(Value("wxyz")))}) << 1 << true;
    // The limit of one value applies to each event on its own, so two events with one value each
    // pass. The next row puts two slots in one event and exceeds it.
    QTest::newRow("one value per event allowed, one given")
        << t16
        << body(true, {change("a", amf3Value(Value(1.0))), change("b", amf3Value(Value(1.0)))}) << 2
        << true;
    QTest::newRow("one value per event allowed, two given")
        << t19 << body(false, {{4, hex("0001 61 05 0001 62 05")}}) << 2 << false;
    // A non-empty AMF3 text needs a place in the reference table even if nothing refers to it
    // later, so with room for none it is refused. Empty text takes no place, and AMF0 has no
    // string table, which is why the next two rows pass.
    QTest::newRow("no string references allowed, text given")
        << t16 << body(true, {change("k", amf3Value(Value("x")))}) << 3 << false;
    QTest::newRow("no string references allowed, empty text")
        << t16 << body(true, {change("k", amf3Value(Value("")))}) << 3 << true;
    QTest::newRow("no string references allowed, AMF0 text")
        << t19 << body(false, {change("k", amf0Value(Value("x")))}) << 3 << true;
    // Key and value draw on the same budget of 3: "ab" and "cd" make 4 bytes. In the next row each
    // event uses 2 + 1 = 3, which passes because the count starts again with each event.
    QTest::newRow("text bytes of an event over the budget")
        << t16 << body(true, {change("ab", amf3Value(Value("cd")))}) << 4 << false;
    QTest::newRow("text bytes counted per event")
        << t16
        << body(true, {change("ab", amf3Value(Value("c"))), change("de", amf3Value(Value("f")))})
        << 4 << true;
    QTest::newRow("status texts over the budget")
        << t19 << body(false, {{7, hex("0002 6162 0002 6364")}}) << 4 << false;
}

void TestSharedObjectFlat::sameAsTreeDecoder()
{
    QFETCH(int, type);
    QFETCH(Bytes, bytes);
    QFETCH(int, limits);
    QFETCH(bool, ok);
    const Limits bounds = limitsCase(limits);
    const RawMessage message = raw(MessageType(type), bytes);
    const auto tree = decodeSharedObject(message, bounds);
    // The reference decoder is held to the expected answer first, so a wrong row shows up here and
    // is not mistaken for a fault of the reader.
    QCOMPARE(tree.ok(), ok);

    SharedObjectReader reader(bounds);
    QCOMPARE(reader.parse(message), ok);
    QCOMPARE(reader.ok(), ok);
    // A refused message must leave an error text and no events. The return is needed because there
    // is no tree to compare with.
    if (!ok) {
        QVERIFY(!reader.errorText().empty());
        QVERIFY(reader.events().empty());
        return;
    }
    QVERIFY(reader.errorText().empty());
    compareEvents(reader, tree.value());
    QVERIFY(reader.toMessage() == tree.value());
    const auto encoding =
        type == int(MessageType::SharedObjectAmf3) ? AmfEncoding::Amf3 : AmfEncoding::Amf0;
    QCOMPARE(int(reader.encoding()), int(encoding));
    // The writers get the same limits as the reader, so rows with tight limits check them in both
    // directions.
    compareWriter(reader, tree.value(), encoding, bounds);
}

void TestSharedObjectFlat::everyCutOfAMessage_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<Bytes>("bytes");
    // The test parses once per cut and three times per byte, so the work grows with the square of
    // the message length. Three slots keep it short while still giving repeated structure.
    QTest::newRow("cam/mic") << int(MessageType::SharedObjectAmf3)
                             << encodeSharedObject(camMicSync(3), AmfEncoding::Amf3)->payload;
    SharedObjectMessage mixed{"mixed", 2, true, {}};
    mixed.events = {SharedObjectEvent::use(),
                    SharedObjectEvent::change("a", Value::object({{"x", Value("y")}})),
                    SharedObjectEvent::change("b", Value::integer(300)),
                    SharedObjectEvent::sendMessage("f", {Value(1.0), Value("z")}),
                    SharedObjectEvent::status("c", "l"),
                    SharedObjectEvent::remove("a")};
    QTest::newRow("mixed, AMF3") << int(MessageType::SharedObjectAmf3)
                                 << encodeSharedObject(mixed, AmfEncoding::Amf3)->payload;
    QTest::newRow("mixed, AMF0") << int(MessageType::SharedObjectAmf0)
                                 << encodeSharedObject(mixed, AmfEncoding::Amf0)->payload;
}

void TestSharedObjectFlat::everyCutOfAMessage()
{
    QFETCH(int, type);
    QFETCH(Bytes, bytes);
    // One reader serves all the variants of a row, so state left over from a refused parse would
    // show up as a wrong answer on a later one.
    SharedObjectReader reader;
    // Cut anywhere, and with an event length that claims one byte less or more than there is.
    for (size_t n = 0; n <= bytes.size(); ++n) {
        // The loop includes n = 0 and the full size. A cut exactly between two events is a shorter
        // but valid message, which is why the expected answer is taken from the decoder each time.
        const RawMessage cut = raw(MessageType(type), Bytes(bytes.begin(), bytes.begin() + n));
        const auto tree = decodeSharedObject(cut);
        QCOMPARE(reader.parse(cut), tree.ok());
        if (tree.ok())
            QVERIFY(reader.toMessage() == tree.value());
    }
    for (size_t at = 0; at < bytes.size(); ++at) {
        for (int delta : {-1, 1, 0x40}) {
            Bytes changed = bytes;
            // The cast wraps, so 00 - 1 gives ff and ff + 1 gives 00. Every position is changed,
            // which hits type bytes, markers, references and header fields as well as lengths.
            changed[at] = uint8_t(changed[at] + delta);
            const RawMessage message = raw(MessageType(type), changed);
            const auto tree = decodeSharedObject(message);
            QCOMPARE(reader.parse(message), tree.ok());
            if (tree.ok())
                QVERIFY(reader.toMessage() == tree.value());
        }
    }
}

void TestSharedObjectFlat::inlineValuesAreViewsIntoTheBytes()
{
    // The message is kept in a variable because the reader's views point into its payload; they
    // would dangle if it were destroyed before the checks.
    const RawMessage message = encodeSharedObject(camMicSync(20), AmfEncoding::Amf3).value();
    SharedObjectReader reader;
    QVERIFY(reader.parse(message));
    const char *begin = reinterpret_cast<const char *>(message.payload.data());
    const char *end = begin + message.payload.size();
    auto inside = [&](std::string_view v) {
        // Equality with end is allowed, since the text of the last slot finishes at the last byte
        // of the payload.
        return v.data() >= begin && v.data() + v.size() <= end;
    };
    QVERIFY(inside(reader.name()));
    QCOMPARE(reader.events().size(), size_t(20));
    for (size_t i = 0; i < reader.events().size(); ++i) {
        const auto &event = reader.events()[i];
        // Plain texts must not be built as a tree; the event only records where they lie in the
        // message.
        QVERIFY(!event.holdsTree());
        QVERIFY(inside(event.key()));
        QVERIFY(inside(event.textValue()));
        QCOMPARE(event.key(), std::string_view(std::to_string(4711000 + i * 37)));
        QCOMPARE(event.textValue(), std::string_view(states[(i * 7) % 4]));
    }
}

void TestSharedObjectFlat::oneReaderForManyMessages()
{
    SharedObjectMessage mixed{"m", 1, false, {}};
    mixed.events = {SharedObjectEvent::change("o", Value::object({{"x", Value("y")}})),
                    SharedObjectEvent::sendMessage("f", {Value(1.0)}),
                    SharedObjectEvent::change("s", Value("t"))};
    // The order mixes large, small, refused, compound and empty messages, so each parse follows
    // one that left a different state. Later lines use fixed positions: 0 is the message with 1000
    // events and 3 is the mixed one in AMF3.
    const std::vector<RawMessage> messages = {
        encodeSharedObject(camMicSync(1000), AmfEncoding::Amf3).value(),
        encodeSharedObject(camMicSync(2), AmfEncoding::Amf0).value(),
        raw(MessageType::SharedObjectAmf0, hex("0001 73 00000001 00000000 00000000 0c 00000000")),
        encodeSharedObject(mixed, AmfEncoding::Amf3).value(),
        encodeSharedObject(camMicSync(0), AmfEncoding::Amf3).value(),
        encodeSharedObject(camMicSync(300), AmfEncoding::Amf3).value(),
        encodeSharedObject(mixed, AmfEncoding::Amf0).value(),
    };
    SharedObjectReader reader;
    // The second round puts the first message directly after the last, and lets the refused one
    // meet a reader that has already grown.
    for (int round = 0; round < 2; ++round) {
        for (const auto &message : messages) {
            const auto tree = decodeSharedObject(message);
            QCOMPARE(reader.parse(message), tree.ok());
            if (tree.ok())
                compareEvents(reader, tree.value());
            else
                QVERIFY(QString::fromStdString(reader.errorText()).contains("type 12"));
        }
    }
    SharedObjectReader moved = std::move(reader);
    QVERIFY(moved.parse(messages[3]));
    // Moving must carry over plain texts as well as object values, hence the full comparison with
    // the mixed message. The source has to end up with no events, not with views of what it gave
    // away.
    SharedObjectReader other = std::move(moved);
    compareEvents(other, mixed);
    QVERIFY(moved.events().empty());
    moved = std::move(other);
    compareEvents(moved, mixed);
    QVERIFY(other.events().empty());
    // A reader that was moved from must be able to parse again, here the message with 1000 events.
    QVERIFY(other.parse(messages[0]));
    QCOMPARE(other.events().size(), size_t(1000));
}

void TestSharedObjectFlat::writerMatchesEncoder_data()
{
    QTest::addColumn<SharedObjectMessage>("message");
    QTest::newRow("cam/mic sync") << camMicSync(1000);
    // The version uses all 32 bits, so a signed or narrowed field would change it.
    SharedObjectMessage every{"every", 0xFFFFFFFFu, true, {}};
    every.events = {
        SharedObjectEvent::use(),
        SharedObjectEvent::release(),
        SharedObjectEvent::requestChange("a", Value(1.5)),
        SharedObjectEvent::change("b", Value("hi")),
        SharedObjectEvent::success("a"),
        SharedObjectEvent::sendMessage("onPing", {Value(true), Value::object({{"a", Value("a")}})}),
        SharedObjectEvent::status("code", "error"),
        SharedObjectEvent::clear(),
        SharedObjectEvent::remove("b"),
        SharedObjectEvent::requestRemove("c"),
        SharedObjectEvent::useSuccess()};
    QTest::newRow("every event") << every;
    SharedObjectMessage scalars{"", 0, false, {}};
    // The last four values lie outside the 29-bit range of an AMF3 integer, which runs from
    // -268435456 to 268435455, so they cannot be written as one.
    for (int32_t i : {0, 1, -1, 127, 128, 16383, 16384, 2097151, 2097152, (1 << 28) - 1, -(1 << 28),
                      1 << 28, -(1 << 28) - 1, INT32_MAX, INT32_MIN})
        scalars.events.push_back(SharedObjectEvent::change("i", Value::integer(i)));
    for (double d : {0.0, -0.0, 1e300, std::numeric_limits<double>::infinity()})
        scalars.events.push_back(SharedObjectEvent::change("d", Value(d)));
    // 65535 is the longest text for a normal AMF0 string and 65536 the first that needs the long
    // form. 0 and 64 lie at the edges of the AMF3 header described for the reader rows.
    for (size_t n : {0, 1, 64, 127, 128, 65535, 65536, 70000})
        scalars.events.push_back(SharedObjectEvent::change("s", Value(std::string(n, 's'))));
    scalars.events.push_back(SharedObjectEvent::requestChange("b", Value(false)));
    scalars.events.push_back(SharedObjectEvent::change("b", Value(true)));
    scalars.events.push_back(SharedObjectEvent::change("n", Value::null()));
    scalars.events.push_back(SharedObjectEvent::change("u", Value()));
    scalars.events.push_back(SharedObjectEvent::change("x", Value::unsupported()));
    scalars.events.push_back(SharedObjectEvent::change(std::string(65535, 'k'), Value("v")));
    QTest::newRow("scalars at their edges") << scalars;
    SharedObjectMessage compound{"c", 1, false, {}};
    // Texts and member names repeat inside one value, so in AMF3 the second "x" can be a reference
    // and both sides have to make the same choice.
    compound.events = {
        SharedObjectEvent::change("o", Value::object({{"x", Value("x")}, {"y", Value("x")}})),
        SharedObjectEvent::change("a", Value::array({Value(1.0), Value("x")}, {{"k", Value()}})),
        SharedObjectEvent::change("d", Value::date(1e12, 0)),
        SharedObjectEvent::change("t", Value::typedObject("T", {{"v", Value::integer(3)}})),
        SharedObjectEvent::change("x", Value::xmlDocument("<x/>")),
        SharedObjectEvent::change("ba", Value::byteArray({9, 8}))};
    QTest::newRow("compound values") << compound;
}

void TestSharedObjectFlat::writerMatchesEncoder()
{
    QFETCH(SharedObjectMessage, message);
    for (auto encoding : {AmfEncoding::Amf0, AmfEncoding::Amf3}) {
        const auto encoded = encodeSharedObject(message, encoding);
        QVERIFY2(encoded.ok(), encoded.error().c_str());
        // The encoded message is declared before the reader and so outlives it, which the views
        // require.
        SharedObjectReader reader;
        QVERIFY2(reader.parse(encoded.value()), reader.errorText().c_str());
        compareWriter(reader, message, encoding, {});
    }
}

void TestSharedObjectFlat::writerRefusals_data()
{
    QTest::addColumn<SharedObjectMessage>("message");
    QTest::addColumn<int>("limits");
    // Holds a fragment that the writer's error text must contain, so a refusal for another reason
    // does not pass.
    QTest::addColumn<QString>("error");
    QTest::newRow("key of 65536 bytes")
        << SharedObjectMessage{"n",
                               1,
                               false,
                               {SharedObjectEvent::change(std::string(65536, 'k'), Value(1.0))}}
        << 0 << "key";
    QTest::newRow("success key of 65536 bytes")
        << SharedObjectMessage{"n", 1, false, {SharedObjectEvent::success(std::string(65536, 'k'))}}
        << 0 << "key";
    QTest::newRow("status level of 65536 bytes")
        << SharedObjectMessage{"n",
                               1,
                               false,
                               {SharedObjectEvent::status("c", std::string(65536, 'l'))}}
        << 0 << "status";
    QTest::newRow("text without room in the reference table")
        << SharedObjectMessage{"n", 1, false, {SharedObjectEvent::change("k", Value("v"))}} << 3
        << "change";
    QTest::newRow("unknown event type")
        << SharedObjectMessage{"n",
                               1,
                               false,
                               {SharedObjectEvent{SharedObjectEventType(12), "k", {}, {}, {}}}}
        << 0 << "type 12";
}

void TestSharedObjectFlat::writerRefusals()
{
    QFETCH(SharedObjectMessage, message);
    QFETCH(int, limits);
    QFETCH(QString, error);
    const Limits bounds = limitsCase(limits);
    // In AMF3, where the reference table is in play.
    QVERIFY(!encodeSharedObject(message, AmfEncoding::Amf3, bounds).ok());
    SharedObjectWriter writer(bounds);
    QVERIFY(writer.start(AmfEncoding::Amf3, message.name, message.version, message.persistent));
    QVERIFY(writer.writeUse());
    // A copy is needed: bytes() shows the writer's own buffer, so a kept view would change with it
    // and the comparison after the refusal would prove nothing.
    const Bytes before(writer.bytes().begin(), writer.bytes().end());
    QVERIFY(!writer.writeEvent(message.events[0]));
    QVERIFY2(QString::fromStdString(writer.errorText()).contains(error),
             writer.errorText().c_str());
    QVERIFY(Bytes(writer.bytes().begin(), writer.bytes().end()) == before);
    // The body stays usable.
    QVERIFY(writer.writeClear());
    // A clear event has no data, so it adds exactly its type byte and four length bytes. A partly
    // written event left behind by the refusal would make the total larger.
    QCOMPARE(writer.size(), before.size() + 5);
}

void TestSharedObjectFlat::writerIsReused()
{
    SharedObjectWriter writer;
    QVERIFY(!writer.writeUse()); // nothing started
    QVERIFY(!writer.start(AmfEncoding::Amf0, std::string(65536, 'n'), 1, false));
    // The start before this was refused because a name of 65536 bytes does not fit its 16-bit
    // length, so there is still no body to write to.
    QVERIFY(!writer.writeUse());
    QVERIFY(!writer.writeChangeNumber("k", 1.0, SharedObjectEventType::Success));
    // Going from 1000 slots to 3, then 0, then 200 shows whether start() clears the previous body
    // and its string table. No take() comes in between, so each start() has to discard what was
    // there.
    for (size_t slotCount : {1000, 3, 0, 200}) {
        const auto so = camMicSync(slotCount);
        QVERIFY(writer.start(AmfEncoding::Amf3, so.name, so.version, so.persistent));
        for (size_t i = 0; i < slotCount; ++i)
            QVERIFY(writer.writeChangeText(so.events[i].key, states[(i * 7) % 4]));
        const auto encoded = encodeSharedObject(so, AmfEncoding::Amf3);
        QCOMPARE(toHex(writer.bytes()), toHex(encoded->payload));
    }
    // The body taken is the one from the last pass of the loop, which is why it is compared with
    // 200 slots; changing the list above means changing that number.
    const RawMessage taken = writer.take();
    QCOMPARE(taken.type, uint8_t(MessageType::SharedObjectAmf3));
    QVERIFY(taken.payload == encodeSharedObject(camMicSync(200), AmfEncoding::Amf3)->payload);
    QVERIFY(!writer.writeUse()); // take() ended the body
    QVERIFY(writer.start(AmfEncoding::Amf0, "x", 2, true));
    QVERIFY(writer.writeRequestRemove("k"));
    // takeBytes() hands out the payload alone, without a message type, and it also shows that the
    // writer works again after take() and in the other encoding.
    QVERIFY(writer.takeBytes() ==
            encodeSharedObject({"x", 2, true, {SharedObjectEvent::requestRemove("k")}},
                               AmfEncoding::Amf0)
                ->payload);
}

// No application object is created, since nothing here needs an event loop. The generated moc code
// has to be included below because the class with Q_OBJECT is declared in a source file and not in
// a header.
QTEST_APPLESS_MAIN(TestSharedObjectFlat)
#include "tst_SharedObjectFlat.moc"
