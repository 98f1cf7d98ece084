/*
 * Pins the AMF3 encoder and decoder to exact bytes, with most attention on what makes AMF3
 * stateful: the separate reference tables for strings, traits and objects. Table-driven tests
 * check values against hand-written bytes, while the later ones build values in code and follow
 * shared payloads, several values in one body, and externalizable objects whose length is unknown.
 * Rows in golden_data must match in both directions. Rows in referencesRead_data are forms the
 * reader accepts but the writer need not reproduce, so there only the value is compared after
 * rewriting.
 */
#include "AmfTestSupport.h"

#include "rtmp/amf/Reader.h"
#include "rtmp/amf/Writer.h"

#include <QTest>

using namespace rtmp::amf;
using amftest::cat;
using amftest::hex;

namespace {

std::string h(std::initializer_list<const char *> parts)
{
    std::string s;
    for (const char *p : parts)
        (s += p) += ' ';
    return s;
}

constexpr const char *OneAndHalf = "3f f8 00 00 00 00 00 00";
constexpr const char *One = "3f f0 00 00 00 00 00 00";
// Kept as a std::string because one golden row turns its characters into hex instead of spelling
// out the bytes.
const std::string ArrayCollection = "flex.messaging.io.ArrayCollection";

// Builds an externalizable object in one of two shapes: with members, for a class whose body is
// decoded, or with raw bytes, for a class whose body is kept as it came. Dynamic is cleared
// explicitly so the result equals what the reader produces.
Value externalizable(std::string className, std::vector<Value::Member> members,
                     Value::Bytes bytes = {})
{
    Value::Object o;
    o.className = std::move(className);
    o.dynamic = false;
    o.externalizable = true;
    o.members = std::move(members);
    o.externalBytes = std::move(bytes);
    return Value(std::move(o));
}

} // namespace

class tst_Amf3 : public QObject
{
    Q_OBJECT

private slots:
    void golden_data();
    void golden();
    void integerRange_data();
    void integerRange();
    void referencesRead_data();
    void referencesRead();
    void referencesAreSharedPayloads();
    void identityReferencesStayWithinOneValue();
    void unknownExternalizableKeepsTheRest();
    void roundTripOfEveryType();
};

// Bytes written by hand from the AMF3 format, both directions.
void tst_Amf3::golden_data()
{
    QTest::addColumn<std::vector<std::uint8_t>>("bytes");
    QTest::addColumn<Value>("value");

    QTest::newRow("undefined") << hex("00") << Value();
    QTest::newRow("null") << hex("01") << Value(nullptr);
    QTest::newRow("false") << hex("02") << Value(false);
    QTest::newRow("true") << hex("03") << Value(true);
    QTest::newRow("integer") << hex("04 05") << Value(5);
    QTest::newRow("double") << hex(h({"05", OneAndHalf})) << Value(1.5);
    QTest::newRow("whole double stays double") << hex(h({"05", One})) << Value(1.0);
    // AMF3 lengths carry a flag in the lowest bit: 05 is 2 << 1 | 1, two bytes that follow inline.
    // With the bit clear, the rest is an index into a reference table.
    QTest::newRow("string") << hex("06 05 61 62") << Value("ab");
    QTest::newRow("empty string") << hex("06 01") << Value("");
    QTest::newRow("xml document") << hex("07 09 3c 61 2f 3e") << Value::xmlDocument("<a/>");
    QTest::newRow("date") << hex(h({"08 01", One})) << Value::date(1.0);
    QTest::newRow("dense array") << hex("09 05 01 04 01 06 03 61") << Value::array({1, "a"});
    QTest::newRow("associative array")
        << hex("09 01 03 6b 03 01") << Value::array({}, {{"k", true}});
    QTest::newRow("mixed array") << hex("09 03 03 6b 03 01 02")
                                 << Value::array({false}, {{"k", true}});
    // 0b describes the object: inline, with inline traits, dynamic, and no sealed members. The 01
    // after it is the empty class name, and the last 01 is the empty name that ends the dynamic
    // members.
    QTest::newRow("anonymous object")
        << hex("0a 0b 01 03 61 04 01 01") << Value::object({{"a", 1}});
    // 23 is 2 << 4 | 3: two sealed members and no dynamic ones. Both names come first, then both
    // values, and no end marker is needed.
    QTest::newRow("sealed typed object") << hex("0a 23 03 50 03 78 03 79 04 01 04 02")
                                         << Value::typedObject("P", {{"x", 1}, {"y", 2}});
    // 1b is 1 << 4 | 8 | 3: one sealed member plus the dynamic flag. So "x" is listed in the
    // traits, while "z" follows as a name and value pair closed by 01.
    QTest::newRow("sealed and dynamic")
        << hex("0a 1b 03 51 03 78 04 01 03 7a 04 02 01")
        << Value(Value::Object{"Q", 1, {{"x", 1}, {"z", 2}}, true, false, {}});
    QTest::newRow("xml") << hex("0b 09 3c 61 2f 3e") << Value::xml("<a/>");
    QTest::newRow("byte array") << hex("0c 05 01 02") << Value::byteArray({1, 2});
    // 05 announces two elements and the next byte is the fixed flag. Elements are plain four-byte
    // big-endian integers, so ff ff ff ff is -1 here and the largest unsigned value in the next
    // row.
    QTest::newRow("int vector") << hex("0d 05 01 00 00 00 01 ff ff ff ff")
                                << Value(Value::IntVector{{1, -1}, true});
    QTest::newRow("uint vector") << hex("0e 03 00 ff ff ff ff")
                                 << Value(Value::UIntVector{{0xFFFFFFFFu}, false});
    QTest::newRow("double vector")
        << hex(h({"0f 03 00", OneAndHalf})) << Value(Value::DoubleVector{{1.5}, false});
    QTest::newRow("object vector")
        << hex("10 03 00 03 2a 04 01") << Value(Value::ObjectVector{"*", {Value(1)}, false});
    // The vector's type name puts "P" into the string table as entry 0, so the class name inside
    // the element is just 00.
    QTest::newRow("typed object vector")
        << hex("10 03 01 03 50 0a 13 00 03 78 04 01")
        << Value(Value::ObjectVector{"P", {Value::typedObject("P", {{"x", 1}})}, true});
    // 03 is one entry and the following 01 is the flag that the expected value holds as true; key
    // and value then follow as two ordinary marked values.
    QTest::newRow("dictionary") << hex("11 03 01 04 01 06 03 61")
                                << Value(Value::Dictionary{{{Value(1), Value("a")}}, true});
    // 07 marks inline externalizable traits, and 43 is the name length, 33 << 1 | 1 = 67. The body
    // is one array value, which becomes the "source" member.
    QTest::newRow("array collection")
        << hex("0a 07 43 " +
               amftest::toHex(
                   std::vector<std::uint8_t>(ArrayCollection.begin(), ArrayCollection.end()))
                   .toStdString() +
               " 09 03 01 04 01")
        << externalizable(ArrayCollection, {{"source", Value::array({1})}});

    // Reference tables as the writer fills them.
    QTest::newRow("string reference")
        << hex("09 05 01 06 05 61 62 06 00") << Value::array({"ab", "ab"});
    // "x" is entry 0 although the empty class name came before it: empty strings never enter the
    // table. The value can then refer to the name with 06 00.
    QTest::newRow("member name and value share the string table")
        << hex("0a 0b 01 03 78 06 00 01") << Value::object({{"x", "x"}});
    QTest::newRow("class name reference")
        << hex("0a 13 03 50 03 70 06 00") << Value::typedObject("P", {{"p", "P"}});
    // The second object starts with 0a 01, an inline object using traits 0. Its class and member
    // names are not repeated, just the values 3 and 4.
    QTest::newRow("traits reference")
        << hex("09 05 01 0a 23 03 50 03 78 03 79 04 01 04 02 0a 01 04 03 04 04")
        << Value::array({Value::typedObject("P", {{"x", 1}, {"y", 2}}),
                         Value::typedObject("P", {{"x", 3}, {"y", 4}})});
    // Shared dynamic traits do not cover member names, so the second object still sends "a", as
    // string reference 00, and its own end marker.
    QTest::newRow("anonymous traits reference")
        << hex("09 05 01 0a 0b 01 03 61 04 01 01 0a 01 00 04 02 01")
        << Value::array({Value::object({{"a", 1}}), Value::object({{"a", 2}})});
}

void tst_Amf3::golden()
{
    QFETCH(std::vector<std::uint8_t>, bytes);
    QFETCH(Value, value);

    auto decoded = Reader::decodeAmf3(bytes);
    QVERIFY2(decoded.ok(), amftest::why(decoded));
    QCOMPARE(*decoded, value);

    auto encoded = Writer::encodeAmf3(value);
    QVERIFY(encoded.ok());
    QCOMPARE(*encoded, bytes);
}

void tst_Amf3::integerRange_data()
{
    QTest::addColumn<qint64>("integer");
    QTest::addColumn<std::vector<std::uint8_t>>("bytes");
    QTest::addColumn<bool>("promoted");

    // The rows stand on both sides of each change in size. Groups carry seven bits, with the high
    // bit meaning that more follow: 128 is 81 00, or 1 << 7 | 0.
    QTest::newRow("0") << qint64(0) << hex("04 00") << false;
    QTest::newRow("127") << qint64(127) << hex("04 7f") << false;
    QTest::newRow("128") << qint64(128) << hex("04 81 00") << false;
    QTest::newRow("16383") << qint64(16383) << hex("04 ff 7f") << false;
    QTest::newRow("16384") << qint64(16384) << hex("04 81 80 00") << false;
    QTest::newRow("2^21-1") << qint64(2097151) << hex("04 ff ff 7f") << false;
    // A fourth byte carries eight bits instead of seven, so the groups shift by 22, 15, 8 and 0.
    // Here c0 gives 0x40 << 15 = 2097152.
    QTest::newRow("2^21") << qint64(2097152) << hex("04 80 c0 80 00") << false;
    QTest::newRow("2^28-1") << qint64((1 << 28) - 1) << hex("04 bf ff ff ff") << false;
    // Negative numbers are 29-bit two's complement, so -1 sets all 29 bits and takes four bytes.
    // The lowest value, -2^28, sets just the top one.
    QTest::newRow("-1") << qint64(-1) << hex("04 ff ff ff ff") << false;
    QTest::newRow("-2^28") << qint64(-(1 << 28)) << hex("04 c0 80 80 00") << false;
    // 2^28 no longer fits 29 signed bits, so the writer falls back to a double with marker 05. The
    // promoted column marks these rows.
    QTest::newRow("2^28") << qint64(1 << 28) << hex("05 41 b0 00 00 00 00 00 00") << true;
    QTest::newRow("-2^28-1") << qint64(-(1 << 28) - 1) << hex("05 c1 b0 00 00 01 00 00 00") << true;
    QTest::newRow("int32 max") << qint64(2147483647) << hex("05 41 df ff ff ff c0 00 00") << true;
}

void tst_Amf3::integerRange()
{
    QFETCH(qint64, integer);
    QFETCH(std::vector<std::uint8_t>, bytes);
    QFETCH(bool, promoted);

    Value value = Value::integer(std::int32_t(integer));
    auto encoded = Writer::encodeAmf3(value);
    QVERIFY(encoded.ok());
    QCOMPARE(*encoded, bytes);
    auto decoded = Reader::decodeAmf3(bytes);
    QVERIFY(decoded.ok());
    // A promoted integer comes back as a number and not as an integer, so the type differs while
    // the numeric value stays exact.
    QCOMPARE(decoded->isNumber(), promoted);
    QCOMPARE(decoded->toNumber(), double(integer));
}

// Reference forms the writer does not make itself (dates and XML are inline values to it).
void tst_Amf3::referencesRead_data()
{
    QTest::addColumn<std::vector<std::uint8_t>>("bytes");
    QTest::addColumn<Value>("value");

    // The outer array takes object index 0 and the date index 1, so 08 02 is a reference: 1 << 1
    // with the low bit clear.
    QTest::newRow("date reference") << hex(h({"09 05 01 08 01", One, "08 02"}))
                                    << Value::array({Value::date(1), Value::date(1)});
    QTest::newRow("xml reference")
        << hex("09 05 01 0b 03 78 0b 02") << Value::array({Value::xml("x"), Value::xml("x")});
    // Containers are numbered as they open: outer 0, first child 1, its child 2. The last element,
    // 09 04, therefore points at the inner array holding 7.
    QTest::newRow("reference to an earlier sibling's child")
        << hex("09 05 01 09 03 01 09 03 01 04 07 09 04")
        << Value::array({Value::array({Value::array({7})}), Value::array({7})});
    // The index decides what is meant, not the marker in front of it: 09 02 names entry 1, which
    // is an object, and the reader returns that object.
    QTest::newRow("array marker referring to an object")
        << hex("09 05 01 0a 0b 01 03 61 04 01 01 09 02")
        << Value::array({Value::object({{"a", 1}}), Value::object({{"a", 1}})});
    // The vector has no elements (01) and is not fixed (00). Its type name is the last 00, string
    // entry 0, which the preceding "P" created.
    QTest::newRow("vector type name from string table")
        << hex("09 05 01 06 03 50 10 01 00 00")
        << Value::array({"P", Value(Value::ObjectVector{"P", {}, false})});
}

void tst_Amf3::referencesRead()
{
    QFETCH(std::vector<std::uint8_t>, bytes);
    QFETCH(Value, value);
    auto decoded = Reader::decodeAmf3(bytes);
    QVERIFY2(decoded.ok(), amftest::why(decoded));
    QCOMPARE(*decoded, value);
    // Whatever the form, writing it again and reading that gives the same value.
    auto encoded = Writer::encodeAmf3(*decoded);
    QVERIFY(encoded.ok());
    auto again = Reader::decodeAmf3(*encoded);
    QVERIFY(again.ok());
    QCOMPARE(*again, value);
}

void tst_Amf3::referencesAreSharedPayloads()
{
    Value bytes = Value::byteArray({1, 2});
    Value object = Value::object({{"a", 1}});
    Value value = Value::array({bytes, object, bytes, object});
    auto encoded = Writer::encodeAmf3(value);
    QVERIFY(encoded.ok());
    // Array 0, bytes 1, object 2.
    QCOMPARE(*encoded, hex("09 09 01 0c 05 01 02 0a 0b 01 03 61 04 01 01 0c 02 0a 04"));
    auto decoded = Reader::decodeAmf3(*encoded);
    QVERIFY(decoded.ok());
    QCOMPARE(*decoded, value);
    // Equality alone would also hold for separate copies; matching identities show that the reader
    // shares one payload per reference.
    QCOMPARE(decoded->at(0).identity(), decoded->at(2).identity());
    QCOMPARE(decoded->at(1).identity(), decoded->at(3).identity());
    QVERIFY(decoded->at(0).identity() != decoded->at(1).identity());
}

void tst_Amf3::identityReferencesStayWithinOneValue()
{
    // Strings and traits are found by content and stay shared across the values of a body;
    // payloads are found by address, which only holds while the caller keeps the value.
    Writer writer;
    Value object = Value::typedObject("P", {{"x", "s"}});
    QVERIFY(writer.writeAmf3(object).ok());
    QVERIFY(writer.writeAmf3(object).ok());
    // The second object starts inline again with 0a 01, reusing traits 0; a reference to the whole
    // object would be 0a 00. Its string is 06 04, entry 2, after "P" as 0 and "x" as 1.
    QCOMPARE(writer.bytes(), hex("0a 13 03 50 03 78 06 03 73 0a 01 06 04"));
    // One reader takes the whole body, because the second value's references resolve only with the
    // tables filled by the first.
    Reader reader(writer.bytes());
    auto values = reader.readAmf3Sequence();
    QVERIFY(values.ok());
    QCOMPARE(values->size(), std::size_t(2));
    QCOMPARE(values->at(1), object);
}

void tst_Amf3::unknownExternalizableKeepsTheRest()
{
    // After the class name "x.Y" the layout of the body is known to that class alone. The reader
    // keeps the four bytes up to the end, and the writer copies them back.
    auto bytes = hex("0a 07 07 78 2e 59 de ad be ef");
    auto decoded = Reader::decodeAmf3(bytes);
    QVERIFY(decoded.ok());
    QCOMPARE(*decoded, externalizable("x.Y", {}, {0xde, 0xad, 0xbe, 0xef}));
    auto encoded = Writer::encodeAmf3(*decoded);
    QVERIFY(encoded.ok());
    QCOMPARE(*encoded, bytes);

    // Inside a container that still expects bytes, the body cannot be delimited.
    auto inside = Reader::decodeAmf3(hex("09 05 01 0a 07 07 78 2e 59 de ad"));
    QVERIFY(!inside.ok());
    QCOMPARE(inside.error().code, ErrorCode::Truncated);

    // As the last sealed member it closes its container; an AMF0 typed object would need an
    // end marker after it, so the AMF0 writer sends the whole value as AMF3.
    auto last = hex("0a 13 03 54 03 65 0a 07 07 78 2e 59 de ad");
    auto holder = Reader::decodeAmf3(last);
    QVERIFY(holder.ok());
    auto amf0 = Writer::encodeAmf0(*holder);
    QVERIFY(amf0.ok());
    QCOMPARE(*amf0, cat({hex("11"), last}));
    auto back = Reader::decodeAmf0(*amf0);
    QVERIFY(back.ok());
    QCOMPARE(*back, *holder);

    // The same object inside an ECMA array: the object goes as AMF3, the array stays AMF0.
    auto nested = cat({hex("08 00 00 00 02 00 00 05 00 01 6b 11"), last});
    auto inArray = Reader::decodeAmf0(nested);
    QVERIFY(inArray.ok());
    QCOMPARE(*Writer::encodeAmf0(*inArray), nested);

    // An AMF0 ECMA array may end without its end marker, so there the body can stay AMF0.
    auto ecma = hex("08 00 00 00 01 00 01 65 11 0a 07 07 78 2e 59 de ad");
    auto inEcma = Reader::decodeAmf0(ecma);
    QVERIFY(inEcma.ok());
    QCOMPARE(*Writer::encodeAmf0(*inEcma), ecma);

    // Nothing may follow such a body: the writer refuses rather than write what no reader
    // can take apart.
    Writer writer;
    QVERIFY(writer.writeAmf3(*decoded).ok());
    auto after = writer.writeAmf3("more");
    QVERIFY(!after.ok());
    QCOMPARE(after.error().code, ErrorCode::NotEncodable);
    // The refused write leaves the buffer as it was, so what was written before the error can
    // still be used.
    QCOMPARE(writer.bytes(), bytes);
    // A dynamic object fails too: here "f" follows the unknown body, and the object would also
    // need its closing empty name.
    Value dynamicHolder = Value::object({{"e", *decoded}, {"f", 1}});
    QCOMPARE(Writer::encodeAmf3(dynamicHolder).error().code, ErrorCode::NotEncodable);
}

void tst_Amf3::roundTripOfEveryType()
{
    // One payload used in several places below: as two members, a vector element, a dictionary key
    // and inside a collection. References must therefore work across nesting levels.
    Value shared = Value::typedObject("com.example.Point", {{"x", 1.5}, {"y", -2}});
    // The integers include both limits of the 29-bit range, so they stay integers. The text of 300
    // characters and the 200 bytes need lengths of two bytes, since 300 << 1 | 1 = 601 exceeds
    // 127. "other point" has the same class and member names as the shared point but a payload of
    // its own.
    Value value = Value::object({
        {"undefined", Value()},
        {"null", nullptr},
        {"bools", Value::array({true, false})},
        {"ints", Value::array({0, -1, (1 << 28) - 1, -(1 << 28)})},
        {"numbers", Value::array({0.5, Value(NAN), -0.0, 1e300})},
        {"strings", Value::array({"", "x", "x", std::string(300, 'y'), "\xc3\xa9"})},
        {"date", Value::date(1700000000123.0)},
        {"mixed", Value::array({1, 2}, {{"b", 1}, {"a", 2}})},
        {"point", shared},
        {"again", shared},
        {"other point", Value::typedObject("com.example.Point", {{"x", 0}, {"y", 0}})},
        {"xml", Value::xml("<a b='c'/>")},
        {"doc", Value::xmlDocument("<d/>")},
        {"bytes", Value::byteArray(Value::Bytes(200, 7))},
        {"ints vector", Value(Value::IntVector{{-5, 5}, false})},
        {"uints vector", Value(Value::UIntVector{{0, 0x80000000u}, true})},
        {"doubles vector", Value(Value::DoubleVector{{0.1, 0.2}, false})},
        {"objects vector", Value(Value::ObjectVector{"com.example.Point", {shared}, false})},
        {"dictionary", Value(Value::Dictionary{
                           {{shared, Value("point key")}, {Value("k"), Value::array({})}}, true})},
        {"collection", externalizable("flex.messaging.io.ArrayCollection",
                                      {{"source", Value::array({shared, 3})}})},
        {"proxy", externalizable("flex.messaging.io.ObjectProxy",
                                 {{"source", Value::object({{"inner", true}})}})},
    });
    auto encoded = Writer::encodeAmf3(value);
    QVERIFY(encoded.ok());
    auto decoded = Reader::decodeAmf3(*encoded);
    QVERIFY2(decoded.ok(), amftest::why(decoded));
    QCOMPARE(*decoded, value);
    // The two members were copies of one value before encoding and must share a payload again
    // afterwards.
    QCOMPARE(decoded->get("point").identity(), decoded->get("again").identity());
    // Member order survives, dynamic members included.
    std::vector<std::string> names;
    for (const auto &member : decoded->asObject().members)
        names.push_back(member.first);
    std::vector<std::string> expected;
    for (const auto &member : value.asObject().members)
        expected.push_back(member.first);
    // The name lists are compared in sequence, so a reordered member fails here whatever Value's
    // own comparison makes of order.
    QVERIFY(names == expected);
}

QTEST_APPLESS_MAIN(tst_Amf3)
#include "tst_Amf3.moc"
