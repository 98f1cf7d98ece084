/*
 * Pins the AMF0 encoder and decoder to exact bytes. The data-driven tests decode a row, compare
 * the value, then encode the expected value and compare the bytes, so a row covers both
 * directions. The other tests build values in code and look at what the table cannot show well:
 * length limits, member order, shared payloads, and values that have to switch to AMF3 behind the
 * 0x11 marker. Helpers from amftest turn hex text into bytes and describe failures.
 */
#include "AmfTestSupport.h"

#include "rtmp/amf/Reader.h"
#include "rtmp/amf/Writer.h"

#include <QTest>

using namespace rtmp::amf;
using amftest::hex;

namespace {

// Big-endian IEEE doubles as AMF0 sends them: 1.0 here and 1.5 below. They carry no type marker,
// so each row puts 00 or another marker in front where one is due.
constexpr const char *One = "3f f0 00 00 00 00 00 00";
constexpr const char *OneAndHalf = "3f f8 00 00 00 00 00 00";

// Joins hex pieces so that rows can mix literals with the double constants. The added spaces are
// skipped by hex().
std::string h(std::initializer_list<const char *> parts)
{
    std::string s;
    for (const char *p : parts)
        (s += p) += ' ';
    return s;
}

} // namespace

class tst_Amf0 : public QObject
{
    Q_OBJECT

private slots:
    void golden_data();
    void golden();
    void lenientForms_data();
    void lenientForms();
    void longStringSwitchesMarker();
    void roundTripKeepsEverything();
    void repeatedPayloadBecomesReference();
    void amf3OnlyValuesTravelSwitched();
    void unsupportedInsideSwitchedValueIsUndefined();
};

// Bytes written by hand from the AMF0 format: the writer must produce them and the reader
// must read them back to the same value.
void tst_Amf0::golden_data()
{
    QTest::addColumn<std::vector<std::uint8_t>>("bytes");
    QTest::addColumn<Value>("value");

    QTest::newRow("number") << hex(h({"00", OneAndHalf})) << Value(1.5);
    QTest::newRow("true") << hex("01 01") << Value(true);
    QTest::newRow("false") << hex("01 00") << Value(false);
    QTest::newRow("string") << hex("02 00 02 61 62") << Value("ab");
    QTest::newRow("empty string") << hex("02 00 00") << Value("");
    QTest::newRow("utf-8 string") << hex("02 00 03 e2 82 ac") << Value("\xe2\x82\xac");
    // Each member is a two-byte name length, the name and a marked value. The object closes with
    // an empty name followed by 09.
    QTest::newRow("object") << hex(h({"03 00 01 61 00", One, "00 01 62 05 00 00 09"}))
                            << Value::object({{"a", 1.0}, {"b", nullptr}});
    QTest::newRow("empty object") << hex("03 00 00 09") << Value::object();
    QTest::newRow("null") << hex("05") << Value(nullptr);
    QTest::newRow("undefined") << hex("06") << Value();
    // The four-byte count is followed by named members and still needs the 00 00 09 end marker.
    QTest::newRow("ecma array") << hex("08 00 00 00 01 00 01 61 02 00 01 78 00 00 09")
                                << Value::array({}, {{"a", "x"}});
    // A strict array has no end marker; the count of 2 alone tells the reader where it stops.
    QTest::newRow("strict array") << hex(h({"0a 00 00 00 02 00", One, "05"}))
                                  << Value::array({1.0, nullptr});
    QTest::newRow("empty strict array") << hex("0a 00 00 00 00") << Value::array();
    // The date is a double of milliseconds followed by a signed 16-bit zone: ff c4 is 65476 -
    // 65536 = -60.
    QTest::newRow("date") << hex(h({"0b", One, "ff c4"})) << Value::date(1.0, -60);
    QTest::newRow("unsupported") << hex("0d") << Value::unsupported();
    QTest::newRow("xml document") << hex("0f 00 00 00 04 3c 61 2f 3e")
                                  << Value::xmlDocument("<a/>");
    QTest::newRow("typed object") << hex(h({"10 00 01 50 00 01 78 00", One, "00 00 09"}))
                                  << Value::typedObject("P", {{"x", 1.0}});
    QTest::newRow("nested") << hex(h({"03 00 01 6f 03 00 01 6c 0a 00 00 00 01 00", OneAndHalf,
                                      "00 00 09 00 00 09"}))
                            << Value::object({{"o", Value::object({{"l", Value::array({1.5})}})}});
    // An empty name alone does not end an object. Here 00 00 is followed by 05, so it is a member
    // holding null; only 00 00 09 closes.
    QTest::newRow("empty member name")
        << hex("03 00 00 05 00 00 09") << Value::object({{"", nullptr}});
    // A typed object with an empty class name is read as sealed members without a class, which
    // goes out as AMF3 unless it holds names that only AMF0 can carry; then it stays as it came.
    QTest::newRow("classless typed object holding an empty name")
        << hex("10 00 00 00 00 03 00 00 06 00 00 09 00 00 09")
        << Value(Value::Object{"", 1, {{"", Value::object({{"", Value()}})}}, false, false, {}});
    // The inner 00 00 05 is a null under an empty key, and the two end markers close the array and
    // then the object. The 1 in the expected value counts the sealed members.
    QTest::newRow("classless typed object holding an ecma array with an empty key")
        << hex("10 00 00 00 01 61 08 00 00 00 01 00 00 05 00 00 09 00 00 09")
        << Value(
               Value::Object{"", 1, {{"a", Value::array({}, {{"", nullptr}})}}, false, false, {}});
    // The byte array under "b" switches to AMF3 on its own with 11, while the object around it
    // stays AMF0 because "e" holds an empty name. Both members are sealed, hence the count of 2.
    QTest::newRow("classless typed object holding an empty name and an AMF3 value")
        << hex("10 00 00 00 01 62 11 0c 03 01 00 01 65 03 00 00 05 00 00 09 00 00 09")
        << Value(
               Value::Object{"",
                             2,
                             {{"b", Value::byteArray({1})}, {"e", Value::object({{"", nullptr}})}},
                             false,
                             false,
                             {}});
    // AMF3 values behind the switch marker, at the top and inside an AMF0 object.
    QTest::newRow("switched byte array") << hex("11 0c 05 01 02") << Value::byteArray({1, 2});
    // After the switch, lengths are AMF3 ones: 03 is 1 << 1 | 1, one dense item. The keyed member
    // comes first, 01 ends the keyed part, and the dense item follows.
    QTest::newRow("switched mixed array")
        << hex("11 09 03 03 6b 04 02 01 04 01") << Value::array({1}, {{"k", 2}});
    // The switch covers just the one value. After the vector's single element, 00 00 00 07, the
    // reader is back in AMF0 and meets the object's end marker.
    QTest::newRow("switched member") << hex("03 00 01 76 11 0d 03 00 00 00 00 07 00 00 09")
                                     << Value::object({{"v", Value(Value::IntVector{{7}})}});
}

void tst_Amf0::golden()
{
    QFETCH(std::vector<std::uint8_t>, bytes);
    QFETCH(Value, value);

    // Decoding is checked first against the hand-written bytes, so a matching mistake in reader
    // and writer cannot cancel out as it could in a plain round trip.
    auto decoded = Reader::decodeAmf0(bytes);
    QVERIFY2(decoded.ok(), amftest::why(decoded));
    QCOMPARE(*decoded, value);

    auto encoded = Writer::encodeAmf0(value);
    QVERIFY(encoded.ok());
    QCOMPARE(*encoded, bytes);
}

// Forms that other encoders write and the reader accepts, though the writer never makes them.
void tst_Amf0::lenientForms_data()
{
    QTest::addColumn<std::vector<std::uint8_t>>("bytes");
    QTest::addColumn<Value>("value");
    // The bytes the writer makes from the same value; they differ from the input because the
    // writer has one form per value.
    QTest::addColumn<std::vector<std::uint8_t>>("rewritten");

    QTest::newRow("boolean other than 1") << hex("01 05") << Value(true) << hex("01 01");
    QTest::newRow("short text as long string")
        << hex("0c 00 00 00 01 61") << Value("a") << hex("02 00 01 61");
    // The count says 7 but one member follows. The reader goes by the end marker, and the writer
    // puts the real count of 1.
    QTest::newRow("ecma count wrong")
        << hex("08 00 00 00 07 00 01 61 05 00 00 09") << Value::array({}, {{"a", nullptr}})
        << hex("08 00 00 00 01 00 01 61 05 00 00 09");
    // The body simply stops after the last member, which the reader accepts as the end of the
    // array. The writer adds the end marker back.
    QTest::newRow("ecma without end marker at end of body")
        << hex("08 00 00 00 01 00 01 61 05") << Value::array({}, {{"a", nullptr}})
        << hex("08 00 00 00 01 00 01 61 05 00 00 09");
    // With no keys left to tell it apart, an empty ECMA array equals an empty array and is written
    // in the strict form, five bytes instead of eight.
    QTest::newRow("empty ecma array")
        << hex("08 00 00 00 00 00 00 09") << Value::array() << hex("0a 00 00 00 00");
    // The integer arrives as AMF3, yet a plain integer is written as an AMF0 number: 40 14
    // followed by zeros is the double 5.0.
    QTest::newRow("integer") << hex("11 04 05") << Value(5) << hex("00 40 14 00 00 00 00 00 00");
}

void tst_Amf0::lenientForms()
{
    QFETCH(std::vector<std::uint8_t>, bytes);
    QFETCH(Value, value);
    QFETCH(std::vector<std::uint8_t>, rewritten);

    auto decoded = Reader::decodeAmf0(bytes);
    QVERIFY2(decoded.ok(), amftest::why(decoded));
    QCOMPARE(*decoded, value);
    auto encoded = Writer::encodeAmf0(value);
    QVERIFY(encoded.ok());
    QCOMPARE(*encoded, rewritten);
}

void tst_Amf0::longStringSwitchesMarker()
{
    // 65535 is the longest length two bytes can hold. One byte more forces the long form, so the
    // values sit on both sides of that edge and a little beyond it.
    for (std::size_t length : {std::size_t(65535), std::size_t(65536), std::size_t(70000)}) {
        std::string text(length, 'q');
        auto encoded = Writer::encodeAmf0(Value(text));
        QVERIFY(encoded.ok());
        if (length <= 65535) {
            // One marker byte plus a two-byte length. The long form below has a four-byte length,
            // hence 5 extra bytes.
            QCOMPARE(encoded->size(), length + 3);
            QCOMPARE((*encoded)[0], std::uint8_t(0x02));
        } else {
            QCOMPARE(encoded->size(), length + 5);
            QCOMPARE((*encoded)[0], std::uint8_t(0x0c));
        }
        auto decoded = Reader::decodeAmf0(*encoded);
        QVERIFY(decoded.ok());
        QCOMPARE(decoded->asString(), text);
    }
}

void tst_Amf0::roundTripKeepsEverything()
{
    // Members that stay in AMF0 use doubles such as 1.0, because an integer there is written as a
    // double and would change type on the way. The dictionary can keep the integer key 1, since it
    // travels as AMF3. The NaN member also requires Value's comparison to treat two NaNs as equal.
    Value value = Value::object({
        {"zz", "last in the alphabet, first on the wire"},
        {"number", -0.25},
        {"nan", Value(NAN)},
        {"flag", false},
        {"nothing", nullptr},
        {"gone", Value()},
        {"when", Value::date(1700000000123.0, 120)},
        {"list", Value::array({1.0, "two", Value::array({3.0})})},
        {"map", Value::array({}, {{"b", 1.0}, {"a", 2.0}})},
        {"typed", Value::typedObject("com.example.Point", {{"y", 2.0}, {"x", 1.0}})},
        {"doc", Value::xmlDocument("<r><c/></r>")},
        {"bytes", Value::byteArray({0, 255, 17})},
        {"sealed anon", Value(Value::Object{"", 1, {{"s", 1.0}}, false, false, {}})},
        {"dictionary", Value(Value::Dictionary{{{Value(1), Value("one")}}, false})},
    });
    auto encoded = Writer::encodeAmf0(value);
    QVERIFY(encoded.ok());
    auto decoded = Reader::decodeAmf0(*encoded);
    QVERIFY2(decoded.ok(), amftest::why(decoded));
    QCOMPARE(*decoded, value);
    const auto &members = decoded->asObject().members;
    // Order is checked separately on names that sorting would move: "zz" would go last, "y" after
    // "x" and "b" after "a".
    QCOMPARE(members.front().first, std::string("zz"));
    QCOMPARE(decoded->get("typed").asObject().members.front().first, std::string("y"));
    QCOMPARE(decoded->get("map").asArray().assoc.front().first, std::string("b"));
}

void tst_Amf0::repeatedPayloadBecomesReference()
{
    Value shared = Value::object({{"k", 1.0}});
    // Both elements are copies of one Value and share its payload, which is what the writer
    // recognises; equal content is not enough.
    Value value = Value::array({shared, shared});
    auto encoded = Writer::encodeAmf0(value);
    QVERIFY(encoded.ok());
    // The strict array is reference 0, the object 1.
    QCOMPARE(*encoded, hex(h({"0a 00 00 00 02 03 00 01 6b 00", One, "00 00 09 07 00 01"})));
    auto decoded = Reader::decodeAmf0(*encoded);
    QVERIFY(decoded.ok());
    QCOMPARE(*decoded, value);
    // The reader resolves the reference to the payload it has already built, so both elements
    // report one identity.
    QCOMPARE(decoded->at(0).identity(), decoded->at(1).identity());

    // Equal but separate payloads are written out twice.
    Value separate = Value::array({Value::object({{"k", 1.0}}), Value::object({{"k", 1.0}})});
    auto twice = Writer::encodeAmf0(separate);
    QVERIFY(twice.ok());
    // The array header takes 5 bytes and each object 16: marker 1, name 3, number 9, end marker 3.
    // That makes 37, against 5 + 16 + 3 = 24 when the second is a reference.
    QCOMPARE(twice->size(), std::size_t(5 + 2 * 16));
}

void tst_Amf0::amf3OnlyValuesTravelSwitched()
{
    struct Case
    {
        Value value;
        std::uint8_t amf3Marker;
    };
    // Each value is paired with the AMF3 marker expected right after the switch byte. Besides the
    // types that exist in AMF3 alone, the list has shapes AMF0 objects and arrays are not used
    // for: dense and keyed items together, an externalizable object, sealed members without a
    // class name, and a dynamic member on a typed object.
    const Case cases[] = {
        {Value::xml("<a/>"), 0x0b},
        {Value::byteArray({}), 0x0c},
        {Value(Value::IntVector{}), 0x0d},
        {Value(Value::UIntVector{}), 0x0e},
        {Value(Value::DoubleVector{}), 0x0f},
        {Value(Value::ObjectVector{}), 0x10},
        {Value(Value::Dictionary{}), 0x11},
        {Value::array({1}, {{"k", 1}}), 0x09},
        {Value(Value::Object{"ext.Class", 0, {}, false, true, {1, 2}}), 0x0a},
        {Value(Value::Object{"", 1, {{"sealed", 1}}, false, false, {}}), 0x0a},
        {Value(Value::Object{"Typed", 0, {{"dyn", 1}}, true, false, {}}), 0x0a},
    };
    for (const Case &c : cases) {
        auto encoded = Writer::encodeAmf0(c.value);
        QVERIFY(encoded.ok());
        // Guards the two index accesses below, which would read past the end of a shorter result.
        QVERIFY(encoded->size() >= 2);
        QCOMPARE((*encoded)[0], std::uint8_t(0x11));
        QCOMPARE((*encoded)[1], c.amf3Marker);
        auto decoded = Reader::decodeAmf0(*encoded);
        QVERIFY(decoded.ok());
        QCOMPARE(*decoded, c.value);
    }
}

// A typed object without a class name (as an AMF0 reader meets it) goes out as AMF3, which has
// no "unsupported"; what it held there comes back as undefined, and the bytes stay as they are.
void tst_Amf0::unsupportedInsideSwitchedValueIsUndefined()
{
    const auto bytes = hex("10 00 00 00 01 75 0d 00 00 09");
    auto decoded = Reader::decodeAmf0(bytes);
    QVERIFY2(decoded.ok(), amftest::why(decoded));
    // Plain reading loses nothing: the member is still "unsupported" here and changes only when
    // the value is written as AMF3.
    QCOMPARE(*decoded,
             Value(Value::Object{"", 1, {{"u", Value::unsupported()}}, false, false, {}}));
    auto encoded = Writer::encodeAmf0(*decoded);
    QVERIFY(encoded.ok());
    QCOMPARE((*encoded)[0], std::uint8_t(0x11));
    auto again = Reader::decodeAmf0(*encoded);
    QVERIFY2(again.ok(), amftest::why(again));
    QCOMPARE(*again, Value(Value::Object{"", 1, {{"u", Value()}}, false, false, {}}));
    // Encoding the changed value gives the same bytes again, so the loss happens once and further
    // round trips are stable.
    QCOMPARE(*Writer::encodeAmf0(*again), *encoded);
}

// No application object is created; these tests need no event loop.
QTEST_APPLESS_MAIN(tst_Amf0)
#include "tst_Amf0.moc"
