// The flat reading form against the tree decoder: same acceptance, same errors, same values.

#include "AmfTestSupport.h"

#include "rtmp/amf/Document.h"
#include "rtmp/amf/Reader.h"
#include "rtmp/amf/Writer.h"

#include <QTest>

#include <cstring>
#include <string>

using namespace rtmp::amf;
using amftest::cat;
using amftest::hex;

namespace {

// Joins hex fragments with a space after each one, so a named piece such as One can sit between
// literals before the text goes to hex(). The trailing space at the end adds no byte.
std::string h(std::initializer_list<const char *> parts)
{
    std::string s;
    for (const char *p : parts)
        (s += p) += ' ';
    return s;
}

// The double 1.0 as the eight big-endian bytes AMF3 puts after a number or date marker, kept as
// hex text for use inside h().
constexpr const char *One = "3f f0 00 00 00 00 00 00";
const std::string ArrayCollection = "flex.messaging.io.ArrayCollection";

// Start of an externalizable object up to the end of its class name; the caller appends the one
// value that forms its body. 0x07 sets the inline, inline traits and externalizable bits. 0x43 is
// 67, and shifting off the inline bit leaves 33, the length of the class name, so a different name
// needs a different byte.
std::vector<std::uint8_t> collectionHeader()
{
    return cat({hex("0a 07 43"), amftest::bytesOf(ArrayCollection)});
}

// Builds arrays nested to the given depth around a null. 09 03 01 is an array marker, a count of
// one (3 >> 1) and the empty key that ends the associative part, so each repetition opens one more
// level. Arrays have no end marker, so nothing needs closing. With levels at 0 the result is a
// bare null.
std::vector<std::uint8_t> nestedArrays(int levels)
{
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < levels; ++i)
        bytes.insert(bytes.end(), {0x09, 0x03, 0x01});
    bytes.push_back(0x01);
    return bytes;
}

// One object holding values of many kinds, including the awkward ones: both ends of the 29-bit
// integer range, NaN, negative zero, an empty and a repeated string, and a 300-byte string whose
// length needs a two-byte header (300 * 2 + 1 = 601, above 127). Several tests look members up by
// these names, so renaming or reordering items here affects them.
Value everyType()
{
    // This one value is placed under two names, in the object vector, as a dictionary key and
    // inside the collection, so the encoding has to refer back to it from several kinds of
    // container.
    Value shared = Value::typedObject("com.example.Point", {{"x", 1.5}, {"y", -2}});
    Value bytes = Value::byteArray({1, 2, 3});
    return Value::object({
        {"undefined", Value()},
        {"null", nullptr},
        {"bools", Value::array({true, false})},
        {"ints", Value::array({0, -1, (1 << 28) - 1, -(1 << 28)})},
        {"numbers", Value::array({0.5, Value(NAN), -0.0, 1e300})},
        {"strings", Value::array({"", "x", "x", std::string(300, 'y'), "\xc3\xa9"})},
        {"date", Value::date(1700000000123.0)},
        {"mixed", Value::array({1, Value::array({2})}, {{"b", 1}, {"a", Value::object()}})},
        {"point", shared},
        {"again", shared},
        {"xml", Value::xml("<a b='c'/>")},
        {"doc", Value::xmlDocument("<d/>")},
        {"bytes", bytes},
        {"bytes again", bytes},
        {"ints vector", Value(Value::IntVector{{-5, 5}, false})},
        {"uints vector", Value(Value::UIntVector{{0, 0x80000000u}, true})},
        {"doubles vector", Value(Value::DoubleVector{{0.1, 0.2}, false})},
        {"objects vector", Value(Value::ObjectVector{"com.example.Point", {shared}, true})},
        {"dictionary", Value(Value::Dictionary{
                           {{shared, Value("point key")}, {Value("k"), Value::array({})}}, true})},
        {"collection",
         Value(Value::Object{
             ArrayCollection, 0, {{"source", Value::array({shared, 3})}}, false, true, {}})},
    });
}

// First difference between a view and the value it should read as, empty when none.
std::string compare(const ValueView &view, const Value &value, const std::string &path = "$")
{
    // Prefixes the failure with the path walked so far, such as "$.mixed[1]: type", so one string
    // locates the mismatch inside a deep tree.
    auto differ = [&](const char *what) { return path + ": " + what; };
    // The type goes first because the checks below call accessors of many kinds on both sides.
    // Once the types agree, an accessor that does not fit should give the same empty default on
    // each side and so cannot raise a false difference.
    if (view.type() != value.type())
        return differ("type");
    if (view.asBool() != value.asBool() || view.asInteger() != value.asInteger())
        return differ("scalar");
    // Compared as raw bits: with == a NaN would differ from itself, and -0.0 would pass for 0.0.
    // Integers go through here too, read as numbers.
    double x = view.asNumber();
    double y = value.asNumber();
    if (std::memcmp(&x, &y, sizeof x) != 0)
        return differ("number");
    if (view.asString() != value.asString())
        return differ("text");
    if (!(view.asDate() == value.asDate()))
        return differ("date");
    auto bytes = view.asByteArray();
    if (!std::equal(bytes.begin(), bytes.end(), value.asByteArray().begin(),
                    value.asByteArray().end()))
        return differ("bytes");
    if (view.size() != value.size())
        return differ("size");
    if (view.isCompound() != value.isCompound() || view.isVector() != value.isVector())
        return differ("kind");
    // Scalars, text, dates and byte arrays are settled by now. The cases below compare what
    // belongs to one kind of container and recurse into its contents. A value reached by several
    // paths is walked once per path, so a heavily shared document takes exponential time here.
    switch (value.type()) {
    case Value::Type::Object: {
        const auto &o = value.asObject();
        if (view.className() != o.className || view.sealedCount() != o.sealedCount ||
            view.isDynamic() != o.dynamic || view.isExternalizable() != o.externalizable)
            return differ("traits");
        auto external = view.externalBytes();
        if (!std::equal(external.begin(), external.end(), o.externalBytes.begin(),
                        o.externalBytes.end()))
            return differ("external bytes");
        std::size_t i = 0;
        // Members are matched by position, so order counts as well as content. A surplus member in
        // the view is caught by the bound test inside the loop, a missing one by the count check
        // after it.
        for (const auto &member : view.members()) {
            if (i >= o.members.size() || member.key != o.members[i].first)
                return differ("member key");
            auto inner =
                compare(member.value, o.members[i].second, path + "." + o.members[i].first);
            if (!inner.empty())
                return inner;
            // The value was already compared through iteration; this checks that lookup by name
            // also finds the key.
            if (!view.get(member.key).isPresent())
                return differ("get");
            ++i;
        }
        if (i != o.members.size())
            return differ("member count");
        break;
    }
    case Value::Type::Array: {
        const auto &a = value.asArray();
        std::size_t i = 0;
        for (ValueView item : view.elements()) {
            auto inner = compare(item, a.dense[i], path + "[" + std::to_string(i) + "]");
            if (!inner.empty())
                return inner;
            // Indexed access must reach the same element as iteration. Strings and other plain
            // values have no identity to tell them apart, so the type is compared as well.
            if (view.at(i).identity() != item.identity() || view.at(i).type() != item.type())
                return differ("at");
            ++i;
        }
        if (i != a.dense.size())
            return differ("dense count");
        // The associative part restarts the counter, since it is numbered separately from the
        // dense items and is matched by position in the same way.
        i = 0;
        for (const auto &member : view.associative()) {
            if (i >= a.assoc.size() || member.key != a.assoc[i].first)
                return differ("associative key");
            auto inner = compare(member.value, a.assoc[i].second, path + "." + a.assoc[i].first);
            if (!inner.empty())
                return inner;
            ++i;
        }
        if (i != a.assoc.size())
            return differ("associative count");
        break;
    }
    case Value::Type::IntVector:
        if (view.isFixed() != value.asIntVector().fixed)
            return differ("fixed");
        // The view's size can bound the index into the value's items because both sizes were found
        // equal before the switch.
        for (std::size_t i = 0; i < view.size(); ++i) {
            if (view.intAt(i) != value.asIntVector().items[i])
                return differ("int item");
        }
        break;
    case Value::Type::UIntVector:
        if (view.isFixed() != value.asUIntVector().fixed)
            return differ("fixed");
        for (std::size_t i = 0; i < view.size(); ++i) {
            if (view.uintAt(i) != value.asUIntVector().items[i])
                return differ("uint item");
        }
        break;
    case Value::Type::DoubleVector:
        if (view.isFixed() != value.asDoubleVector().fixed)
            return differ("fixed");
        for (std::size_t i = 0; i < view.size(); ++i) {
            // Copied to a local so that its address can be taken; memcmp again keeps NaN and the
            // sign of zero exact.
            double d = view.doubleAt(i);
            if (std::memcmp(&d, &value.asDoubleVector().items[i], sizeof d) != 0)
                return differ("double item");
        }
        break;
    case Value::Type::ObjectVector: {
        const auto &v = value.asObjectVector();
        if (view.isFixed() != v.fixed || view.vectorTypeName() != v.typeName)
            return differ("vector traits");
        std::size_t i = 0;
        for (ValueView item : view.elements()) {
            auto inner = compare(item, v.items[i], path + "[" + std::to_string(i) + "]");
            if (!inner.empty())
                return inner;
            ++i;
        }
        break;
    }
    case Value::Type::Dictionary: {
        const auto &d = value.asDictionary();
        if (view.hasWeakKeys() != d.weakKeys)
            return differ("weak keys");
        std::size_t i = 0;
        // Keys can be values of any type, so they are compared with the same recursion as the
        // values. The path shows {key} or {value} rather than a position.
        for (const auto &entry : view.dictionaryEntries()) {
            auto key = compare(entry.key, d.entries[i].first, path + "{key}");
            if (!key.empty())
                return key;
            auto inner = compare(entry.value, d.entries[i].second, path + "{value}");
            if (!inner.empty())
                return inner;
            ++i;
        }
        break;
    }
    default:
        break;
    }
    return {};
}

// Selects the parse entry point: a body holding exactly one value, or values back to back until
// the bytes run out.
enum class Form { One, Sequence };

} // namespace

// Lets Form be a test data column. The macro specialises a template in the global namespace, so it
// has to stand outside the anonymous namespace that holds the enum.
Q_DECLARE_METATYPE(Form)

// A list of n points as anonymous {x, y} objects of doubles, the rows a stroke is made of.
std::vector<Value> points(int n)
{
    // Row 2, for example, is {x: 2.5, y: -2.5}. In row 0 the product -1.25 * 0 gives negative
    // zero, so the sign of zero gets tested as well. Both members are doubles even where the
    // number is whole, as y is -5.0 in row 4, which keeps the rows alike in shape.
    std::vector<Value> rows;
    for (int i = 0; i < n; ++i)
        rows.push_back(Value::object({{"x", 0.5 + i}, {"y", -1.25 * i}}));
    return rows;
}

// The result is dereferenced without a check, so pass only values the Writer can encode.
std::vector<std::uint8_t> amf3(const Value &value)
{
    return *Writer::encodeAmf3(value);
}

// Drops bytes from the end of a copy. The amount must not exceed the size, because the unsigned
// subtraction would wrap round to a huge length.
std::vector<std::uint8_t> cut(std::vector<std::uint8_t> bytes, std::size_t less)
{
    bytes.resize(bytes.size() - less);
    return bytes;
}

// Uses the Reader as the oracle: a body goes to both decoders, which must accept or reject it
// alike, with the same error code and offset, and yield equal trees. Qt Test runs a slot ending in
// _data first and then calls the slot of the matching name once per row. Later slots check
// identity, reuse of one Document and the answers of absent views directly.
class tst_AmfDocument : public QObject
{
    Q_OBJECT

private slots:
    void agreesWithReader_data();
    void agreesWithReader();
    void limitsAsReader_data();
    void limitsAsReader();
    void truncationAtEveryOffset();
    void sharedValuesStayShared();
    void nestedReferences();
    void reuseAcrossSizes();
    void missingThingsAreNullViews();
};

// The bodies are mostly written by hand to fix the exact bytes. In AMF3 a length or reference is a
// variable-length integer whose lowest bit means inline when set and reference when clear. So 05
// announces two items, while 02 after a marker points at entry 1 of a table.
void tst_AmfDocument::agreesWithReader_data()
{
    QTest::addColumn<Form>("form");
    QTest::addColumn<std::vector<std::uint8_t>>("bytes");

    // Registers a body under both forms, because the verdict may depend on the form: 01 01 is two
    // nulls as a sequence, but a null with a byte left over as a single value.
    auto add = [](const char *name, const std::vector<std::uint8_t> &bytes) {
        QTest::newRow((std::string(name) + " / one").c_str()) << Form::One << bytes;
        QTest::newRow((std::string(name) + " / sequence").c_str()) << Form::Sequence << bytes;
    };

    // Valid encodings.
    add("undefined", hex("00"));
    add("null", hex("01"));
    add("booleans", hex("02 03"));
    add("integer", hex("04 05"));
    // All 29 bits set is -1, since the integer is signed in 29 bits. The next row clears the top
    // bit and so gives the largest positive value, 2^28 - 1.
    add("negative integer", hex("04 ff ff ff ff"));
    add("integer 2^28-1", hex("04 bf ff ff ff"));
    add("double", hex("05 3f f8 00 00 00 00 00 00"));
    add("string", hex("06 05 61 62"));
    add("empty string", hex("06 01"));
    add("xml document", hex("07 09 3c 61 2f 3e"));
    add("date", hex(h({"08 01", One})));
    add("dense array", hex("09 05 01 04 01 06 03 61"));
    add("associative array", hex("09 01 03 6b 03 01"));
    add("mixed array", hex("09 03 03 6b 03 01 02"));
    add("anonymous object", hex("0a 0b 01 03 61 04 01 01"));
    // 0x23 is binary 100011: inline object, inline traits, neither externalizable nor dynamic, and
    // 2 sealed members in the bits above the fourth. 0x1b in the next row has the dynamic bit and
    // a count of 1.
    add("sealed typed object", hex("0a 23 03 50 03 78 03 79 04 01 04 02"));
    add("sealed and dynamic", hex("0a 1b 03 51 03 78 04 01 03 7a 04 02 01"));
    add("xml", hex("0b 09 3c 61 2f 3e"));
    add("byte array", hex("0c 05 01 02"));
    add("int vector", hex("0d 05 01 00 00 00 01 ff ff ff ff"));
    add("uint vector", hex("0e 03 00 ff ff ff ff"));
    add("double vector", hex("0f 03 00 3f f8 00 00 00 00 00 00"));
    add("object vector", hex("10 03 00 03 2a 04 01"));
    // The object's class name is the byte 00, a reference to string 0, which the vector's type
    // name "P" has just entered. Both kinds of name share one table.
    add("typed object vector", hex("10 03 01 03 50 0a 13 00 03 78 04 01"));
    add("dictionary", hex("11 03 01 04 01 06 03 61"));
    add("array collection", cat({collectionHeader(), hex("09 03 01 04 01")}));
    add("string reference", hex("09 05 01 06 05 61 62 06 00"));
    add("member name and value share the string table", hex("0a 0b 01 03 78 06 00 01"));
    add("class name reference", hex("0a 13 03 50 03 70 06 00"));
    add("traits reference", hex("09 05 01 0a 23 03 50 03 78 03 79 04 01 04 02 0a 01 04 03 04 04"));
    add("anonymous traits reference", hex("09 05 01 0a 0b 01 03 61 04 01 01 0a 01 00 04 02 01"));
    // The date is entry 1, as the outer array took entry 0 before its items were read; 02 >> 1 is
    // 1.
    add("date reference", hex(h({"09 05 01 08 01", One, "08 02"})));
    add("xml reference", hex("09 05 01 0b 03 78 0b 02"));
    // Objects are numbered in the order they begin: the outer array is 0, the first item 1 and the
    // array inside it 2. The closing 09 04 therefore names the inner array, not its parent.
    add("reference to an earlier sibling's child", hex("09 05 01 09 03 01 09 03 01 04 07 09 04"));
    add("array marker referring to an object", hex("09 05 01 0a 0b 01 03 61 04 01 01 09 02"));
    add("vector type name from string table", hex("09 05 01 06 03 50 10 01 00 00"));
    add("shared payloads", hex("09 09 01 0c 05 01 02 0a 0b 01 03 61 04 01 01 0c 02 0a 04"));
    // The format gives an externalizable body no length, so for a class the decoder does not know
    // the bytes alone do not show where it ends. The rows below put such a body at the top level,
    // inside a sealed member and inside an array with an item still due.
    add("unknown externalizable", hex("0a 07 07 78 2e 59 de ad be ef"));
    add("unknown externalizable, no body", hex("0a 07 07 78 2e 59"));
    add("unknown externalizable closes its holder",
        hex("0a 13 03 54 03 65 0a 07 07 78 2e 59 de ad"));
    add("unknown externalizable inside an array", hex("09 05 01 0a 07 07 78 2e 59 de ad"));
    // As a sequence this is three values sharing one set of tables. The second reuses the first
    // one's traits and its string "s", which is entry 2 after "P" and "x". The third is the first
    // object again.
    add("top-level references across values", hex("0a 13 03 50 03 78 06 03 73 0a 01 06 04 0a 00"));
    add("32 levels", nestedArrays(32));
    add("33 levels", nestedArrays(33));
    add("every type", *Writer::encodeAmf3(everyType()));
    // Rows that repeat one set of traits but not one set of members: {x: 1}, then {x: 2}, then a
    // row whose x turns into a double and which adds y, with the key name "x" as its text.
    add("dynamic rows", hex(h({"09 07 01 0a 0b 01 03 78 04 01 01 0a 01 00 04 02 01 0a 01 00 05",
                               One, "03 79 06 00 01"})));
    // 0x05 is an inline object with a traits reference, and 5 >> 2 selects traits 1, the class
    // "P". The last row goes back to traits 0, so the shape has to follow the reference and not
    // just the row before.
    add("rows of two classes", hex("09 09 01 0a 0b 01 03 61 04 01 01 0a 13 03 50 03 62 04 02 0a 05 "
                                   "04 03 0a 01 00 04 04 01"));
    // The new key "z" becomes string 1 and the value 06 02 refers to string 1. The key must enter
    // the table before its value is read.
    add("row value names its own new key",
        hex("09 05 01 0a 0b 01 03 61 04 01 01 0a 01 03 7a 06 02 01"));
    // A length of 70 takes a two-byte header and 9000 a three-byte one (9000 * 2 + 1 = 18001,
    // above 16383). The third text equals the first and can be written as a reference.
    add("rows with long texts",
        *Writer::encodeAmf3(Value::array({Value::object({{"t", std::string(70, 'm')}}),
                                          Value::object({{"t", std::string(9000, 'n')}}),
                                          Value::object({{"t", std::string(70, 'm')}})})));
    add("point rows", amf3(Value::array(points(9))));
    {
        // Starts with equal rows, then changes one thing at a time: a back reference, swapped
        // keys, an integer where a double stood, a third member, and a class with sealed members.
        // Most new shapes come twice or more in a row, so that both the change and the run after
        // it are read. Plain points come back in between and at the end.
        std::vector<Value> rows = points(6);
        rows.push_back(rows[4]); // a reference to a row read in the shape of the one before
        rows.push_back(Value::object({{"y", 1.5}, {"x", 2.5}}));
        rows.push_back(Value::object({{"y", 3.5}, {"x", 4.5}}));
        rows.push_back(Value::object({{"x", 1.5}, {"y", 2}}));
        rows.push_back(Value::object({{"x", 1.5}, {"y", 2.5}, {"z", 3.5}}));
        rows.push_back(Value::object({{"x", 1.5}, {"y", 2.5}, {"z", 4.5}}));
        rows.push_back(Value::object({{"x", 5.5}, {"y", 6.5}}));
        rows.push_back(Value::object({{"x", 7.5}, {"y", 8.5}}));
        rows.push_back(Value::typedObject("P", {{"x", 1.5}, {"y", 2.5}}));
        rows.push_back(Value::typedObject("P", {{"x", 3.5}, {"y", 4.5}}));
        rows.push_back(Value::typedObject("P", {{"x", 5.5}, {"y", 6.5}}));
        rows.push_back(Value::object({{"x", 9.5}, {"y", 10.5}}));
        add("point rows changing shape", amf3(Value::array(rows)));
    }
    // The second list starts when the shape of a point is already known from the first, and the
    // last item is a point that stands outside either list.
    add("point rows in rows", amf3(Value::array({Value::array(points(4)), Value::array(points(4)),
                                                 Value::object({{"x", 1.5}, {"y", 2.5}})})));
    add("point rows in an object vector", amf3(Value(Value::ObjectVector{"*", points(5), false})));
    add("rows of many numbers",
        amf3(Value::array(std::vector<Value>(5, Value::typedObject("Q", {{"a", 1.5},
                                                                         {"b", 2.5},
                                                                         {"c", 3.5},
                                                                         {"d", 4.5},
                                                                         {"e", 5.5},
                                                                         {"f", 6.5},
                                                                         {"g", 7.5}})))));

    // Hostile encodings.
    add("point rows cut inside the last number", cut(amf3(Value::array(points(6))), 4));
    add("point rows cut before the last end", cut(amf3(Value::array(points(6))), 1));
    // Six rows are announced as 0d (6 * 2 + 1). Writing 0f claims seven, so the body ends where
    // another row should begin.
    add("point rows with one more announced", [] {
        auto bytes = amf3(Value::array(points(6)));
        bytes[1] = 0x0f;
        return bytes;
    }());
    add("trailing bytes", hex("01 01"));
    add("empty", hex(""));
    // ff ff ff ff is the largest 29-bit integer; without its inline bit it announces 2^28 - 1
    // items or bytes. The rows with this header hold almost nothing behind it, so the announced
    // size has to be checked against the bytes at hand before it is used to allocate.
    add("string 2^28", hex("06 ff ff ff ff"));
    add("byte array 2^28", hex("0c ff ff ff ff"));
    add("dense array 2^28", hex("09 ff ff ff ff 01"));
    add("dense more than bytes", hex("09 0b 01 01"));
    add("int vector more than bytes", hex("0d 05 00 00 00 00 01 00 00 00"));
    add("double vector 2^28", hex("0f ff ff ff ff 00"));
    add("object vector more than bytes", hex("10 07 00 01 01"));
    add("dictionary more than bytes", hex("11 05 00 01 01 01"));
    // The traits header spends four bits on flags, so the same kind of oversized integer yields a
    // count of 2^25 - 1 sealed names.
    add("sealed count 2^25", hex("0a ff ff ff f3 01"));
    add("u29 cut", hex("04 ff ff"));
    add("double cut", hex("05 3f f0"));
    add("dynamic members without end", hex("0a 0b 01 03 61 01"));
    add("string reference, empty table", hex("06 00"));
    add("string reference past table", hex("09 05 01 06 03 61 06 02"));
    add("object reference, empty table", hex("0a 00"));
    add("traits reference, empty table", hex("0a 01 01"));
    // 03 defines anonymous traits without members as entry 0; 05 then asks for entry 1, one past
    // the end.
    add("traits reference past table", hex("09 05 01 0a 03 01 0a 05"));
    add("date reference to nothing", hex("08 00"));
    add("xml reference to nothing", hex("0b 7e"));
    add("vector reference to nothing", hex("10 02"));
    // A container takes its table entry before its contents are read, so a reference to entry 0
    // from inside names a value still being built. The rows below do the same through an object
    // member, a dictionary key and an externalizable wrapper.
    add("array holds itself", hex("09 03 01 09 00"));
    add("object holds itself", hex("0a 0b 01 03 61 0a 00 01"));
    add("dictionary key is itself", hex("11 03 00 11 00 01"));
    add("collection wraps itself", cat({collectionHeader(), hex("0a 00")}));
    add("marker 0x12", hex("12"));
    add("marker 0x80 in array", hex("09 03 01 80"));
    add("cut unknown externalizable in array", hex("09 05 01 0a 07 07 78 2e 59"));
    // This and the three rows below break the second row of a list at different points, after its
    // traits were taken by reference: behind the key, within a double, within a text, and at a key
    // reference with no entry.
    add("row cut after its key", hex("09 05 01 0a 0b 01 03 61 04 01 01 0a 01 00"));
    add("row cut inside its number", hex("09 05 01 0a 0b 01 03 61 04 01 01 0a 01 00 05 3f f0"));
    add("row cut inside its text", hex("09 05 01 0a 0b 01 03 61 04 01 01 0a 01 00 06 09 61"));
    add("row key past the table", hex("09 05 01 0a 0b 01 03 61 04 01 01 0a 01 02 04 01 01"));
}

// Parses the bytes in the form asked for, decodes them with the Reader and holds the two outcomes
// against each other.
void tst_AmfDocument::agreesWithReader()
{
    QFETCH(Form, form);
    QFETCH(std::vector<std::uint8_t>, bytes);

    Document document;
    Result<void> parsed =
        form == Form::One ? document.parseAmf3(bytes) : document.parseAmf3Sequence(bytes);
    std::vector<Value> expected;
    Error expectedError;
    bool expectedOk = false;
    if (form == Form::One) {
        auto decoded = Reader::decodeAmf3(bytes);
        expectedOk = decoded.ok();
        if (decoded.ok())
            expected.push_back(*decoded);
        else
            expectedError = decoded.error();
    } else {
        Reader reader(bytes);
        auto decoded = reader.readAmf3Sequence();
        expectedOk = decoded.ok();
        if (decoded.ok())
            expected = *decoded;
        else
            expectedError = decoded.error();
    }

    QCOMPARE(parsed.ok(), expectedOk);
    if (!expectedOk) {
        // The offset is compared along with the code, so both decoders have to give up at the same
        // byte and not merely for the same reason.
        QCOMPARE(parsed.error().code, expectedError.code);
        QCOMPARE(parsed.error().offset, expectedError.offset);
        // A failed parse must leave no partial document behind: no values, and a root that is
        // absent.
        QCOMPARE(document.size(), std::size_t(0));
        QVERIFY(!document.root().isPresent());
        return;
    }
    QCOMPARE(document.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Two separate checks: compare reads through the view accessors, while toValue builds a
        // tree from the view. A mistake in one need not show in the other.
        std::string difference = compare(document.at(i), expected[i]);
        QVERIFY2(difference.empty(), difference.c_str());
        QCOMPARE(document.at(i).toValue(), expected[i]);
        // Written back, the tree makes the same bytes as the Reader's.
        auto ours = Writer::encodeAmf3(document.at(i).toValue());
        auto theirs = Writer::encodeAmf3(expected[i]);
        // Encoding may be refused for a decoded tree; what counts is that both trees meet the same
        // answer. The results are dereferenced only after that.
        QCOMPARE(ours.ok(), theirs.ok());
        if (ours.ok())
            QCOMPARE(*ours, *theirs);
    }
}

// Bodies paired with one limit and a value for it. The values mostly run from below what the body
// needs to that need or just past it, so the step from refusal to acceptance falls within the
// rows.
void tst_AmfDocument::limitsAsReader_data()
{
    QTest::addColumn<std::vector<std::uint8_t>>("bytes");
    QTest::addColumn<QString>("limit");
    QTest::addColumn<int>("value");

    // 0x15 announces ten items. Limits from 8 to 12 therefore span both ten, the item count, and
    // eleven, the items plus the array itself.
    const std::vector<std::uint8_t> tenNulls = hex("09 15 01 01 01 01 01 01 01 01 01 01 01");
    // Forty strings of eight bytes, of which the first is spelled out and 39 are two-byte
    // references. Written out they would come to 40 * 8 = 320 bytes of text from a body of about
    // 90, so the text limit is tried with references in play.
    std::vector<std::uint8_t> echoes = hex("09 51 01 06 11 61 61 61 61 61 61 61 61");
    for (int i = 1; i < 40; ++i)
        echoes.insert(echoes.end(), {0x06, 0x00});
    // Three rows of class "P" with two sealed integers, the last two by traits reference. In total
    // there are 1 array + 3 objects + 6 integers = 10 values.
    const auto typedRows = hex("09 07 01 0a 23 03 50 03 78 03 79 04 01 04 02 0a 01 04 03 04 04 "
                               "0a 01 04 05 04 06");

    for (int v : {3, 4, 5}) {
        QTest::addRow("string length %d", v) << hex("06 0b 61 61 61 61 61") << "string" << v;
        QTest::addRow("key length %d", v)
            << hex("0a 0b 01 0b 61 61 61 61 61 01 01") << "string" << v;
        QTest::addRow("depth %d", v) << nestedArrays(5) << "depth" << v;
    }
    for (int v : {8, 9, 10, 11, 12}) {
        QTest::addRow("collection %d", v) << tenNulls << "collection" << v;
        QTest::addRow("values %d", v) << tenNulls << "values" << v;
        QTest::addRow("typed rows values %d", v) << typedRows << "values" << v;
    }
    // Here the values are 1 array + 3 rows + 4 members = 8, and the limits tried run from 0 to 9.
    const auto dynamicRows = hex(h(
        {"09 07 01 0a 0b 01 03 78 04 01 01 0a 01 00 04 02 01 0a 01 00 05", One, "03 79 06 00 01"}));
    for (int v : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}) {
        QTest::addRow("dynamic rows values %d", v) << dynamicRows << "values" << v;
        QTest::addRow("dynamic rows text %d", v) << dynamicRows << "text" << v;
    }
    // Rows past the second are taken in one step each; every limit is crossed inside one of them.
    const auto pointRows = amf3(Value::array(points(5)));
    // Five points make 1 array + 5 rows + 10 numbers = 16 values, so this range can stop the parse
    // at any one of them. The error offset then has to match even where a whole row is taken at
    // once.
    for (int v = 0; v <= 16; ++v) {
        QTest::addRow("point rows values %d", v) << pointRows << "values" << v;
        QTest::addRow("point rows text %d", v) << pointRows << "text" << v;
    }
    // The list and its five rows need six object entries, so 5 falls one short and 7 leaves one
    // spare.
    for (int v : {0, 1, 2, 3, 4, 5, 6, 7})
        QTest::addRow("point rows objects %d", v) << pointRows << "objects" << v;
    for (int v : {0, 1, 2})
        QTest::addRow("point rows depth %d", v) << pointRows << "depth" << v;
    for (int v : {0, 1, 2, 3, 4}) {
        QTest::addRow("dynamic rows members %d", v) << dynamicRows << "collection" << v;
        QTest::addRow("dynamic rows strings %d", v) << dynamicRows << "strings" << v;
        QTest::addRow("dynamic rows objects %d", v) << dynamicRows << "objects" << v;
        QTest::addRow("dynamic rows depth %d", v) << dynamicRows << "depth" << v;
    }
    // These bodies need two or three entries in the table or count under test; a limit of 0 leaves
    // no room for even the first.
    for (int v : {0, 1, 2, 3}) {
        QTest::addRow("string table %d", v)
            << hex("09 07 01 06 03 61 06 03 62 06 03 63") << "strings" << v;
        QTest::addRow("object table %d", v) << hex("09 05 01 09 01 01 09 01 01") << "objects" << v;
        QTest::addRow("traits table %d", v)
            << hex("09 05 01 0a 03 03 61 0a 03 03 62") << "traits" << v;
        QTest::addRow("sealed members %d", v) << typedRows << "collection" << v;
    }
    for (int v : {90, 100, 328, 329, 330})
        QTest::addRow("text %d", v) << echoes << "text" << v;
    for (int v : {1, 2, 3, 4, 5, 6, 7})
        QTest::addRow("typed rows text %d", v) << typedRows << "text" << v;
}

void tst_AmfDocument::limitsAsReader()
{
    QFETCH(std::vector<std::uint8_t>, bytes);
    QFETCH(QString, limit);
    QFETCH(int, value);

    rtmp::Limits limits;
    // Maps the name in the row to the field it changes; the other limits keep their defaults. Any
    // name not listed falls through to the nesting depth, so a new kind of limit needs its own
    // branch here.
    std::size_t *field = limit == "string"       ? &limits.maxStringLength
                         : limit == "collection" ? &limits.maxCollectionLength
                         : limit == "values"     ? &limits.maxValuesPerMessage
                         : limit == "strings"    ? &limits.maxStringReferences
                         : limit == "objects"    ? &limits.maxObjectReferences
                         : limit == "traits"     ? &limits.maxTraitReferences
                         : limit == "text"       ? &limits.maxStringBytesPerMessage
                                                 : &limits.maxNestingDepth;
    *field = std::size_t(value);
    // Both sides must get the same limits: the Reader as an argument, the Document when it is
    // constructed.
    auto expected = Reader::decodeAmf3(bytes, limits);
    Document document(limits);
    auto parsed = document.parseAmf3(bytes);
    QCOMPARE(parsed.ok(), expected.ok());
    if (!expected.ok()) {
        QCOMPARE(parsed.error().code, expected.error().code);
        QCOMPARE(parsed.error().offset, expected.error().offset);
    } else {
        QCOMPARE(document.root().toValue(), *expected);
    }
}

// Feeds every prefix of a body that mixes all the kinds in everyType(), from no bytes to the
// whole, so a cut lands inside headers, lengths, numbers and references alike. One Document serves
// the whole run, so each parse also starts from whatever the one before left.
void tst_AmfDocument::truncationAtEveryOffset()
{
    auto encoded = Writer::encodeAmf3(everyType());
    QVERIFY(encoded.ok());
    Document document;
    for (std::size_t length = 0; length <= encoded->size(); ++length) {
        std::span<const std::uint8_t> prefix(encoded->data(), length);
        for (bool sequence : {false, true}) {
            auto parsed =
                sequence ? document.parseAmf3Sequence(prefix) : document.parseAmf3(prefix);
            Reader reader(prefix);
            bool expectedOk = true;
            Error expectedError;
            if (sequence) {
                auto values = reader.readAmf3Sequence();
                expectedOk = values.ok();
                if (!values.ok())
                    expectedError = values.error();
            } else {
                auto value = Reader::decodeAmf3(prefix);
                expectedOk = value.ok();
                if (!value.ok())
                    expectedError = value.error();
            }
            QCOMPARE(parsed.ok(), expectedOk);
            if (!expectedOk) {
                QCOMPARE(parsed.error().code, expectedError.code);
                QCOMPARE(parsed.error().offset, expectedError.offset);
            }
        }
    }
    // After a long run of failed parses the same Document must still read the full body correctly.
    QVERIFY(document.parseAmf3(*encoded).ok());
    QCOMPARE(document.root().toValue(), everyType());
}

// The outer array is object 0, the byte array 1 and the object 2, so 0c 02 and 0a 04 repeat the
// first two items. Equal contents would not prove sharing, hence the checks on identity, first in
// the views and then in the tree built from them.
void tst_AmfDocument::sharedValuesStayShared()
{
    auto bytes = hex("09 09 01 0c 05 01 02 0a 0b 01 03 61 04 01 01 0c 02 0a 04");
    Document document;
    QVERIFY(document.parseAmf3(bytes).ok());
    ValueView root = document.root();
    QCOMPARE(root.at(0).identity(), root.at(2).identity());
    QCOMPARE(root.at(1).identity(), root.at(3).identity());
    QVERIFY(root.at(0).identity() != root.at(1).identity());
    QCOMPARE(root.at(3).get("a").asInteger(), 1);

    Value tree = root.toValue();
    QCOMPARE(tree.at(0).identity(), tree.at(2).identity());
    QCOMPARE(tree.at(1).identity(), tree.at(3).identity());
    QVERIFY(tree.at(0).identity() != tree.at(1).identity());
    // Equal bytes show that the sharing survives a full round trip: a duplicated payload would
    // have been written out in full.
    QCOMPARE(*Writer::encodeAmf3(tree), bytes);

    // A view inside the document builds its own tree with the same sharing.
    auto twice = hex("0a 0b 01 03 61 09 05 01 0a 01 00 04 02 01 0a 04 01");
    QVERIFY(document.parseAmf3(twice).ok());
    // The conversion starts below the root, yet the references inside were numbered from the root.
    // The second item, 0a 04, names object 2, which is the first item of this list.
    Value list = document.root().get("a").toValue();
    QCOMPARE(list.at(0).identity(), list.at(1).identity());
    QCOMPARE(list, Reader::decodeAmf3(twice)->get("a"));
}

void tst_AmfDocument::nestedReferences()
{
    // Each top-level value holds the previous one twice: 2^31 paths from 31 small values.
    std::vector<std::uint8_t> body = hex("09 05 01 01 01");
    // Value i + 1 is an array whose two items both refer to object i. Each array adds one table
    // entry, so the numbering stays in step, and the largest reference byte, 29 << 1 = 58, still
    // fits in a single byte.
    for (std::uint8_t i = 0; i < 30; ++i)
        body.insert(body.end(),
                    {0x09, 0x05, 0x01, 0x09, std::uint8_t(i << 1), 0x09, std::uint8_t(i << 1)});
    Document document;
    QVERIFY(document.parseAmf3Sequence(body).ok());
    QCOMPARE(document.size(), std::size_t(31));
    ValueView last = document.at(30);
    QCOMPARE(last.at(0).identity(), last.at(1).identity());
    QCOMPARE(last.at(0).identity(), document.at(29).identity());
    ValueView deepest = last;
    // Steps down one path, one level at a time, from the last value to the first. Visiting all
    // paths would not finish in reasonable time.
    for (int i = 0; i < 30; ++i)
        deepest = deepest.at(1);
    QCOMPARE(deepest.identity(), document.at(0).identity());
    // A null that was in the data is null and present; an absent element is null too but not
    // present.
    QVERIFY(deepest.at(0).isNull() && deepest.at(0).isPresent());
    Value tree = last.toValue();
    QCOMPARE(tree.at(0).identity(), tree.at(1).identity());
    Reader reader(body);
    QCOMPARE(tree, reader.readAmf3Sequence()->back());
    // With sharing kept, 30 levels cost five bytes each and the innermost array five more, about
    // 155 in all. Without it the output would double at each level.
    QVERIFY(Writer::encodeAmf3(tree)->size() < 300);

    // Nesting counts through references as the Reader counts it.
    for (int levels : {2, 3}) {
        // The first value is 30 arrays deep and the second wraps a reference to it in more arrays.
        // Two more levels make 32, which is accepted; three make 33, which is too deep although
        // the second value is short on its own.
        std::vector<std::uint8_t> nested = nestedArrays(30);
        for (int i = 0; i < levels; ++i)
            nested.insert(nested.end(), {0x09, 0x03, 0x01});
        nested.insert(nested.end(), {0x09, 0x00});
        auto parsed = document.parseAmf3Sequence(nested);
        QCOMPARE(parsed.ok(), levels == 2);
        if (!parsed.ok())
            QCOMPARE(parsed.error().code, ErrorCode::NestingTooDeep);
    }
}

// One Document reads small, large and empty lists in turn, so storage left from a larger body
// could show up in a smaller one.
void tst_AmfDocument::reuseAcrossSizes()
{
    Document document;
    std::vector<std::vector<std::uint8_t>> bodies;
    for (int n : {1, 500, 3, 20000, 0, 7}) {
        std::vector<Value> items;
        // The names repeat after nine rows, so later rows carry string references, while x differs
        // in each row and reveals a row left over from an earlier parse.
        for (int i = 0; i < n; ++i)
            items.push_back(Value::object({{"x", i}, {"name", "n" + std::to_string(i % 9)}}));
        bodies.push_back(*Writer::encodeAmf3(Value::array(std::move(items))));
    }
    bodies.push_back(hex("09 03 01 09 00")); // fails, then the next parse starts clean
    bodies.push_back(*Writer::encodeAmf3(everyType()));
    // The second round repeats the bodies on storage that has already held the largest of them and
    // a failed parse.
    for (int round = 0; round < 2; ++round) {
        for (const auto &bytes : bodies) {
            auto parsed = document.parseAmf3(bytes);
            auto expected = Reader::decodeAmf3(bytes);
            QCOMPARE(parsed.ok(), expected.ok());
            if (!parsed.ok())
                continue;
            QCOMPARE(document.size(), std::size_t(1));
            QCOMPARE(document.root().toValue(), *expected);
            std::string difference = compare(document.root(), *expected);
            QVERIFY2(difference.empty(), difference.c_str());
        }
    }
}

// Lookups that find nothing return a view that can be questioned further and answers with
// defaults, so callers can chain without testing each step.
void tst_AmfDocument::missingThingsAreNullViews()
{
    Document empty;
    QVERIFY(!empty.root().isPresent());
    QVERIFY(empty.root().isNull());
    QVERIFY(!empty.at(3).isPresent());
    QCOMPARE(empty.root().toValue(), Value(nullptr));

    auto bytes = *Writer::encodeAmf3(everyType());
    Document document;
    QVERIFY(document.parseAmf3(bytes).ok());
    ValueView root = document.root();
    QVERIFY(root.isObject());
    QVERIFY(!root.get("no such member").isPresent());
    QVERIFY(root.get("no such member").isNull());
    QVERIFY(!root.contains("no such member"));
    QVERIFY(root.contains("null"));
    QVERIFY(root.get("null").isPresent() && root.get("null").isNull());
    QVERIFY(root.get("undefined").isUndefined());
    // The first lookup already fails, and the three after it run on absent views.
    QVERIFY(!root.get("no").get("deeper").at(2).get("x").isPresent());

    ValueView ints = root.get("ints");
    QCOMPARE(ints.size(), std::size_t(4));
    QCOMPARE(ints.at(3).asInteger(), -(1 << 28));
    QVERIFY(!ints.at(4).isPresent());
    // The largest possible index must be refused as well; adding an offset to it before the bounds
    // check would wrap round.
    QVERIFY(!ints.at(std::size_t(-1)).isPresent());
    QCOMPARE(root.get("mixed").at(1).at(0).asInteger(), 2);
    QVERIFY(!root.get("mixed").at(2).isPresent());
    // On an array, get() searches the associative part, while at() counts the dense items only. On
    // a dictionary, below, get() finds an entry whose key is that string.
    QVERIFY(root.get("mixed").get("a").isObject());
    QCOMPARE(root.get("dictionary").get("k").size(), std::size_t(0));
    QVERIFY(root.get("dictionary").get("k").isArray());
    QCOMPARE(root.get("collection").get("source").at(1).asInteger(), 3);

    // Accessors of the wrong type answer with the empty default.
    ValueView text = root.get("strings").at(1);
    QCOMPARE(text.asString(), std::string_view("x"));
    QCOMPARE(text.asInteger(), 0);
    QCOMPARE(text.asNumber(), 0.0);
    QVERIFY(!text.asBool());
    QVERIFY(text.asByteArray().empty());
    QVERIFY(text.className().empty());
    QCOMPARE(text.size(), std::size_t(0));
    QVERIFY(!text.at(0).isPresent());
    QVERIFY(!text.get("x").isPresent());
    QCOMPARE(text.intAt(0), 0);
    QCOMPARE(text.doubleAt(0), 0.0);
    QVERIFY(text.identity() == nullptr);
    QVERIFY(root.asString().empty());
    QCOMPARE(root.get("ints vector").intAt(1), 5);
    QCOMPARE(root.get("ints vector").intAt(2), 0);
    // Item 0 holds -5, but the unsigned accessor does not reinterpret a signed vector; it answers
    // as for a wrong type.
    QCOMPARE(root.get("ints vector").uintAt(0), 0u);
    QCOMPARE(root.get("uints vector").uintAt(1), 0x80000000u);
    QCOMPARE(root.get("doubles vector").doubleAt(1), 0.2);
    QCOMPARE(root.get("doubles vector").doubleAt(2), 0.0);
    // There is no member of this name (the array is "numbers"), so this reads a number from an
    // absent view. The integer on the next line does convert to a double.
    QCOMPARE(root.get("number").asNumber(), 0.0);
    QCOMPARE(root.get("ints").at(1).asNumber(), -1.0);
    QCOMPARE(root.get("objects vector").vectorTypeName(), std::string_view("com.example.Point"));
    QVERIFY(root.get("objects vector").isFixed());
    QVERIFY(!root.get("ints").isFixed());
    // Sharing reaches across containers: the vector's item and the member are one object.
    QCOMPARE(root.get("objects vector").at(0).identity(), root.get("point").identity());
    QVERIFY(!root.get("objects vector").at(1).isPresent());
    // Iterating a view of the wrong kind must run zero times: a string has no members, and an
    // object has neither elements nor dictionary entries. One counter covers the three loops.
    int count = 0;
    for (const auto &member : text.members()) {
        (void)member;
        ++count;
    }
    for (ValueView item : root.elements()) {
        (void)item;
        ++count;
    }
    for (const auto &entry : root.dictionaryEntries()) {
        (void)entry;
        ++count;
    }
    QCOMPARE(count, 0);
    // A default-constructed view belongs to no document, so its accessors have to answer without
    // one.
    ValueView none;
    QCOMPARE(none.size(), std::size_t(0));
    QVERIFY(!none.at(0).isPresent());
    QVERIFY(!none.get("a").isPresent());
    QVERIFY(none.externalBytes().empty());
    QVERIFY(none.vectorTypeName().empty());
}

// Runs the tests without creating an application object, so code here cannot rely on an event
// loop. The generated moc source is included below because the Q_OBJECT class is defined in this
// source and not in a header.
QTEST_APPLESS_MAIN(tst_AmfDocument)
#include "tst_AmfDocument.moc"
