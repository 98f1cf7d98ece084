/*
 * Checks the RTMP message codecs for commands, data, shared objects and aggregates against wire
 * bytes written out as hex text. hex() turns a sample into bytes, raw() wraps them in a RawMessage
 * of the wanted type, and the decoder's result is compared with a value built by hand; the golden
 * tests then encode that value and expect the same bytes back. The tables of bad input pair bytes
 * with a fragment of the error text, so each row also pins the reason for the refusal.
 */
#include "rtmp/Messages.h"
#include "rtmp/Wire.h"

#include <QByteArray>
#include <QTest>

using namespace rtmp;
using amf::Value;

Q_DECLARE_METATYPE(std::vector<uint8_t>)

namespace {

// QByteArray::fromHex() skips characters that are not hex digits, so the spaces in the samples
// only group fields. Adjacent literals join with no space between them, which works because each
// group has an even number of digits.
std::vector<uint8_t> hex(const char *text)
{
    const QByteArray bytes = QByteArray::fromHex(QByteArray(text));
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

QByteArray toHex(const std::vector<uint8_t> &bytes)
{
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()))
        .toHex(' ');
}

// Leaves the timestamp and stream id at their defaults; aggregate() sets them itself because they
// affect the result there.
RawMessage raw(MessageType type, std::vector<uint8_t> payload)
{
    RawMessage m;
    m.type = uint8_t(type);
    m.payload = std::move(payload);
    return m;
}

// "_result", 1, null, {code: "ok"} in AMF0.
const char *resultAmf0 = "02 0007 5f726573756c74"
                         "00 3ff0000000000000"
                         "05"
                         "03 0004 636f6465 02 0002 6f6b 000009";

// The same call on an AMF3 connection: leading byte, AMF0 name and id, the object as AMF3.
const char *resultAmf3 = "00"
                         "02 0007 5f726573756c74"
                         "00 3ff0000000000000"
                         "05"
                         "11 0a 0b 01 09 636f6465 06 05 6f6b 01";

// A server that switches every top-level value to AMF3 and keeps one string table across
// them: "label" refers back to the method name.
const char *switchedEverywhere = "00"
                                 "11 06 11 6f6e537461747573"
                                 "11 04 00"
                                 "11 01"
                                 "11 0a 0b 01"
                                 "09 636f6465 06 29 4e657453747265616d2e506c61792e5374617274"
                                 "0b 6c6162656c 06 00"
                                 "01";

// Every shared-object event, AMF0.
const char *sharedObjectAmf0 = "0005 7573657273 00000003 00000002 00000000"
                               "01 00000000"
                               "02 00000000"
                               "03 0000000c 0001 61 00 3ff0000000000000"
                               "04 00000008 0001 62 02 0002 6869"
                               "05 00000003 0001 61"
                               "06 0000000b 02 0006 6f6e50696e67 01 01"
                               "07 0000000d 0004 636f6465 0005 6572726f72"
                               "08 00000000"
                               "09 00000003 0001 62"
                               "0a 00000003 0001 63"
                               "0b 00000000";

// The decoded form of sharedObjectAmf0, with the events in wire order, types 1 to 11. The header
// gives the name, version 3 and a flags word of 2, which decodes as persistent. Each event carries
// its own byte count: the first request to change has 12, made of 2 for the key length, 1 for "a"
// and 9 for the number.
SharedObjectMessage sharedObjectExpected()
{
    return SharedObjectMessage{
        "users",
        3,
        true,
        {SharedObjectEvent::use(), SharedObjectEvent::release(),
         SharedObjectEvent::requestChange("a", Value(1.0)),
         SharedObjectEvent::change("b", Value("hi")), SharedObjectEvent::success("a"),
         SharedObjectEvent::sendMessage("onPing", {Value(true)}),
         SharedObjectEvent::status("code", "error"), SharedObjectEvent::clear(),
         SharedObjectEvent::remove("b"), SharedObjectEvent::requestRemove("c"),
         SharedObjectEvent::useSuccess()}};
}

// The same in type 16: values AMF3 behind 0x11, the send-message arguments too.
const char *sharedObjectAmf3 = "00"
                               "0005 7573657273 00000001 00000000 00000000"
                               "04 00000008 0001 62 11 06 05 6869"
                               "04 00000007 0001 6e 11 04 81 00"
                               "06 0000000b 02 0006 6f6e50696e67 11 03";

// The flags word is 0 here, so the object is not persistent. The integer 128 is the smallest that
// needs two bytes in AMF3: 81 00 gives 1 * 128 + 0. In the string value, 05 is length 2 shifted
// left by one, with the low bit set to say that the text follows inline.
SharedObjectMessage sharedObjectAmf3Expected()
{
    return SharedObjectMessage{"users",
                               1,
                               false,
                               {SharedObjectEvent::change("b", Value("hi")),
                                SharedObjectEvent::change("n", Value::integer(128)),
                                SharedObjectEvent::sendMessage("onPing", {Value(true)})}};
}

} // namespace

class TestMessages : public QObject
{
    Q_OBJECT

private slots:
    void commandGolden_data();
    void commandGolden();
    void commandSwitchedEverywhere();
    void commandRoundTrip();
    void badCommands_data();
    void badCommands();
    void data();
    void sharedObjectGolden_data();
    void sharedObjectGolden();
    void sharedObjectChangeWithSeveralSlots();
    void badSharedObjects_data();
    void badSharedObjects();
    void truncationNeverCrashes();
    void aggregate();
    void badAggregates_data();
    void badAggregates();
};

void TestMessages::commandGolden_data()
{
    QTest::addColumn<int>("encoding");
    QTest::addColumn<std::vector<uint8_t>>("bytes");
    // The first column is cast straight to AmfEncoding later, so 0 and 3 have to match the values
    // of that enum. The number in the row name is the message type.
    QTest::newRow("AMF0 (20)") << 0 << hex(resultAmf0);
    QTest::newRow("AMF3 (17)") << 3 << hex(resultAmf3);
}

void TestMessages::commandGolden()
{
    QFETCH(int, encoding);
    QFETCH(std::vector<uint8_t>, bytes);
    const auto type = encoding == 3 ? MessageType::CommandAmf3 : MessageType::CommandAmf0;
    const CommandMessage expected{"_result", 1, Value::null(), {Value::object({{"code", "ok"}})}};

    const auto decoded = decodeCommand(raw(type, bytes));
    QVERIFY2(decoded.ok(), decoded.error().c_str());
    QCOMPARE(decoded.value(), expected);

    const auto encoded = encodeCommand(expected, AmfEncoding(encoding));
    QVERIFY(encoded.ok());
    QCOMPARE(encoded->type, uint8_t(type));
    // Comparing bytes rather than values pins the encoder's choices: in the AMF3 message the name,
    // the id and the null stay in AMF0, and only the object goes behind the 0x11 marker. Hex text
    // makes a mismatch readable.
    QCOMPARE(toHex(encoded->payload), toHex(bytes));

    // Any leading byte is accepted.
    if (encoding == 3) {
        // Has to come last, since it overwrites the bytes that the encoder's output was compared
        // with.
        bytes[0] = 0x7F;
        QVERIFY(decodeCommand(raw(type, bytes)).ok());
    }
}

void TestMessages::commandSwitchedEverywhere()
{
    const auto decoded = decodeCommand(raw(MessageType::CommandAmf3, hex(switchedEverywhere)));
    QVERIFY2(decoded.ok(), decoded.error().c_str());
    QCOMPARE(decoded->name, std::string("onStatus"));
    // The id arrives as an AMF3 integer, 04 00, and still has to come out as a number.
    QCOMPARE(decoded->transactionId, 0.0);
    QVERIFY(decoded->commandObject.isNull());
    QCOMPARE(decoded->arguments.size(), size_t(1));
    QCOMPARE(decoded->arguments[0].get("code"), Value("NetStream.Play.Start"));
    // The value of "label" is 06 00, a reference to entry 0 of the string table. That entry is
    // "onStatus" only if the table lives on from the first value; with a new table for each 0x11
    // marker, entry 0 would be "code".
    QCOMPARE(decoded->arguments[0].get("label"), Value("onStatus"));
}

void TestMessages::commandRoundTrip()
{
    const CommandMessage command{"connect",
                                 1,
                                 Value::object({{"app", "live"}, {"objectEncoding", 3.0}}),
                                 {Value("a"), Value(2.5), Value(true), Value::null(),
                                  Value::typedObject("Point", {{"x", 1}, {"y", 2}}),
                                  Value::byteArray({1, 2, 3}),
                                  Value::array({Value(1), Value("two")}, {{"k", Value("v")}})}};
    // AMF0 has no marker of its own for byte arrays, and its numbers are doubles, so the same
    // command takes different paths in the two encodings. The checks pick out fields by position:
    // 4 is the typed object, 5 the byte array and 6 the array with both indexed and named entries.
    for (auto encoding : {AmfEncoding::Amf0, AmfEncoding::Amf3}) {
        const auto encoded = encodeCommand(command, encoding);
        QVERIFY(encoded.ok());
        const auto decoded = decodeCommand(encoded.value());
        QVERIFY2(decoded.ok(), decoded.error().c_str());
        QCOMPARE(decoded->name, command.name);
        QCOMPARE(decoded->arguments.size(), command.arguments.size());
        // Read as a number, so the check holds whether 2 comes back as an integer or as a double.
        QCOMPARE(decoded->arguments[4].get("y").toNumber(), 2.0);
        QCOMPARE(decoded->arguments[5].asByteArray(), (std::vector<uint8_t>{1, 2, 3}));
        QCOMPARE(decoded->arguments[6].at(1), Value("two"));
        QCOMPARE(decoded->commandObject.get("app"), Value("live"));
    }
}

void TestMessages::badCommands_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<std::vector<uint8_t>>("bytes");
    QTest::addColumn<QString>("error");
    // An empty message fails at different points: type 20 misses its method name, while type 17
    // already misses the leading byte.
    QTest::newRow("empty") << 20 << hex("") << "without a method name";
    QTest::newRow("empty AMF3") << 17 << hex("") << "empty";
    QTest::newRow("number first") << 20 << hex("00 3ff0000000000000") << "without a method name";
    QTest::newRow("string id") << 20 << hex("02 0001 61 02 0001 62") << "transaction id";
    // The length says 0xff00, which is 65280 bytes, but one byte follows. The decoder has to check
    // the length against what is left before it reads.
    QTest::newRow("string length lie") << 20 << hex("02 ff00 61") << "command";
    QTest::newRow("unknown marker") << 20 << hex("02 0001 61 00 0000000000000000 0e") << "command";
    // The name, the id and the first property are valid; the input stops before the 00 00 09 that
    // would close the object.
    QTest::newRow("object never ends")
        << 20 << hex("02 0001 61 00 0000000000000000 03 0001 61 02 0001 62") << "command";
}

void TestMessages::badCommands()
{
    QFETCH(int, type);
    QFETCH(std::vector<uint8_t>, bytes);
    QFETCH(QString, error);
    const auto decoded = decodeCommand(raw(MessageType(type), bytes));
    QVERIFY(!decoded.ok());
    QVERIFY2(QString::fromStdString(decoded.error()).contains(error), decoded.error().c_str());
}

void TestMessages::data()
{
    const auto bytes = hex("02 000d 40736574446174614672616d65"
                           "02 000a 6f6e4d65746144617461"
                           "08 00000001 0005 7769647468 00 4074000000000000 000009");
    const auto decoded = decodeData(raw(MessageType::DataAmf0, bytes));
    QVERIFY2(decoded.ok(), decoded.error().c_str());
    QCOMPARE(decoded->handler(), std::string("@setDataFrame"));
    // The handler name counts as a value, so the three are "@setDataFrame", "onMetaData" and the
    // array. The width 4074000000000000 is the double 1.25 * 256 = 320.
    QCOMPARE(decoded->values.size(), size_t(3));
    QCOMPARE(decoded->values[2].get("width").asNumber(), 320.0);

    auto amf3 = bytes;
    // The AMF3 message type needs only a leading byte in front; the values behind it may stay in
    // AMF0, so both decode to equal messages.
    amf3.insert(amf3.begin(), 0x00);
    const auto decoded3 = decodeData(raw(MessageType::DataAmf3, amf3));
    QVERIFY(decoded3.ok());
    QCOMPARE(decoded3.value(), decoded.value());

    const auto encoded = encodeData(decoded.value(), AmfEncoding::Amf0);
    QVERIFY(encoded.ok());
    QCOMPARE(encoded->type, uint8_t(MessageType::DataAmf0));
    QCOMPARE(decodeData(encoded.value()).value(), decoded.value());
}

void TestMessages::sharedObjectGolden_data()
{
    QTest::addColumn<int>("encoding");
    QTest::addColumn<std::vector<uint8_t>>("bytes");
    QTest::newRow("AMF0 (19), every event") << 0 << hex(sharedObjectAmf0);
    QTest::newRow("AMF3 (16)") << 3 << hex(sharedObjectAmf3);
}

void TestMessages::sharedObjectGolden()
{
    QFETCH(int, encoding);
    QFETCH(std::vector<uint8_t>, bytes);
    const auto type = encoding == 3 ? MessageType::SharedObjectAmf3 : MessageType::SharedObjectAmf0;
    const SharedObjectMessage expected =
        encoding == 3 ? sharedObjectAmf3Expected() : sharedObjectExpected();

    const auto decoded = decodeSharedObject(raw(type, bytes));
    QVERIFY2(decoded.ok(), decoded.error().c_str());
    QCOMPARE(decoded->name, expected.name);
    QCOMPARE(decoded->version, expected.version);
    QCOMPARE(decoded->persistent, expected.persistent);
    // The size is checked first because the loop below indexes both lists by the expected count.
    QCOMPARE(decoded->events.size(), expected.events.size());
    for (size_t i = 0; i < expected.events.size(); ++i)
        QVERIFY2(decoded->events[i] == expected.events[i],
                 sharedObjectEventName(expected.events[i].type));

    const auto encoded = encodeSharedObject(expected, AmfEncoding(encoding));
    QVERIFY(encoded.ok());
    QCOMPARE(encoded->type, uint8_t(type));
    QCOMPARE(toHex(encoded->payload), toHex(bytes));
}

void TestMessages::sharedObjectChangeWithSeveralSlots()
{
    // One change event may carry several slots, and the decoder makes one event of each. The size
    // 0x0e is 14, two slots of 7 bytes: 2 for the key length, 1 for the key and 4 for the
    // one-letter string value.
    const auto bytes = hex("0001 73 00000001 00000000 00000000"
                           "04 0000000e 0001 61 02 0001 78 0001 62 02 0001 79");
    const auto decoded = decodeSharedObject(raw(MessageType::SharedObjectAmf0, bytes));
    QVERIFY2(decoded.ok(), decoded.error().c_str());
    QCOMPARE(decoded->events.size(), size_t(2));
    QVERIFY(decoded->events[0] == SharedObjectEvent::change("a", Value("x")));
    QVERIFY(decoded->events[1] == SharedObjectEvent::change("b", Value("y")));
}

void TestMessages::badSharedObjects_data()
{
    QTest::addColumn<std::vector<uint8_t>>("bytes");
    QTest::addColumn<QString>("error");
    QTest::newRow("short header") << hex("0005 7573") << "header";
    // The size field claims 0x7fffffff bytes while three are left, so it must be compared with the
    // remaining input and not trusted.
    QTest::newRow("event longer than the message")
        << hex("0001 73 00000001 00000000 00000000 04 7fffffff 0001 61") << "event of";
    QTest::newRow("event header cut")
        << hex("0001 73 00000001 00000000 00000000 04 0000") << "event header";
    // Type 12 is one past the last known event, 11, and the next row takes 0, one below the first.
    QTest::newRow("unknown event")
        << hex("0001 73 00000001 00000000 00000000 0c 00000000") << "type 12";
    QTest::newRow("event type 0") << hex("0001 73 00000001 00000000 00000000 00 00000000")
                                  << "type 0";
    // The event holds just the two bytes of the key length, which asks for nine more. The limit is
    // the end of the event, and the error names the kind of event that was being read.
    QTest::newRow("key longer than the event")
        << hex("0001 73 00000001 00000000 00000000 05 00000002 0009") << "success";
    QTest::newRow("send message without handler")
        << hex("0001 73 00000001 00000000 00000000 06 00000001 05") << "handler";
    // The size 4 is right for its content, key length, key and one marker byte, so the refusal
    // comes from the value itself.
    QTest::newRow("bad value") << hex("0001 73 00000001 00000000 00000000 04 00000004 0001 61 0e")
                               << "change";
}

void TestMessages::badSharedObjects()
{
    QFETCH(std::vector<uint8_t>, bytes);
    QFETCH(QString, error);
    const auto decoded = decodeSharedObject(raw(MessageType::SharedObjectAmf0, bytes));
    QVERIFY(!decoded.ok());
    QVERIFY2(QString::fromStdString(decoded.error()).contains(error), decoded.error().c_str());
}

void TestMessages::truncationNeverCrashes()
{
    const std::pair<MessageType, const char *> samples[] = {
        {MessageType::CommandAmf0, resultAmf0},
        {MessageType::CommandAmf3, resultAmf3},
        {MessageType::CommandAmf3, switchedEverywhere},
        {MessageType::SharedObjectAmf0, sharedObjectAmf0},
        {MessageType::SharedObjectAmf3, sharedObjectAmf3},
    };
    for (const auto &[type, text] : samples) {
        const auto bytes = hex(text);
        // Tries each proper prefix, from no bytes up to one byte short of the whole sample. Both
        // outcomes are allowed, because a cut between two events leaves a valid shared-object
        // message with fewer events.
        for (size_t n = 0; n < bytes.size(); ++n) {
            const RawMessage m = raw(type, std::vector<uint8_t>(bytes.begin(), bytes.begin() + n));
            if (type == MessageType::SharedObjectAmf0 || type == MessageType::SharedObjectAmf3) {
                const auto r = decodeSharedObject(m);
                if (r.ok())
                    QVERIFY(r->events.size() < hex(text).size());
            } else {
                // A cut command may still hold a name and an id; it never holds the last value.
                const auto r = decodeCommand(m);
                // Holds because each command sample has a single argument that ends at the last
                // byte, so any cut removes part of it. A sample with two arguments would break the
                // check when cut between them.
                if (r.ok())
                    QVERIFY(r->arguments.empty());
            }
        }
    }
}

void TestMessages::aggregate()
{
    // Video at 1000, audio at 1010; the last back pointer is left off.
    const auto body = hex("09 000002 0003e8 00 000000 1701 0000000d"
                          "08 000001 0003f2 00 000000 af");
    RawMessage m = raw(MessageType::Aggregate, body);
    m.timestamp = 50;
    m.streamId = 3;
    const auto parts = splitAggregate(m);
    QVERIFY2(parts.ok(), parts.error().c_str());
    QCOMPARE(parts->size(), size_t(2));
    QCOMPARE(parts.value()[0].type, uint8_t(9));
    QCOMPARE(parts.value()[0].timestamp, 50u);
    QCOMPARE(parts.value()[0].streamId, 3u);
    QCOMPARE(parts.value()[0].payload, hex("1701"));
    // Times inside are relative to the first part, which takes the time of the aggregate: 50 +
    // (1010 - 1000) = 60. The stream id also comes from the aggregate, so both parts get 3 and not
    // the 0 in their own headers.
    QCOMPARE(parts.value()[1].timestamp, 60u);
    QCOMPARE(parts.value()[1].payload, hex("af"));

    // Built and split again; a timestamp above 24 bits uses the extension byte.
    std::vector<RawMessage> in = parts.value();
    in[0].timestamp = 0x01000000;
    in[1].timestamp = 0x01000010;
    // The aggregate takes the time of its first part, and the id passed in replaces the parts' own
    // 3. Splitting then gives 0x01000000 + 0x10 for the second part.
    const RawMessage built = makeAggregate(in, 7);
    QCOMPARE(built.timestamp, 0x01000000u);
    const auto again = splitAggregate(built);
    QVERIFY(again.ok());
    QCOMPARE(again->size(), size_t(2));
    QCOMPARE(again.value()[1].timestamp, 0x01000010u);
    QCOMPARE(again.value()[1].streamId, 7u);
}

void TestMessages::badAggregates_data()
{
    QTest::addColumn<std::vector<uint8_t>>("bytes");
    QTest::addColumn<QString>("error");
    QTest::newRow("header cut") << hex("09 000002 0003e8") << "header";
    // The header claims 255 bytes of payload with only six bytes after it.
    QTest::newRow("size lie") << hex("09 0000ff 0003e8 00 000000 1701 0000000d") << "left";
    QTest::newRow("command inside") << hex("14 000001 000000 00 000000 05 0000000c") << "type 20";
    QTest::newRow("aggregate inside") << hex("16 000000 000000 00 000000 0000000b") << "type 22";
    // A back pointer may be missing altogether after the last part, as aggregate() shows, but two
    // of its four bytes are an error.
    QTest::newRow("back pointer cut")
        << hex("09 000001 000000 00 000000 17 0000") << "back pointer";
    std::vector<uint8_t> many;
    // Each of these empty parts is valid alone, 11 header bytes and a back pointer of 11, so only
    // a limit on the number of parts can refuse the message. The row needs more parts than that
    // limit; 5000 of them take 75000 bytes.
    for (int i = 0; i < 5000; ++i) {
        const auto part = hex("08 000000 000000 00 000000 0000000b");
        many.insert(many.end(), part.begin(), part.end());
    }
    QTest::newRow("too many parts") << many << "sub-messages";
}

void TestMessages::badAggregates()
{
    QFETCH(std::vector<uint8_t>, bytes);
    QFETCH(QString, error);
    const auto parts = splitAggregate(raw(MessageType::Aggregate, bytes));
    QVERIFY(!parts.ok());
    // The decoder's own text is printed when the expected fragment is not in it, which shows at
    // once which check refused the input instead.
    QVERIFY2(QString::fromStdString(parts.error()).contains(error), parts.error().c_str());
}

QTEST_GUILESS_MAIN(TestMessages)
#include "tst_Messages.moc"
