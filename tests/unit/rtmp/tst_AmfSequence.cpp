/*
 * Checks how Reader and Writer handle a message body made of several values, above all that the
 * AMF3 reference tables last from one value to the next. In an AMF0 body the marker 11 switches a
 * single value to AMF3, and such values share one set of string, object and traits tables until
 * resetAmf3References() or take() clears it. Most tests compare exact bytes or read them back in
 * order, since a reference has meaning only after the values before it. Failed writes and reads
 * past the end are covered too, because both affect what later calls on the same object do.
 */
#include "AmfTestSupport.h"

#include "rtmp/amf/Reader.h"
#include "rtmp/amf/Writer.h"

#include <QTest>

using namespace rtmp::amf;
using amftest::hex;

class tst_AmfSequence : public QObject
{
    Q_OBJECT

private slots:
    void switchMarkerAnywhereWithOneTableSet_data();
    void switchMarkerAnywhereWithOneTableSet();
    void perValueTablesOnRequest();
    void writerSharesTablesAcrossSwitchedValues();
    void commandMessageRoundTrip();
    void untypedPieces();
    void failedWriteLeavesWriterUnchanged();
    void emptyBodyIsAnEmptySequence();
};

void tst_AmfSequence::switchMarkerAnywhereWithOneTableSet_data()
{
    QTest::addColumn<std::vector<std::uint8_t>>("bytes");
    QTest::addColumn<std::vector<Value>>("values");

    // "_result", 1, then an object, each behind its own 0x11, numbered in one table set.
    QTest::newRow("every value switched")
        << hex("11 06 0f 5f 72 65 73 75 6c 74 11 04 01 11 0a 0b 01 09 63 6f 64 65 06 00 01")
        << std::vector<Value>{"_result", 1, Value::object({{"code", "_result"}})};
    // The AMF0 string does not enter the AMF3 table. The first switched "a" is therefore inline
    // and becomes string 0, which 06 00 then repeats.
    QTest::newRow("AMF0 then switched")
        << hex("02 00 01 61 11 06 03 61 11 06 00") << std::vector<Value>{"a", "a", "a"};
    // The AMF0 null between the two switched values leaves the tables alone, so 09 00 still finds
    // the first array.
    QTest::newRow("object reference across values")
        << hex("11 09 03 01 04 01 05 11 09 00")
        << std::vector<Value>{Value::array({1}), nullptr, Value::array({1})};
    // 13 describes inline traits with one sealed member: class "P", member "x". In the second
    // object 01 refers to those traits, so just the value 04 02 follows.
    QTest::newRow("traits reference across values")
        << hex("11 0a 13 03 50 03 78 04 01 11 0a 01 04 02")
        << std::vector<Value>{Value::typedObject("P", {{"x", 1}}),
                              Value::typedObject("P", {{"x", 2}})};
    // The key of an AMF0 object is never a table entry; the 06 00 behind the nested switch finds
    // the "k" of the first value.
    QTest::newRow("switch inside AMF0 object")
        << hex("11 06 03 6b 03 00 01 6b 11 06 00 00 00 09")
        << std::vector<Value>{"k", Value::object({{"k", "k"}})};
}

void tst_AmfSequence::switchMarkerAnywhereWithOneTableSet()
{
    QFETCH(std::vector<std::uint8_t>, bytes);
    QFETCH(std::vector<Value>, values);

    Reader reader(bytes);
    auto decoded = reader.readAmf0Sequence();
    QVERIFY2(decoded.ok(), amftest::why(decoded));
    QCOMPARE(decoded->size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        QCOMPARE(decoded->at(i), values[i]);
    QVERIFY(reader.atEnd());
}

void tst_AmfSequence::perValueTablesOnRequest()
{
    // A peer that starts each switched value with new tables: both strings are inline and the
    // second would read as a reference to the first if the tables were kept.
    auto bytes = hex("11 06 03 61 11 06 03 62 11 06 00");
    Reader reader(bytes);
    auto first = reader.readAmf0();
    // Clearing the tables makes "b" string 0, so the last 06 00 reads as "b". Without this call
    // "b" would be string 1 and the third value would be "a".
    reader.resetAmf3References();
    auto second = reader.readAmf0();
    auto third = reader.readAmf0();
    QVERIFY(first.ok() && second.ok() && third.ok());
    QCOMPARE(*first, Value("a"));
    QCOMPARE(*second, Value("b"));
    QCOMPARE(*third, Value("b"));
}

void tst_AmfSequence::writerSharesTablesAcrossSwitchedValues()
{
    Writer writer;
    QVERIFY(writer.writeAmf0("abc").ok());
    QVERIFY(writer.writeSwitchedAmf3("abc").ok());
    QVERIFY(writer.writeSwitchedAmf3("abc").ok());
    QVERIFY(writer.writeSwitchedAmf3(Value::typedObject("P", {{"abc", 1}})).ok());
    QVERIFY(writer.writeSwitchedAmf3(Value::typedObject("P", {{"abc", 2}})).ok());
    // The first switched "abc" is inline because the AMF0 copy is not in the table. "P" then
    // becomes string 1, and the member name is written as 00, a reference to "abc".
    QCOMPARE(writer.bytes(), hex("02 00 03 61 62 63 "
                                 "11 06 07 61 62 63 "
                                 "11 06 00 "
                                 "11 0a 13 03 50 00 04 01 "
                                 "11 0a 01 04 02"));
    auto body = writer.take();
    QVERIFY(writer.bytes().empty());
    Reader reader(body);
    auto values = reader.readAmf0Sequence();
    QVERIFY(values.ok());
    QCOMPARE(values->size(), std::size_t(5));
    QCOMPARE(values->at(4), Value::typedObject("P", {{"abc", 2}}));

    // take() starts the tables anew.
    QVERIFY(writer.writeSwitchedAmf3("abc").ok());
    // The string is inline again. A reference here would point into the body already handed out by
    // take().
    QCOMPARE(writer.bytes(), hex("11 06 07 61 62 63"));
}

void tst_AmfSequence::commandMessageRoundTrip()
{
    const std::vector<Value> command = {
        "connect",
        1.0,
        Value::object({{"app", "conference"},
                       {"flashVer", "LNX 11,2,202,235"},
                       {"tcUrl", "rtmp://127.0.0.1:1935/conference"},
                       {"fpad", false},
                       {"capabilities", 239.0},
                       {"audioCodecs", 3575.0},
                       {"videoCodecs", 252.0},
                       {"videoFunction", 1.0},
                       {"objectEncoding", 3.0}}),
        "room-7",
        Value(nullptr),
    };
    Writer writer;
    // The numbers in the command are doubles because AMF0 has a single number type.
    for (const Value &v : command)
        QVERIFY(writer.writeAmf0(v).ok());
    Reader reader(writer.bytes());
    auto values = reader.readAmf0Sequence();
    QVERIFY(values.ok());
    QVERIFY(*values == command);
    QCOMPARE(values->at(2).get("objectEncoding").toNumber(), 3.0);
    // The command object's members stay in the order they were written.
    QCOMPARE(values->at(2).asObject().members.at(3).first, std::string("fpad"));
}

void tst_AmfSequence::untypedPieces()
{
    Writer writer;
    QVERIFY(writer.writeUtf8("so").ok());
    writer.writeU32(7);
    writer.writeU8(4);
    writer.writeU16(0x0102);
    writer.writeDouble(1.5);
    QVERIFY(writer.writeAmf0("v").ok());
    // The length prefix has two bytes, so 65535 is the most it can state. The refused write must
    // add nothing, which the byte comparison below confirms.
    QVERIFY(!writer.writeUtf8(std::string(70000, 'x')).ok());
    QCOMPARE(writer.bytes(), hex("00 02 73 6f 00 00 00 07 04 01 02 3f f8 00 00 00 00 00 00 "
                                 "02 00 01 76"));

    // These pieces carry no type marker, so the reads must follow the order and widths of the
    // writes exactly.
    Reader reader(writer.bytes());
    QCOMPARE(*reader.readUtf8(), std::string("so"));
    QCOMPARE(*reader.readU32(), std::uint32_t(7));
    QCOMPARE(*reader.readU8(), std::uint8_t(4));
    QCOMPARE(*reader.readU16(), std::uint16_t(0x0102));
    QCOMPARE(*reader.readDouble(), 1.5);
    QCOMPARE(*reader.readAmf0(), Value("v"));
    QVERIFY(reader.atEnd());
    auto past = reader.readU8();
    QVERIFY(!past.ok());
    QCOMPARE(past.error().code, ErrorCode::Truncated);
    QVERIFY(reader.failed());
    // The first error sticks.
    QCOMPARE(reader.readAmf0().error().code, ErrorCode::Truncated);
}

void tst_AmfSequence::failedWriteLeavesWriterUnchanged()
{
    Writer writer;
    QVERIFY(writer.writeAmf3("kept").ok());
    auto before = writer.bytes();

    // New strings and traits are written before the failure is found: they must not stay in
    // the tables, or later values would refer to bytes that were taken back.
    Value bad = Value::typedObject("T", {{"lost", "gone"}});
    // In AMF3 an empty name ends the list of dynamic members, so a member with that name cannot be
    // written. It comes last, after "T", "lost" and "gone" have been handled.
    bad.mutableObject().members.emplace_back("", 1);
    auto failed = writer.writeAmf3(bad);
    QVERIFY(!failed.ok());
    QCOMPARE(failed.error().code, ErrorCode::NotEncodable);
    QCOMPARE(writer.bytes(), before);

    // Had "gone" stayed in the string table, this would be written as a reference to bytes no
    // longer in the buffer, and the read below would fail or return another value.
    QVERIFY(writer.writeAmf3("gone").ok());
    // Same traits as the failed value had.
    Value sameTraits(Value::Object{"T", 1, {{"lost", 1}}, true, false, {}});
    QVERIFY(writer.writeAmf3(sameTraits).ok());
    QVERIFY(writer.writeAmf3("kept").ok());
    Reader reader(writer.bytes());
    auto values = reader.readAmf3Sequence();
    QVERIFY2(values.ok(), amftest::why(values));
    QVERIFY(*values == (std::vector<Value>{"kept", "gone", sameTraits, "kept"}));

    Value deep = Value::array();
    // Forty wraps around an empty array give 41 levels, which both encoders must refuse.
    for (int i = 0; i < 40; ++i)
        deep = Value::array({deep});
    auto tooDeep = writer.writeAmf0(deep);
    QVERIFY(!tooDeep.ok());
    QCOMPARE(tooDeep.error().code, ErrorCode::NestingTooDeep);
    auto tooDeep3 = Writer::encodeAmf3(deep);
    QCOMPARE(tooDeep3.error().code, ErrorCode::NestingTooDeep);

    // An empty key also ends the named part of an AMF3 array, hence the same error as for the
    // object above.
    QCOMPARE(Writer::encodeAmf3(Value::array({}, {{"", 1}})).error().code, ErrorCode::NotEncodable);
}

void tst_AmfSequence::emptyBodyIsAnEmptySequence()
{
    std::vector<std::uint8_t> none;
    Reader reader(none);
    auto values = reader.readAmf0Sequence();
    QVERIFY(values.ok());
    QVERIFY(values->empty());
    // Reading one value from nothing is an error, whereas a sequence may be empty. The one-shot
    // reader also refuses leftovers: 01 01 is a null and one byte too many.
    QCOMPARE(Reader::decodeAmf0(none).error().code, ErrorCode::Truncated);
    QCOMPARE(Reader::decodeAmf3(hex("01 01")).error().code, ErrorCode::TrailingBytes);
}

QTEST_APPLESS_MAIN(tst_AmfSequence)
#include "tst_AmfSequence.moc"
