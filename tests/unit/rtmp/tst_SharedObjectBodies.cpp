// Shared-object bodies as peers send them, every event and value kind, cut and bent, against
// the tree codec: what it accepts, what it refuses, and that what it accepts is written back to
// bodies it reads the same.

#include "rtmp/Messages.h"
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

// Builds shared-object message bodies byte by byte or with the encoder, feeds them to
// decodeSharedObject and checks the verdict. A body that is accepted goes through
// checkWrittenBack, which encodes the decoded message, decodes that and encodes once more, so the
// decoded form is the reference and not the original bytes. The _data slots fill tables in which
// the bounds travel as a case number that limitsCase turns into Limits. Further tests cut and
// alter whole bodies, start from messages instead of bytes, and check what the encoder refuses.
// Both types are declared as metatypes because they are carried in test table columns.
Q_DECLARE_METATYPE(std::vector<uint8_t>)
Q_DECLARE_METATYPE(rtmp::SharedObjectMessage)

namespace {

using Bytes = std::vector<uint8_t>;

// fromHex skips characters that are not hex digits, so the spaces in the literals merely group
// fields and may fall anywhere between bytes.
Bytes hex(const char *text)
{
    const QByteArray bytes = QByteArray::fromHex(QByteArray(text));
    return Bytes(bytes.begin(), bytes.end());
}

// Turns bytes into spaced hex so that a failed comparison or a warning prints something readable.
QByteArray toHex(std::span<const uint8_t> bytes)
{
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()))
        .toHex(' ');
}

// Fills in type and payload alone; the other fields of the message keep their defaults.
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

// Big-endian, with anything above 16 bits dropped: 65535 gives ff ff, but 65536 would give 00 00.
// Keys passed through slot() must therefore stay within 65535 bytes.
Bytes u16(size_t v)
{
    return {uint8_t(v >> 8), uint8_t(v)};
}

// Big-endian like u16, for the length field of an event.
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

// A bare AMF0 value, without the 0x11 marker that amf3Value puts in front.
Bytes amf0Value(const Value &v)
{
    return amf::Writer::encodeAmf0(v).value();
}

// Key and value of one slot.
Bytes slot(const std::string &key, const Bytes &value)
{
    // The key goes in as a 16-bit length and its bytes, with no type marker. An empty value leaves
    // just the key, which is also the whole data of events 5, 9 and 10.
    Bytes out = u16(key.size());
    append(out, text(key));
    append(out, value);
    return out;
}

// The type is a plain byte and not the enum, so that rows can also carry event types the codec
// does not know, such as 0, 12 or 200.
struct EventBytes
{
    uint8_t type;
    Bytes data;
};

// A body with the header "so", version 1, and the events with their lengths filled in; in
// type 16 with its leading byte.
Bytes body(bool amf3, const std::vector<EventBytes> &events)
{
    // For example, one change of "a" to the byte 0e has the data 00 01 61 0e and is appended as 04
    // 00000004 0001610e. Lengths come from the real data, so rows that need a wrong length spell
    // out the whole message in hex instead.
    Bytes out;
    if (amf3)
        out.push_back(0);
    append(out, hex("0002 736f 00000001 00000000 00000000"));
    for (const auto &event : events) {
        out.push_back(event.type);
        append(out, u32(event.data.size()));
        append(out, event.data);
    }
    return out;
}

const char *states[] = {"microphone camera", "microphone null", "null camera", "null null"};

// Keys go up in steps of 37 from 4711000, and the index (i * 7) % 4 runs 0, 3, 2, 1 and then
// repeats. Three slots thus give "microphone camera", "null null" and "null camera", and larger
// counts keep repeating the same four texts, which exercises a long message of recurring strings.
SharedObjectMessage camMicSync(size_t slotCount)
{
    SharedObjectMessage so{"cammicSO-12", 7, false, {}};
    for (size_t i = 0; i < slotCount; ++i)
        so.events.push_back(SharedObjectEvent::change(std::to_string(4711000 + i * 37),
                                                      Value(states[(i * 7) % 4])));
    return so;
}

// The numbers are the values of the "limits" columns. 0, like any number without a case, leaves
// the default Limits; each other case tightens one bound, so a refusal in a row points to that
// bound.
Limits limitsCase(int which)
{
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

// Written back in its own encoding, a decoded body reads as the same message (in AMF0, which
// has no integers, an AMF3 integer behind the switch comes back a number), and writing that again
// gives the same bytes.
void checkWrittenBack(const SharedObjectMessage &decoded, AmfEncoding encoding,
                      const Limits &limits = {})
{
    // The QVERIFY and QCOMPARE macros return from this function alone when they fail. A caller
    // that must stop has to ask QTest::currentTestFailed() afterwards.
    const auto encoded = encodeSharedObject(decoded, encoding, limits);
    QVERIFY2(encoded.ok(), encoded.ok() ? "" : encoded.error().c_str());
    const auto again = decodeSharedObject(encoded.value(), limits);
    QVERIFY2(again.ok(), again.ok() ? "" : again.error().c_str());
    // In AMF3 the messages are compared whole. The NaN row comes through here too, so the
    // comparison has to count a NaN as equal to itself.
    if (encoding == AmfEncoding::Amf3) {
        QVERIFY(again.value() == decoded);
    } else {
        // The counts are compared first because the loop indexes both lists by the size of one; a
        // mismatch returns before an index can run past the end.
        QCOMPARE(again->events.size(), decoded.events.size());
        for (size_t i = 0; i < decoded.events.size(); ++i) {
            // Comparing the AMF0 bytes instead of the values lets an integer 5 match the number
            // 5.0 it became, since both are written as the same AMF0 number.
            auto sameInAmf0 = [](const Value &a, const Value &b) {
                return amf::Writer::encodeAmf0(a).value() == amf::Writer::encodeAmf0(b).value();
            };
            const auto &was = decoded.events[i];
            const auto &is = again->events[i];
            QCOMPARE(int(is.type), int(was.type));
            QCOMPARE(is.key, was.key);
            QCOMPARE(is.level, was.level);
            QVERIFY(sameInAmf0(is.value, was.value));
            // As with the events, equal counts have to be established before the arguments are
            // indexed.
            QCOMPARE(is.arguments.size(), was.arguments.size());
            for (size_t j = 0; j < was.arguments.size(); ++j)
                QVERIFY(sameInAmf0(is.arguments[j], was.arguments[j]));
        }
    }
    // Compares the second writing with the first and not with the bytes the test began with. Those
    // may differ rightly: a boolean sent as 7 or stray bytes in an event need not survive the
    // first writing.
    const auto twice = encodeSharedObject(again.value(), encoding, limits);
    QVERIFY(twice.ok());
    QCOMPARE(toHex(twice->payload), toHex(encoded->payload));
}

// Any type other than the AMF3 one maps to AMF0. That is enough because the row with type 20 is
// expected to be refused before its encoding is asked for.
AmfEncoding encodingOf(int type)
{
    return type == int(MessageType::SharedObjectAmf3) ? AmfEncoding::Amf3 : AmfEncoding::Amf0;
}

} // namespace

// Qt Test pairs each test with the slot of the same name plus _data and runs the test once per
// row. The two names have to be changed together.
class TestSharedObjectBodies : public QObject
{
    Q_OBJECT

private slots:
    void decodedAndWrittenBack_data();
    void decodedAndWrittenBack();
    void everyCutOfAMessage_data();
    void everyCutOfAMessage();
    void messagesAtTheirEdges_data();
    void messagesAtTheirEdges();
    void encoderRefusals_data();
    void encoderRefusals();
};

void TestSharedObjectBodies::decodedAndWrittenBack_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<Bytes>("bytes");
    QTest::addColumn<int>("limits");
    QTest::addColumn<bool>("ok");

    // Kept as int because the "type" column is int; QFETCH needs exactly the type the column was
    // declared with.
    const int t16 = int(MessageType::SharedObjectAmf3);
    const int t19 = int(MessageType::SharedObjectAmf0);
    // Event type 4 with one slot. Rows with several slots in one event write the data in hex
    // instead, since this makes a single key and value.
    auto change = [](const std::string &key, const Bytes &value) {
        return EventBytes{4, slot(key, value)};
    };
    // One accepted row with default limits: a type 16 body whose value sits behind the switch
    // marker.
    auto amf3 = [&](const char *name, const Value &v) {
        QTest::newRow(name) << t16 << body(true, {change("k", amf3Value(v))}) << 0 << true;
    };
    // The type 19 counterpart of the lambda above, without a leading byte and without the marker.
    auto amf0 = [&](const char *name, const Value &v) {
        QTest::newRow(name) << t19 << body(false, {change("k", amf0Value(v))}) << 0 << true;
    };

    QTest::newRow("cam/mic sync")
        << t16 << encodeSharedObject(camMicSync(1000), AmfEncoding::Amf3)->payload << 0 << true;
    // Lengths are spelled out here, so an edit must keep them right. The change of "b" is 3 bytes
    // of key, 1 of marker, 2 of length and 2 of text, hence 00000008.
    QTest::newRow("every event, AMF0")
        << t19
        << hex("0005 7573657273 00000003 00000002 00000000"
               "01 00000000 02 00000000 03 0000000c 0001 61 00 3ff0000000000000"
               "04 00000008 0001 62 02 0002 6869 05 00000003 0001 61"
               "06 0000000b 02 0006 6f6e50696e67 01 01 07 0000000d 0004 636f6465 0005 6572726f72"
               "08 00000000 09 00000003 0001 62 0a 00000003 0001 63 0b 00000000")
        << 0 << true;
    // The handler name of event 6 stays an AMF0 string (02 0006 ...) even in type 16, while its
    // two arguments, true and an object with a = 1, each have their own 11 marker.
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
    // Events 1 and 11 have no use for data, yet data is stepped over by its length and not
    // refused.
    QTest::newRow("events without data carry bytes anyway")
        << t19 << body(false, {{1, hex("ffff")}, {11, hex("00")}}) << 0 << true;
    QTest::newRow("success with bytes after the key")
        << t19 << body(false, {{5, hex("0001 61 05")}}) << 0 << true;
    QTest::newRow("persistent, any non-zero flags")
        << t19 << hex("0001 73 00000009 00000001 ffffffff") << 0 << true;
    QTest::newRow("no events") << t16 << hex("00 0000 00000000 00000000 00000000") << 0 << true;

    // One change may hold several slots back to back: two of 7 bytes each make the length
    // 0000000e. The event length alone says where the list ends.
    QTest::newRow("several slotCount in one change, AMF0")
        << t19
        << hex("0001 73 00000001 00000000 00000000 04 0000000e 0001 61 02 0001 78 0001 62 02 0001 "
               "79")
        << 0 << true;
    // 06 03 78 is the inline text "x", which becomes entry 0 of the string table; 06 00 in the
    // next slot refers to it. The table therefore has to live on from slot to slot within an
    // event.
    QTest::newRow("several slotCount, AMF3 string reference to an earlier slot")
        << t16 << body(true, {{4, hex("0001 61 11 06 03 78 0001 62 11 06 00")}}) << 0 << true;
    // Here both the property name (00) and its value (06 00) are references to entry 0, so slot
    // "b" reads as an object whose x is "x".
    QTest::newRow("several slotCount, object refers to a string of an earlier slot")
        << t16 << body(true, {{4, hex("0001 61 11 06 03 78 0001 62 11 0a 0b 01 00 06 00 01")}}) << 0
        << true;
    // AMF0 keeps a table of objects in the same way: 07 0000 in slot "b" names the object that
    // slot "a" began with.
    QTest::newRow("several slotCount, AMF0 reference to an earlier object")
        << t19 << body(false, {{4, hex("0001 61 03 0001 78 05 000009 0001 62 07 0000")}}) << 0
        << true;
    // A key with nothing after it is a valid change. An event with no bytes at all is not, as the
    // row "change of no bytes" shows.
    QTest::newRow("change without value") << t19 << body(false, {change("k", {})}) << 0 << true;
    QTest::newRow("several slotCount, the last without value")
        << t19 << body(false, {{4, hex("0001 61 02 0001 78 0001 62")}}) << 0 << true;
    QTest::newRow("request change without value")
        << t16 << body(true, {{3, slot("k", {})}}) << 0 << true;

    amf0("AMF0 number", Value(-2.25));
    amf0("AMF0 true", Value(true));
    // Given in hex because the point is a byte other than 0 and 1: any non-zero byte has to read
    // as true.
    QTest::newRow("AMF0 boolean 7 is true")
        << t19 << body(false, {change("k", hex("01 07"))}) << 0 << true;
    amf0("AMF0 false", Value(false));
    amf0("AMF0 string", Value("null camera"));
    amf0("AMF0 empty string", Value(""));
    amf0("AMF0 null", Value::null());
    amf0("AMF0 undefined", Value());
    // 70000 bytes do not fit the 16-bit length of a plain AMF0 string, so this takes the long
    // string form with its 32-bit length.
    amf0("AMF0 long string", Value(std::string(70000, 'x')));
    amf0("AMF0 object", Value::object({{"a", Value(1.0)}, {"b", Value("x")}}));
    amf0("AMF0 typed object", Value::typedObject("T", {{"a", Value(true)}}));
    amf0("AMF0 strict array", Value::array({Value(1.0), Value::null()}));
    amf0("AMF0 ECMA array", Value::array({}, {{"x", Value(2.0)}}));
    amf0("AMF0 date", Value::date(1.5e12, 60));
    amf0("AMF0 XML document", Value::xmlDocument("<a/>"));
    amf0("AMF0 unsupported", Value::unsupported());
    // The switch marker is accepted in type 19 as well. Writing back in AMF0 turns the integer
    // into a number, which checkWrittenBack allows for.
    QTest::newRow("AMF0 value switched to AMF3")
        << t19 << body(false, {change("k", amf3Value(Value::integer(5)))}) << 0 << true;

    amf3("AMF3 undefined", Value());
    amf3("AMF3 null", Value::null());
    amf3("AMF3 false", Value(false));
    amf3("AMF3 true", Value(true));
    amf3("AMF3 double", Value(0.1));
    amf3("AMF3 NaN", Value(std::numeric_limits<double>::quiet_NaN()));
    // AMF3 integers take one to four bytes, and the values sit on both sides of each step: 127 and
    // 128, 16383 and 16384, 2097151 and 2097152. The last two are the ends of the signed 29-bit
    // range.
    for (int32_t i :
         {0, 1, -1, 127, 128, 16383, 16384, 2097151, 2097152, (1 << 28) - 1, -(1 << 28)}) {
        const std::string name = "AMF3 integer " + std::to_string(i);
        QTest::newRow(name.c_str())
            << t16 << body(true, {change("k", amf3Value(Value::integer(i)))}) << 0 << true;
    }
    // Three bytes give 7 bits each and the fourth gives 8, so this is 29 ones, which reads as -1.
    QTest::newRow("AMF3 integer, four bytes all ones")
        << t16 << body(true, {change("k", hex("11 04 ff ff ff ff"))}) << 0 << true;
    // The length is shifted left by one to make room for the inline flag, so 64 becomes 129 and is
    // already past what a single length byte can hold. 0 is the empty string.
    for (size_t n : {0, 1, 64, 65535}) {
        const std::string name = "AMF3 string of " + std::to_string(n);
        QTest::newRow(name.c_str())
            << t16 << body(true, {change("k", amf3Value(Value(std::string(n, 'q'))))}) << 0 << true;
    }
    // The longest key a 16-bit length can express.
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
    QTest::newRow("empty type 16") << t16 << Bytes{} << 0 << false;
    QTest::newRow("type 16, leading byte only") << t16 << hex("00") << 0 << false;
    QTest::newRow("short header") << t19 << hex("0005 7573") << 0 << false;
    QTest::newRow("header without reserved bytes")
        << t19 << hex("0001 73 00000001 00000000 0000") << 0 << false;
    // The length is far beyond the 3 bytes that follow, so it has to be checked against what is
    // left before it is used.
    QTest::newRow("event longer than the message")
        << t19 << hex("0001 73 00000001 00000000 00000000 04 7fffffff 0001 61") << 0 << false;
    // The largest 32-bit length: added to an offset in 32 bits it would wrap round to a small
    // number and pass a careless bounds check.
    QTest::newRow("event length ffffffff")
        << t19 << hex("0001 73 00000001 00000000 00000000 04 ffffffff") << 0 << false;
    QTest::newRow("event header cut")
        << t19 << hex("0001 73 00000001 00000000 00000000 04 0000") << 0 << false;
    QTest::newRow("unknown event 12") << t19 << body(false, {{12, {}}}) << 0 << false;
    QTest::newRow("event type 0") << t19 << body(false, {{0, {}}}) << 0 << false;
    // One bad event refuses the whole message; the good change before it is not handed out.
    QTest::newRow("unknown event after good ones")
        << t16 << body(true, {change("a", amf3Value(Value("x"))), {200, hex("00")}}) << 0 << false;
    QTest::newRow("change of no bytes") << t19 << body(false, {{4, {}}}) << 0 << false;
    QTest::newRow("key longer than the event")
        << t19 << body(false, {{5, hex("0009 61")}}) << 0 << false;
    QTest::newRow("change key longer than the event")
        << t16 << body(true, {{4, hex("0009 61")}}) << 0 << false;
    // 05 is an AMF0 null, and the first value of a send message has to be the handler's name.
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
    // Both bytes have their continuation bit set, so a third is due and the event ends there.
    QTest::newRow("AMF3 integer cut")
        << t16 << body(true, {change("a", hex("11 04 81 81"))}) << 0 << false;
    // 0b announces an inline text of 5 bytes, of which one is there.
    QTest::newRow("AMF3 string past the end")
        << t16 << body(true, {change("a", hex("11 06 0b 61"))}) << 0 << false;
    QTest::newRow("AMF0 string past the end")
        << t19 << body(false, {change("a", hex("02 0005 61"))}) << 0 << false;
    QTest::newRow("AMF3 string reference in a single slot")
        << t16 << body(true, {change("a", hex("11 06 00"))}) << 0 << false;
    // "x" is entry 0, and 06 02 asks for entry 1, one past the end.
    QTest::newRow("AMF3 string reference past the table")
        << t16 << body(true, {{4, hex("0001 61 11 06 03 78 0001 62 11 06 02")}}) << 0 << false;
    // 06 01 is the empty string, which is not entered in the table, so reference 0 in the next
    // slot finds nothing.
    QTest::newRow("empty string takes no slot in the table")
        << t16 << body(true, {{4, hex("0001 61 11 06 01 0001 62 11 06 00")}}) << 0 << false;
    // The same bytes are good as two slots of one event, but the string table starts empty again
    // with each event.
    QTest::newRow("references do not reach across events")
        << t16 << body(true, {change("a", hex("11 06 03 78")), change("b", hex("11 06 00"))}) << 0
        << false;
    QTest::newRow("AMF0 reference without object")
        << t19 << body(false, {change("a", hex("07 0000"))}) << 0 << false;
    QTest::newRow("second slot bad")
        << t19 << body(false, {{4, hex("0001 61 02 0001 78 0001 62 0e")}}) << 0 << false;
    // After the first slot a single byte is left, half of a key length. Leftover bytes in a change
    // are read as another slot, not skipped.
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
    // Key and text are exactly 4 bytes long, so the limit itself is still allowed; the rows with
    // "abcde" are one over.
    QTest::newRow("texts within the string limit")
        << t16 << body(true, {change("abcd", amf3Value(Value("wxyz")))}) << 1 << true;
    // Despite its name, maxValuesPerMessage is counted per event here: two values in two events
    // pass with a limit of 1, and the next row puts two in one event and is refused.
    QTest::newRow("one value per event allowed, one given")
        << t16
        << body(true, {change("a", amf3Value(Value(1.0))), change("b", amf3Value(Value(1.0)))}) << 2
        << true;
    QTest::newRow("one value per event allowed, two given")
        << t19 << body(false, {{4, hex("0001 61 05 0001 62 05")}}) << 2 << false;
    // A non-empty AMF3 text needs an entry in the reference table. The empty text and AMF0 strings
    // need none and so pass with a table of size 0.
    QTest::newRow("no string references allowed, text given")
        << t16 << body(true, {change("k", amf3Value(Value("x")))}) << 3 << false;
    QTest::newRow("no string references allowed, empty text")
        << t16 << body(true, {change("k", amf3Value(Value("")))}) << 3 << true;
    QTest::newRow("no string references allowed, AMF0 text")
        << t19 << body(false, {change("k", amf0Value(Value("x")))}) << 3 << true;
    // Keys count towards the budget too: "ab" and "cd" make 4 bytes where 3 are allowed.
    QTest::newRow("text bytes of an event over the budget")
        << t16 << body(true, {change("ab", amf3Value(Value("cd")))}) << 4 << false;
    // Each event uses 3 bytes, exactly its budget. The message has 6 in total, so this passes only
    // if counting starts again with each event.
    QTest::newRow("text bytes counted per event")
        << t16
        << body(true, {change("ab", amf3Value(Value("c"))), change("de", amf3Value(Value("f")))})
        << 4 << true;
    QTest::newRow("status texts over the budget")
        << t19 << body(false, {{7, hex("0002 6162 0002 6364")}}) << 4 << false;
}

void TestSharedObjectBodies::decodedAndWrittenBack()
{
    QFETCH(int, type);
    QFETCH(Bytes, bytes);
    QFETCH(int, limits);
    QFETCH(bool, ok);
    // The tightened bounds apply to this first decoding alone; checkWrittenBack is called without
    // them and works with the default Limits.
    const Limits bounds = limitsCase(limits);
    const auto tree = decodeSharedObject(raw(MessageType(type), bytes), bounds);
    // A wrong verdict returns here, so below this line ok tells truly whether tree holds a message
    // or an error.
    QCOMPARE(tree.ok(), ok);
    if (!ok) {
        QVERIFY(!tree.error().empty());
        return;
    }
    checkWrittenBack(tree.value(), encodingOf(type));
}

// The messages are kept small because a body of n bytes yields 4n + 1 variants, each of them
// decoded and, if accepted, written back.
void TestSharedObjectBodies::everyCutOfAMessage_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<Bytes>("bytes");
    QTest::newRow("cam/mic") << int(MessageType::SharedObjectAmf3)
                             << encodeSharedObject(camMicSync(3), AmfEncoding::Amf3)->payload;
    // Mixes a nested object, an integer that takes two bytes in AMF3, a call with arguments and
    // events with keys alone, so that cuts and changes fall into many kinds of field.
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

void TestSharedObjectBodies::everyCutOfAMessage()
{
    QFETCH(int, type);
    QFETCH(Bytes, bytes);
    // Cut anywhere, and with a byte that is one less or more than it was, or far off.
    std::vector<Bytes> variants;
    // Runs from the empty body up to and including the full one, which also checks the unaltered
    // message.
    for (size_t n = 0; n <= bytes.size(); ++n)
        variants.emplace_back(bytes.begin(), bytes.begin() + n);
    // The arithmetic wraps within the byte, so 00 less one becomes ff. A step of one turns a
    // length or marker into its neighbour, and 0x40 moves it well away.
    for (size_t at = 0; at < bytes.size(); ++at) {
        for (int delta : {-1, 1, 0x40}) {
            Bytes changed = bytes;
            changed[at] = uint8_t(changed[at] + delta);
            variants.push_back(std::move(changed));
        }
    }
    for (const Bytes &variant : variants) {
        // There is no expected verdict for a variant. It must either be refused with an error text
        // or be read as a message that survives being written back.
        const auto tree = decodeSharedObject(raw(MessageType(type), variant));
        if (!tree.ok()) {
            QVERIFY(!tree.error().empty());
            continue;
        }
        checkWrittenBack(tree.value(), encodingOf(type));
        // A failure in checkWrittenBack returns to this loop, so it is asked for here; otherwise
        // the remaining variants would run on and the offending body would not be printed.
        if (QTest::currentTestFailed()) {
            qWarning("body: %s", toHex(variant).constData());
            return;
        }
    }
}

void TestSharedObjectBodies::messagesAtTheirEdges_data()
{
    QTest::addColumn<SharedObjectMessage>("message");
    QTest::newRow("cam/mic sync") << camMicSync(1000);
    // The version is the largest 32-bit value, and the events cover types 1 to 11 in their numeric
    // order, built through the factories instead of from bytes.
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
    // Goes past the range of the decoding rows: 1 << 28, -(1 << 28) - 1 and the two int32 ends do
    // not fit an AMF3 integer, yet the encoder must still accept them.
    for (int32_t i : {0, 1, -1, 127, 128, 16383, 16384, 2097151, 2097152, (1 << 28) - 1, -(1 << 28),
                      1 << 28, -(1 << 28) - 1, INT32_MAX, INT32_MIN})
        scalars.events.push_back(SharedObjectEvent::change("i", Value::integer(i)));
    for (double d : {0.0, -0.0, 1e300, std::numeric_limits<double>::infinity()})
        scalars.events.push_back(SharedObjectEvent::change("d", Value(d)));
    // 65535 and 65536 lie on either side of the switch from plain to long string in AMF0; 127 and
    // 128 check small lengths.
    for (size_t n : {0, 1, 64, 127, 128, 65535, 65536, 70000})
        scalars.events.push_back(SharedObjectEvent::change("s", Value(std::string(n, 's'))));
    scalars.events.push_back(SharedObjectEvent::requestChange("b", Value(false)));
    scalars.events.push_back(SharedObjectEvent::change("b", Value(true)));
    scalars.events.push_back(SharedObjectEvent::change("n", Value::null()));
    scalars.events.push_back(SharedObjectEvent::change("u", Value()));
    scalars.events.push_back(SharedObjectEvent::change("x", Value::unsupported()));
    // The longest key that is accepted; encoderRefusals_data has the same key one byte longer.
    scalars.events.push_back(SharedObjectEvent::change(std::string(65535, 'k'), Value("v")));
    QTest::newRow("scalars at their edges") << scalars;
    // "x" recurs as a property name and as a value within one object and again in later events, so
    // that string references come into play in AMF3.
    SharedObjectMessage compound{"c", 1, false, {}};
    compound.events = {
        SharedObjectEvent::change("o", Value::object({{"x", Value("x")}, {"y", Value("x")}})),
        SharedObjectEvent::change("a", Value::array({Value(1.0), Value("x")}, {{"k", Value()}})),
        SharedObjectEvent::change("d", Value::date(1e12, 0)),
        SharedObjectEvent::change("t", Value::typedObject("T", {{"v", Value::integer(3)}})),
        SharedObjectEvent::change("x", Value::xmlDocument("<x/>")),
        SharedObjectEvent::change("ba", Value::byteArray({9, 8}))};
    QTest::newRow("compound values") << compound;
}

// Each encoding writes what it lacks (integers in AMF0, "unsupported" in AMF3) as its nearest,
// so it is the decoded message that must be written back.
void TestSharedObjectBodies::messagesAtTheirEdges()
{
    QFETCH(SharedObjectMessage, message);
    for (auto encoding : {AmfEncoding::Amf0, AmfEncoding::Amf3}) {
        const auto encoded = encodeSharedObject(message, encoding);
        QVERIFY2(encoded.ok(), encoded.ok() ? "" : encoded.error().c_str());
        const auto decoded = decodeSharedObject(encoded.value());
        QVERIFY2(decoded.ok(), decoded.ok() ? "" : decoded.error().c_str());
        // Of the original message only the number of events is compared, because values may change
        // type on the first writing.
        QCOMPARE(decoded->events.size(), message.events.size());
        checkWrittenBack(decoded.value(), encoding);
    }
}

void TestSharedObjectBodies::encoderRefusals_data()
{
    QTest::addColumn<SharedObjectMessage>("message");
    QTest::addColumn<int>("limits");
    // 65536 is one more than a 16-bit length can say; cut to 16 bits it would be written as 0,
    // with the key's bytes then read as something else. The two rows after this ask the same of a
    // key without a value and of a status text.
    QTest::newRow("key of 65536 bytes")
        << SharedObjectMessage{"n",
                               1,
                               false,
                               {SharedObjectEvent::change(std::string(65536, 'k'), Value(1.0))}}
        << 0;
    QTest::newRow("success key of 65536 bytes")
        << SharedObjectMessage{"n", 1, false, {SharedObjectEvent::success(std::string(65536, 'k'))}}
        << 0;
    QTest::newRow("status level of 65536 bytes")
        << SharedObjectMessage{"n",
                               1,
                               false,
                               {SharedObjectEvent::status("c", std::string(65536, 'l'))}}
        << 0;
    QTest::newRow("text without room in the reference table")
        << SharedObjectMessage{"n", 1, false, {SharedObjectEvent::change("k", Value("v"))}} << 3;
    // The cast makes an enum value just past the last known event, 11, which the factories used
    // above have no way to make.
    QTest::newRow("unknown event type")
        << SharedObjectMessage{"n",
                               1,
                               false,
                               {SharedObjectEvent{SharedObjectEventType(12), "k", {}, {}, {}}}}
        << 0;
}

void TestSharedObjectBodies::encoderRefusals()
{
    QFETCH(SharedObjectMessage, message);
    QFETCH(int, limits);
    // In AMF3, where the reference table is in play.
    const auto encoded = encodeSharedObject(message, AmfEncoding::Amf3, limitsCase(limits));
    QVERIFY(!encoded.ok());
    QVERIFY(!encoded.error().empty());
}

// Runs the tests without creating an application object. The .moc include after it is needed
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_APPLESS_MAIN(TestSharedObjectBodies)
#include "tst_SharedObjectBodies.moc"
