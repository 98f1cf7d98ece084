/*
 * Feeds the AMF0 and AMF3 readers cut, contradictory, oversized, self-referring and random input,
 * and checks that the reader answers with the expected error or with a value that survives a round
 * trip. Data-driven tests pass rows through decode(); richValue() supplies valid bytes to cut and
 * mutate, and two helpers build arrays of an exact depth. The later tests use Reader and Writer
 * directly, because their subject is reference tables that last across a sequence of values. Each
 * test builds its own readers, writers and limits, so no state passes from one to the next.
 */
#include "AmfTestSupport.h"

#include "rtmp/amf/Reader.h"
#include "rtmp/amf/Writer.h"

#include <QTest>

#include <random>

using namespace rtmp::amf;
using amftest::cat;
using amftest::hex;

namespace {

enum class Encoding { Amf0, Amf3 };

// Uses the one-shot readers, which expect a value and report an empty input as Truncated. The
// sequence readers used directly further down return an empty list for the same input.
Result<Value> decode(Encoding encoding, const std::vector<std::uint8_t> &bytes,
                     const rtmp::Limits &limits = {})
{
    return encoding == Encoding::Amf0 ? Reader::decodeAmf0(bytes, limits)
                                      : Reader::decodeAmf3(bytes, limits);
}

// A message that uses every construct of both encodings, references included.
Value richValue()
{
    // One value goes into an array twice, into an object vector and into the collection, so later
    // uses can be written as references to the first. Its text "true,false" also returns as a
    // plain string, which gives the string table repeats to refer to.
    Value shared = Value::typedObject("com.example.Slot", {{"id", 7}, {"state", "true,false"}});
    return Value::object({
        {"name", "caps"},
        {"number", 2.5},
        {"when", Value::date(1.7e12)},
        {"list", Value::array({1.0, "two", nullptr, Value()})},
        {"map", Value::array({}, {{"a", true}})},
        {"typed", Value::typedObject("T", {{"x", 1.0}})},
        {"doc", Value::xmlDocument("<d/>")},
        {"amf3", Value::array({shared, shared, "true,false", "true,false"}, {{"k", 1}})},
        {"bytes", Value::byteArray({1, 2, 3})},
        {"vectors", Value(Value::Dictionary{{{Value(Value::IntVector{{1, 2}, false}),
                                              Value(Value::DoubleVector{{0.5}, true})},
                                             {Value(Value::UIntVector{{3}, false}),
                                              Value(Value::ObjectVector{"*", {shared}, false})}},
                                            false})},
        {"xml", Value::xml("<x/>")},
        {"collection", Value(Value::Object{"flex.messaging.io.ArrayCollection",
                                           0,
                                           {{"source", Value::array({shared})}},
                                           false,
                                           true,
                                           {}})},
    });
}

// Each level adds 09 03 01: the array marker, a count of one inline item (3 >> 1), and the empty
// key that closes the named part. The final null is a leaf and adds no level, so the array depth
// equals levels.
std::vector<std::uint8_t> nestedAmf3Arrays(int levels)
{
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < levels; ++i)
        bytes.insert(bytes.end(), {0x09, 0x03, 0x01});
    bytes.push_back(0x01);
    return bytes;
}

// Each level is the marker 0a and a four-byte big-endian count of 1; 05 is the null in the
// innermost array. Two levels give 0a 00 00 00 01 0a 00 00 00 01 05.
std::vector<std::uint8_t> nestedAmf0Arrays(int levels)
{
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < levels; ++i)
        bytes.insert(bytes.end(), {0x0a, 0x00, 0x00, 0x00, 0x01});
    bytes.push_back(0x05);
    return bytes;
}

} // namespace

// Lets a test column hold an Encoding. The macro specializes a Qt template, so it has to stand at
// global scope, after the enum is defined.
Q_DECLARE_METATYPE(Encoding)

class tst_AmfHostile : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls the slot with the _data suffix first to fill the rows, then runs the test once
    // per row. The two are paired by name alone, so they must be renamed together.
    void truncationAtEveryOffset_data();
    void truncationAtEveryOffset();
    void malformed_data();
    void malformed();
    void limitsAreEnforced_data();
    void limitsAreEnforced();
    void nestingCountsThroughReferences();
    void referenceGraphsStaySmall();
    void randomAndMutatedBytesNeverCrash();
};

void tst_AmfHostile::truncationAtEveryOffset_data()
{
    QTest::addColumn<Encoding>("encoding");
    QTest::newRow("amf0") << Encoding::Amf0;
    QTest::newRow("amf3") << Encoding::Amf3;
}

void tst_AmfHostile::truncationAtEveryOffset()
{
    QFETCH(Encoding, encoding);
    Value value = richValue();
    auto encoded =
        encoding == Encoding::Amf0 ? Writer::encodeAmf0(value) : Writer::encodeAmf3(value);
    // A failed check leaves the test function, so the dereferences of encoded and whole below are
    // reached only when they hold a value.
    QVERIFY(encoded.ok());
    auto whole = decode(encoding, *encoded);
    QVERIFY2(whole.ok(), amftest::why(whole));
    QCOMPARE(*whole, value);

    // The outermost value is an object, whose end comes last in the encoding, so no proper prefix
    // can be complete.
    for (std::size_t length = 0; length < encoded->size(); ++length) {
        std::vector<std::uint8_t> prefix(encoded->begin(), encoded->begin() + long(length));
        auto partial = decode(encoding, prefix);
        QVERIFY2(!partial.ok(), qPrintable(QStringLiteral("prefix %1 decoded").arg(length)));
        // An offset equal to length is valid: it points at the first byte that is not there.
        QVERIFY(partial.error().offset <= length);
        // Both codes can result from a cut. Where it falls inside plain data the bytes run out;
        // where it falls after an item count, the count no longer fits the bytes left and is
        // refused before the items are read.
        QVERIFY(partial.error().code == ErrorCode::Truncated ||
                partial.error().code == ErrorCode::CollectionTooLong);
    }

    // As a message body of several values, a prefix reads either a prefix of the values or
    // fails; it never reads something else.
    Writer writer;
    for (const Value &v : {Value("call"), Value(3.0), value})
        QVERIFY((encoding == Encoding::Amf0 ? writer.writeAmf0(v) : writer.writeAmf3(v)).ok());
    const auto &body = writer.bytes();
    Reader full(body);
    auto all = encoding == Encoding::Amf0 ? full.readAmf0Sequence() : full.readAmf3Sequence();
    QVERIFY(all.ok());
    // Success is possible only where the cut falls between values. In AMF0 "call" takes 7 bytes
    // and 3.0 takes 9, so lengths 0, 7 and 16 decode, to zero, one and two values.
    for (std::size_t length = 0; length < body.size(); ++length) {
        std::span<const std::uint8_t> prefix(body.data(), length);
        Reader reader(prefix);
        auto values =
            encoding == Encoding::Amf0 ? reader.readAmf0Sequence() : reader.readAmf3Sequence();
        if (values.ok()) {
            QVERIFY(values->size() < all->size());
            for (std::size_t i = 0; i < values->size(); ++i)
                QCOMPARE(values->at(i), all->at(i));
        }
    }
}

// Each row pairs a damaged message with the first error it must cause. In AMF3 a length, count or
// index is a U29 number whose low bit separates inline data (1) from a reference (0): 06 03 61 is
// the one-byte string "a", while 06 02 refers to string 1.
void tst_AmfHostile::malformed_data()
{
    QTest::addColumn<Encoding>("encoding");
    QTest::addColumn<std::vector<std::uint8_t>>("bytes");
    QTest::addColumn<ErrorCode>("code");

    const auto a0 = Encoding::Amf0;
    const auto a3 = Encoding::Amf3;
    using E = ErrorCode;

    // Claimed lengths and counts far beyond the bytes that follow.
    QTest::newRow("amf0 string longer than body") << a0 << hex("02 ff ff 61") << E::Truncated;
    // The length limit is applied before the bytes left are counted, so a huge length gives
    // StringTooLong. The 65535 in the row above passes the default limit and fails later, as
    // Truncated.
    QTest::newRow("amf0 long string 4 GiB") << a0 << hex("0c ff ff ff ff 61") << E::StringTooLong;
    QTest::newRow("amf0 xml 4 GiB") << a0 << hex("0f ff ff ff ff") << E::StringTooLong;
    QTest::newRow("amf0 strict array 4G items")
        << a0 << hex("0a ff ff ff ff 05") << E::CollectionTooLong;
    QTest::newRow("amf0 strict array more than bytes")
        << a0 << hex("0a 00 00 00 05 05 05") << E::CollectionTooLong;
    QTest::newRow("amf0 key longer than body") << a0 << hex("03 ff ff 61") << E::Truncated;
    QTest::newRow("amf0 object without end") << a0 << hex("03 00 01 61 05") << E::Truncated;
    QTest::newRow("amf0 ecma missing members")
        << a0 << hex("08 00 00 00 02 00 01 61 05") << E::Truncated;
    QTest::newRow("amf3 string 2^28") << a3 << hex("06 ff ff ff ff") << E::StringTooLong;
    QTest::newRow("amf3 byte array 2^28") << a3 << hex("0c ff ff ff ff") << E::StringTooLong;
    QTest::newRow("amf3 dense array 2^28")
        << a3 << hex("09 ff ff ff ff 01") << E::CollectionTooLong;
    QTest::newRow("amf3 dense more than bytes") << a3 << hex("09 0b 01 01") << E::CollectionTooLong;
    // 05 announces two integers (5 >> 1), which need eight bytes, and seven follow the flag byte.
    // Comparing the bare count with the bytes left would let this through, so the item size has to
    // enter the check.
    QTest::newRow("amf3 int vector more than bytes")
        << a3 << hex("0d 05 00 00 00 00 01 00 00 00") << E::CollectionTooLong;
    QTest::newRow("amf3 double vector 2^28")
        << a3 << hex("0f ff ff ff ff 00") << E::CollectionTooLong;
    QTest::newRow("amf3 object vector more than bytes")
        << a3 << hex("10 07 00 01 01") << E::CollectionTooLong;
    // Two entries need at least four bytes, one for each key and each value; three remain after
    // the flag byte.
    QTest::newRow("amf3 dictionary more than bytes")
        << a3 << hex("11 05 00 01 01 01") << E::CollectionTooLong;
    // ff ff ff f3 decodes to 0x1ffffff3. The low four bits say inline object, inline traits, not
    // externalizable and not dynamic; the rest is a sealed member count of 2^25 - 1.
    QTest::newRow("amf3 sealed count 2^25")
        << a3 << hex("0a ff ff ff f3 01") << E::CollectionTooLong;
    QTest::newRow("amf3 u29 cut") << a3 << hex("04 ff ff") << E::Truncated;
    QTest::newRow("amf3 double cut") << a3 << hex("05 3f f0") << E::Truncated;
    QTest::newRow("amf3 dynamic members without end")
        << a3 << hex("0a 0b 01 03 61 01") << E::Truncated;
    // A row that takes the traits and the key of the one before, cut or pointing past them.
    QTest::newRow("amf3 row cut after its key")
        << a3 << hex("09 05 01 0a 0b 01 03 61 04 01 01 0a 01 00") << E::Truncated;
    // The first item is a dynamic object with a = 1. In the second, 01 takes traits 0 and 00 takes
    // the key "a" from the string table, so the cut falls in the double after marker 05, with two
    // of its eight bytes present.
    QTest::newRow("amf3 row cut inside its number")
        << a3 << hex("09 05 01 0a 0b 01 03 61 04 01 01 0a 01 00 05 3f f0") << E::Truncated;
    QTest::newRow("amf3 row cut inside its text")
        << a3 << hex("09 05 01 0a 0b 01 03 61 04 01 01 0a 01 00 06 09 61") << E::Truncated;
    // Key 02 asks for string 1, but the table holds just "a", at index 0.
    QTest::newRow("amf3 row key past the table")
        << a3 << hex("09 05 01 0a 0b 01 03 61 04 01 01 0a 01 02 04 01 01") << E::BadReference;
    // The body of an unknown externalizable class runs to the end, leaving the array short.
    QTest::newRow("amf3 unknown externalizable before the array's last item")
        << a3 << hex("09 05 01 0a 07 07 78 2e 59") << E::Truncated;

    // References to nothing, and to the value that holds them.
    QTest::newRow("amf0 reference, empty table") << a0 << hex("07 00 00") << E::BadReference;
    QTest::newRow("amf0 reference past table")
        << a0 << hex("0a 00 00 00 02 05 07 00 05") << E::BadReference;
    // An object takes its table index when it opens, so index 0 exists here but names the parent
    // that is still being read. Accepting it would build a value that contains itself.
    QTest::newRow("amf0 self reference")
        << a0 << hex("03 00 01 61 07 00 00 00 00 09") << E::BadReference;
    QTest::newRow("amf0 ecma self reference")
        << a0 << hex("08 00 00 00 01 00 01 61 07 00 00") << E::BadReference;
    QTest::newRow("amf3 string reference, empty table") << a3 << hex("06 00") << E::BadReference;
    QTest::newRow("amf3 string reference past table")
        << a3 << hex("09 05 01 06 03 61 06 02") << E::BadReference;
    QTest::newRow("amf3 object reference, empty table") << a3 << hex("0a 00") << E::BadReference;
    QTest::newRow("amf3 traits reference, empty table") << a3 << hex("0a 01 01") << E::BadReference;
    // 05 means an inline object with referenced traits, index 5 >> 2 = 1. The first item has
    // filled index 0 and nothing more.
    QTest::newRow("amf3 traits reference past table")
        << a3 << hex("09 05 01 0a 03 01 0a 05") << E::BadReference;
    QTest::newRow("amf3 date reference") << a3 << hex("08 00") << E::BadReference;
    QTest::newRow("amf3 xml reference") << a3 << hex("0b 7e") << E::BadReference;
    QTest::newRow("amf3 vector reference") << a3 << hex("10 02") << E::BadReference;
    QTest::newRow("amf3 array holds itself") << a3 << hex("09 03 01 09 00") << E::BadReference;
    QTest::newRow("amf3 object holds itself")
        << a3 << hex("0a 0b 01 03 61 0a 00 01") << E::BadReference;
    QTest::newRow("amf3 dictionary key is itself")
        << a3 << hex("11 03 00 11 00 01") << E::BadReference;
    // 43 is the inline length of the 33-character class name (0x43 >> 1). The collection's body is
    // then 0a 00, a reference to object 0, which is the collection.
    QTest::newRow("amf3 collection wraps itself")
        << a3
        << cat({hex("0a 07 43"), amftest::bytesOf("flex.messaging.io.ArrayCollection"),
                hex("0a 00")})
        << E::BadReference;

    // Markers that neither encoding defines, and reserved ones.
    QTest::newRow("amf0 movieclip") << a0 << hex("04") << E::UnknownMarker;
    QTest::newRow("amf0 recordset") << a0 << hex("0e") << E::UnknownMarker;
    QTest::newRow("amf0 object end at top") << a0 << hex("09") << E::UnknownMarker;
    QTest::newRow("amf0 marker 0x12") << a0 << hex("12") << E::UnknownMarker;
    QTest::newRow("amf0 marker 0xff in object") << a0 << hex("03 00 01 61 ff") << E::UnknownMarker;
    QTest::newRow("amf3 marker 0x12") << a3 << hex("12") << E::UnknownMarker;
    QTest::newRow("amf3 marker 0x80 in array") << a3 << hex("09 03 01 80") << E::UnknownMarker;
    QTest::newRow("amf0 switch to nothing") << a0 << hex("11") << E::Truncated;
    // After the first 11 switches to AMF3, the second 11 is read as the dictionary marker, and 00
    // refers to object 0 of an empty table.
    QTest::newRow("amf0 switch then dictionary reference")
        << a0 << hex("11 11 00") << E::BadReference;
    QTest::newRow("empty") << a3 << hex("") << E::Truncated;
}

void tst_AmfHostile::malformed()
{
    QFETCH(Encoding, encoding);
    QFETCH(std::vector<std::uint8_t>, bytes);
    QFETCH(ErrorCode, code);
    auto result = decode(encoding, bytes);
    // The message argument may be evaluated even when the check passes, so value() is guarded and
    // not called on a failed result.
    QVERIFY2(!result.ok(), result.ok() ? amftest::describe(result.value()).c_str() : "");
    QCOMPARE(result.error().code, code);
    QVERIFY(result.error().offset <= bytes.size());
}

void tst_AmfHostile::limitsAreEnforced_data()
{
    QTest::addColumn<Encoding>("encoding");
    QTest::addColumn<std::vector<std::uint8_t>>("bytes");
    QTest::addColumn<QString>("limit");
    QTest::addColumn<int>("value");
    QTest::addColumn<ErrorCode>("code");

    const auto a0 = Encoding::Amf0;
    const auto a3 = Encoding::Amf3;
    using E = ErrorCode;
    // 15 announces ten items (0x15 >> 1). The first 01 after it is the empty key that closes the
    // named part, the other ten are nulls.
    const std::vector<std::uint8_t> tenNulls = hex("09 15 01 01 01 01 01 01 01 01 01 01 01");

    QTest::newRow("string length amf0")
        << a0 << hex("02 00 05 61 61 61 61 61") << "string" << 4 << E::StringTooLong;
    QTest::newRow("string length amf3")
        << a3 << hex("06 0b 61 61 61 61 61") << "string" << 4 << E::StringTooLong;
    QTest::newRow("key length amf3")
        << a3 << hex("0a 0b 01 0b 61 61 61 61 61 01 01") << "string" << 4 << E::StringTooLong;
    QTest::newRow("collection dense")
        << a3 << tenNulls << "collection" << 9 << E::CollectionTooLong;
    // An AMF0 object announces no member count, so the limit has to be applied while members are
    // read: the third one breaks a limit of 2.
    QTest::newRow("collection members")
        << a0 << hex("03 00 01 61 05 00 01 62 05 00 01 63 05 00 00 09") << "collection" << 2
        << E::CollectionTooLong;
    // The array counts as a value too, which makes eleven against a limit of 10.
    QTest::newRow("values before allocating")
        << a3 << tenNulls << "values" << 10 << E::TooManyValues;
    QTest::newRow("values in a sequence") << a0 << hex("05") << "values" << 0 << E::TooManyValues;
    QTest::newRow("string table") << a3 << hex("09 07 01 06 03 61 06 03 62 06 03 63") << "strings"
                                  << 2 << E::ReferenceTableFull;
    // The outer array takes a table entry as well, so two inner arrays already need three.
    QTest::newRow("object table") << a3 << hex("09 05 01 09 01 01 09 01 01") << "objects" << 2
                                  << E::ReferenceTableFull;
    QTest::newRow("amf0 object table")
        << a0 << hex("0a 00 00 00 01 0a 00 00 00 00") << "objects" << 1 << E::ReferenceTableFull;
    QTest::newRow("traits table") << a3 << hex("09 05 01 0a 03 03 61 0a 03 03 62") << "traits" << 1
                                  << E::ReferenceTableFull;
    // 2 + 40 * 8 bytes of text from 1 + 40 * 2 bytes of input.
    std::vector<std::uint8_t> echoes = hex("09 51 01 06 11 61 61 61 61 61 61 61 61");
    // The other 39 items are two-byte references to the eight-byte string. Together the 40 items
    // stand for 320 bytes of text, over the limit of 100 although the input itself is shorter than
    // that.
    for (int i = 1; i < 40; ++i)
        echoes.insert(echoes.end(), {0x06, 0x00});
    QTest::newRow("text through string references")
        << a3 << echoes << "text" << 100 << E::TooManyStringBytes;
    QTest::newRow("depth amf0") << a0 << nestedAmf0Arrays(5) << "depth" << 4 << E::NestingTooDeep;
    QTest::newRow("depth amf3") << a3 << nestedAmf3Arrays(5) << "depth" << 4 << E::NestingTooDeep;
}

void tst_AmfHostile::limitsAreEnforced()
{
    QFETCH(Encoding, encoding);
    QFETCH(std::vector<std::uint8_t>, bytes);
    QFETCH(QString, limit);
    QFETCH(int, value);
    QFETCH(ErrorCode, code);

    rtmp::Limits limits;
    // Maps the row's limit name to the field to lower. A name not listed falls through to the
    // nesting depth, so a new limit needs its own branch here. The bytes are decoded with default
    // limits first, which proves that the later error comes from the lowered field alone.
    std::size_t *field = limit == "string"       ? &limits.maxStringLength
                         : limit == "collection" ? &limits.maxCollectionLength
                         : limit == "values"     ? &limits.maxValuesPerMessage
                         : limit == "strings"    ? &limits.maxStringReferences
                         : limit == "objects"    ? &limits.maxObjectReferences
                         : limit == "traits"     ? &limits.maxTraitReferences
                         : limit == "text"       ? &limits.maxStringBytesPerMessage
                                                 : &limits.maxNestingDepth;
    QVERIFY(decode(encoding, bytes, limits).ok()); // within the default limits
    *field = std::size_t(value);
    auto result = decode(encoding, bytes, limits);
    QVERIFY(!result.ok());
    QCOMPARE(result.error().code, code);
}

void tst_AmfHostile::nestingCountsThroughReferences()
{
    QVERIFY(Reader::decodeAmf3(nestedAmf3Arrays(32)).ok());
    QCOMPARE(Reader::decodeAmf3(nestedAmf3Arrays(33)).error().code, ErrorCode::NestingTooDeep);
    QVERIFY(Reader::decodeAmf0(nestedAmf0Arrays(32)).ok());
    QCOMPARE(Reader::decodeAmf0(nestedAmf0Arrays(33)).error().code, ErrorCode::NestingTooDeep);

    // A 30-level value, then a reference to it from two and from three levels down: only the
    // first stays within 32 levels as its consumers will walk it.
    for (int levels : {2, 3}) {
        // The first value's outermost array becomes object 0, and the tables last for the whole
        // sequence, so 09 00 in the second value refers to it. Two wrappers give 2 + 30 = 32
        // levels, three give 33.
        std::vector<std::uint8_t> body = nestedAmf3Arrays(30);
        for (int i = 0; i < levels; ++i)
            body.insert(body.end(), {0x09, 0x03, 0x01});
        body.insert(body.end(), {0x09, 0x00});
        Reader reader(body);
        auto values = reader.readAmf3Sequence();
        if (levels == 2) {
            QVERIFY(values.ok());
            QCOMPARE(values->size(), std::size_t(2));
        } else {
            QCOMPARE(values.error().code, ErrorCode::NestingTooDeep);
        }
    }

    // The same through AMF0 references.
    std::vector<std::uint8_t> body = hex("0a 00 00 00 02");
    // The outer array is object 0, so the 30-level value starts at index 1, which 07 00 01 refers
    // to. It sits inside the outer array and two wrappers: 1 + 2 + 30 = 33 levels, one too many.
    auto inner = nestedAmf0Arrays(30);
    body.insert(body.end(), inner.begin(), inner.end());
    body.insert(body.end(),
                {0x0a, 0x00, 0x00, 0x00, 0x01, 0x0a, 0x00, 0x00, 0x00, 0x01, 0x07, 0x00, 0x01});
    QCOMPARE(Reader::decodeAmf0(body).error().code, ErrorCode::NestingTooDeep);
}

void tst_AmfHostile::referenceGraphsStaySmall()
{
    // Each top-level value holds the previous one twice: 2^31 paths from 31 small values.
    std::vector<std::uint8_t> body = hex("09 05 01 01 01");
    // Value i is object i, so i << 1 is its reference with the low bit clear. The largest, 29 << 1
    // = 58, still fits in one U29 byte. With the first array this makes 31 levels, inside the
    // depth limit.
    for (std::uint8_t i = 0; i < 30; ++i)
        body.insert(body.end(),
                    {0x09, 0x05, 0x01, 0x09, std::uint8_t(i << 1), 0x09, std::uint8_t(i << 1)});
    Reader reader(body);
    auto values = reader.readAmf3Sequence();
    QVERIFY(values.ok());
    const Value &last = values->back();
    // Comparing identity proves that both items are one shared value, not equal copies, without
    // walking the graph.
    QCOMPARE(last.at(0).identity(), last.at(1).identity());

    // Written back, the sharing is kept, so the output stays small.
    auto encoded = Writer::encodeAmf3(last);
    QVERIFY(encoded.ok());
    // Each of the 31 arrays needs a three-byte header, and each second item a two-byte reference,
    // so about 155 bytes are enough. Losing the sharing at even a few levels would double the
    // output each time and break the bound.
    QVERIFY(encoded->size() < 300);
    auto decoded = Reader::decodeAmf3(*encoded);
    QVERIFY(decoded.ok());
    QVERIFY(*decoded == last);
    auto amf0 = Writer::encodeAmf0(last);
    QVERIFY(amf0.ok());
    QVERIFY(amf0->size() < 500);
    auto decoded0 = Reader::decodeAmf0(*amf0);
    QVERIFY(decoded0.ok());
    QVERIFY(*decoded0 == last);
}

void tst_AmfHostile::randomAndMutatedBytesNeverCrash()
{
    // A fixed seed makes std::mt19937 yield the same sequence on every run, so a failing round can
    // be reproduced.
    std::mt19937 random(20240601);
    auto seed0 = Writer::encodeAmf0(richValue());
    auto seed3 = Writer::encodeAmf3(richValue());
    QVERIFY(seed0.ok() && seed3.ok());
    rtmp::Limits small;
    small.maxStringLength = 64;
    small.maxCollectionLength = 64;
    int decodedCount = 0;
    for (int round = 0; round < 20000; ++round) {
        std::vector<std::uint8_t> bytes;
        if (round % 3 == 0) {
            bytes.resize(random() % 64);
            for (auto &b : bytes)
                b = std::uint8_t(random() % 20); // mostly valid markers
        } else {
            // The seed follows round % 3 but the reader follows round % 2, so each seed is also
            // read in the other encoding: round 1 reads AMF0 bytes as AMF0, round 4 reads them as
            // AMF3.
            bytes = round % 3 == 1 ? *seed0 : *seed3;
            for (int flips = 1 + int(random() % 4); flips > 0; --flips)
                bytes[random() % bytes.size()] = std::uint8_t(random());
        }
        // Each input runs twice. The small limits make length and count checks fire on input that
        // the defaults would accept.
        for (const rtmp::Limits &limits : {rtmp::Limits(), small}) {
            Reader reader(bytes, limits);
            auto values = round % 2 ? reader.readAmf0Sequence() : reader.readAmf3Sequence();
            if (!values.ok()) {
                QVERIFY(values.error().offset <= bytes.size());
                continue;
            }
            ++decodedCount;
            // What decodes writes back and reads again to the same values.
            Writer writer(limits);
            // The writer has the same limits as the reader, so a value accepted on reading must
            // also be accepted on writing.
            for (const Value &v : *values)
                QVERIFY((round % 2 ? writer.writeAmf0(v) : writer.writeAmf3(v)).ok());
            Reader again(writer.bytes(), limits);
            auto reread = round % 2 ? again.readAmf0Sequence() : again.readAmf3Sequence();
            QVERIFY(reread.ok());
            if (round % 2) {
                // AMF0 turns integers into numbers; after that the bytes are a fixed point.
                Writer second(limits);
                for (const Value &v : *reread)
                    QVERIFY(second.writeAmf0(v).ok());
                QCOMPARE(second.bytes(), writer.bytes());
            } else {
                QVERIFY(*reread == *values);
            }
        }
    }
    // Guards against a run in which every input is refused and the round-trip checks above are
    // never reached.
    QVERIFY(decodedCount > 0);
}

// Starts the tests without creating an application object. The .moc include below is needed
// because the Q_OBJECT class is defined in a source file.
QTEST_APPLESS_MAIN(tst_AmfHostile)
#include "tst_AmfHostile.moc"
