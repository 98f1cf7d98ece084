#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace rtmp::amf {

// One AMF value of either encoding. Scalars and strings are held inline; compound payloads are
// shared and copied on write, so copying a Value is cheap and the payload pointer doubles as the
// object identity that the writers turn into references. Decoded values never form cycles, and
// set() and append() cannot make one, since a payload is cloned before it is changed while
// anything else holds it; through the mutable accessors, never store a value inside itself.
class Value
{
public:
    enum class Type {
        Undefined,
        Null,
        Boolean,
        Integer, // AMF3 integer; the writers promote values outside 29 bits to Number
        Number,
        String,
        Date,
        Array,
        Object,
        ByteArray,
        XmlDocument, // AMF0 XML document, AMF3 legacy XMLDocument
        Xml,         // AMF3 E4X XML
        IntVector,
        UIntVector,
        DoubleVector,
        ObjectVector,
        Dictionary,
        Unsupported, // AMF0 "unsupported" marker
    };

    using Member = std::pair<std::string, Value>;
    using Bytes = std::vector<std::uint8_t>;

    struct Date
    {
        double milliseconds;   // since 1970-01-01T00:00:00Z; Date{} is zero
        std::int16_t timezone; // AMF0 only, minutes; AMF3 has none and writes 0
        bool operator==(const Date &other) const;
    };

    struct Array;
    struct Object;
    struct IntVector;
    struct UIntVector;
    struct DoubleVector;
    struct ObjectVector;
    struct Dictionary;

    Value() = default; // undefined
    Value(std::nullptr_t);
    Value(bool b);
    // Integral values that fit 32 bits become Integer, wider ones Number.
    template<std::integral T>
    requires(!std::same_as<T, bool>) Value(T v);
    Value(double d);
    Value(float f) : Value(static_cast<double>(f)) {}
    Value(const char *s);
    Value(std::string s);
    Value(std::string_view s);
    explicit Value(Array a);
    explicit Value(Object o);
    explicit Value(IntVector v);
    explicit Value(UIntVector v);
    explicit Value(DoubleVector v);
    explicit Value(ObjectVector v);
    explicit Value(Dictionary d);

    static Value undefined() { return Value(); }
    static Value null() { return Value(nullptr); }
    static Value boolean(bool b) { return Value(b); }
    static Value integer(std::int32_t i);
    static Value number(double d) { return Value(d); }
    static Value string(std::string s) { return Value(std::move(s)); }
    static Value date(double milliseconds, std::int16_t timezone = 0);
    // Overloads rather than default arguments: a default argument of a vector of Value would be
    // checked before Value is complete.
    static Value array();
    static Value array(std::vector<Value> dense);
    static Value array(std::vector<Value> dense, std::vector<Member> assoc);
    // Anonymous dynamic object, members in the given order.
    static Value object();
    static Value object(std::vector<Member> members);
    // Typed object whose members are all sealed (how AMF0 typed objects and most AMF3 classes
    // travel).
    static Value typedObject(std::string className);
    static Value typedObject(std::string className, std::vector<Member> members);
    static Value byteArray(Bytes bytes);
    static Value xmlDocument(std::string text);
    static Value xml(std::string text);
    static Value unsupported();

    Type type() const { return kind; }
    bool isUndefined() const { return kind == Type::Undefined; }
    bool isNull() const { return kind == Type::Null; }
    // Null or undefined: "no value" to most consumers.
    bool isNullish() const { return kind == Type::Null || kind == Type::Undefined; }
    bool isBoolean() const { return kind == Type::Boolean; }
    bool isInteger() const { return kind == Type::Integer; }
    bool isNumber() const { return kind == Type::Number; }
    // Integer or Number.
    bool isNumeric() const { return kind == Type::Integer || kind == Type::Number; }
    bool isString() const { return kind == Type::String; }
    bool isDate() const { return kind == Type::Date; }
    bool isArray() const { return kind == Type::Array; }
    bool isObject() const { return kind == Type::Object; }
    bool isByteArray() const { return kind == Type::ByteArray; }
    bool isXmlDocument() const { return kind == Type::XmlDocument; }
    bool isXml() const { return kind == Type::Xml; }
    bool isVector() const;
    bool isDictionary() const { return kind == Type::Dictionary; }
    bool isUnsupported() const { return kind == Type::Unsupported; }
    // Array, Object, ByteArray, vectors and Dictionary: held by a shared payload.
    bool isCompound() const;

    // Strict accessors: the stored value, or an empty default when the type differs.
    bool asBool() const;
    std::int32_t asInteger() const;
    double asNumber() const;             // Number, or Integer widened
    const std::string &asString() const; // String, Xml and XmlDocument text
    Date asDate() const;
    const Array &asArray() const;
    const Object &asObject() const;
    const Bytes &asByteArray() const;
    const IntVector &asIntVector() const;
    const UIntVector &asUIntVector() const;
    const DoubleVector &asDoubleVector() const;
    const ObjectVector &asObjectVector() const;
    const Dictionary &asDictionary() const;

    // Loose conversions in the manner of ActionScript: numbers from text and booleans, text from
    // numbers ("5", "0.5", "NaN"), booleans, null and undefined.
    double toNumber() const;
    std::string toText() const;

    // Object member, array associative entry or dictionary entry with a string key; a null
    // Value when missing or when this is none of those.
    const Value &get(std::string_view key) const;
    bool contains(std::string_view key) const;
    // Dense array element or object vector item; null when out of range.
    const Value &at(std::size_t index) const;
    // Elements of the compound payload (object members, dense array length, vector items,
    // dictionary entries, bytes), 0 otherwise.
    std::size_t size() const;

    // Replace the member in place or append it (a new object member is dynamic). Works on
    // objects, arrays (associative part) and dictionaries; returns false on other types.
    bool set(std::string_view key, Value v);
    bool remove(std::string_view key);
    // Append to the dense part of an array or to an object vector; false on other types.
    bool append(Value v);

    // Writable payloads, cloned first while shared. A Value of another type is replaced by an
    // empty payload of the asked one.
    Array &mutableArray();
    Object &mutableObject();
    Dictionary &mutableDictionary();
    ObjectVector &mutableObjectVector();

    // Address of the shared payload (nullptr for inline values): equal for copies of one
    // decoded or built value, which the writers encode as references.
    const void *identity() const;

    // Deep comparison; Integer 1 and Number 1 differ (toNumber() compares loosely).
    bool operator==(const Value &other) const;

    static const char *typeName(Type type);

private:
    using Storage = std::variant<std::monostate, bool, std::int32_t, double, std::string, Date,
                                 std::shared_ptr<Array>, std::shared_ptr<Object>,
                                 std::shared_ptr<Bytes>, std::shared_ptr<IntVector>,
                                 std::shared_ptr<UIntVector>, std::shared_ptr<DoubleVector>,
                                 std::shared_ptr<ObjectVector>, std::shared_ptr<Dictionary>>;

    Value(Type type, Storage storage) : kind(type), data(std::move(storage)) {}
    // Payload held by no other Value: it cannot occur twice within one value being written.
    bool holdsOnlyReference() const;
    friend class ValueCompare;
    // The codec builds decoded values in place and skips the identity lookup of unshared
    // payloads.
    friend class Reader;
    friend class Writer;

    Type kind = Type::Undefined;
    Storage data;
};

// Payloads of the compound types, defined once Value is complete.

// Dense part (indices 0..n-1) and ordered associative part. AMF0 strict arrays have only the
// dense part, ECMA arrays only the associative one.
struct Value::Array
{
    std::vector<Value> dense;
    std::vector<Value::Member> assoc;
};

// Members keep their wire order: the first sealedCount are the sealed members of the traits,
// the rest are dynamic. An externalizable object of a class the codec knows
// (flex.messaging.io.ArrayCollection, ArrayList, ObjectProxy) keeps its one wrapped value as
// the member "source"; of any other class it keeps the externalized bytes as they stood.
struct Value::Object
{
    std::string className; // empty: anonymous
    std::size_t sealedCount = 0;
    std::vector<Value::Member> members;
    bool dynamic = true;
    bool externalizable = false;
    Value::Bytes externalBytes;
};

struct Value::IntVector
{
    std::vector<std::int32_t> items;
    bool fixed = false;
};
struct Value::UIntVector
{
    std::vector<std::uint32_t> items;
    bool fixed = false;
};
struct Value::DoubleVector
{
    std::vector<double> items;
    bool fixed = false;
};
struct Value::ObjectVector
{
    std::string typeName = "*"; // class of the items, "*" for any type
    std::vector<Value> items;
    bool fixed = false;
};

struct Value::Dictionary
{
    std::vector<std::pair<Value, Value>> entries;
    bool weakKeys = false;
};

template<std::integral T>
requires(!std::same_as<T, bool>) Value::Value(T v)
{
    if (std::in_range<std::int32_t>(v)) {
        kind = Type::Integer;
        data = static_cast<std::int32_t>(v);
    } else {
        kind = Type::Number;
        data = static_cast<double>(v);
    }
}

} // namespace rtmp::amf
