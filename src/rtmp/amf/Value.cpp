/*
 * Builds, reads, converts, edits and compares a dynamically typed AMF value, which pairs a type
 * tag with a variant payload. The two must agree: the accessors test the tag first and then take
 * the matching alternative with std::get, which throws on a mismatch. Compound payloads sit behind
 * shared pointers, so reads go straight to the payload, while set(), remove() and append() go
 * through the mutable accessors, which clone a payload that has other holders. Lookups that find
 * nothing return references to static null or empty objects instead of failing. Comparison checks
 * tags, then payload addresses, and walks the contents only when both leave the answer open.
 */
#include "rtmp/amf/Value.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <unordered_set>

namespace rtmp::amf {

namespace {

// Shared result for lookups that miss: get() and at() return references, so the null they give
// must outlive the call. It is built from nullptr because a default-constructed Value would be
// undefined, not null.
const Value &nullValue()
{
    static const Value value(nullptr);
    return value;
}

// One immutable empty T for each payload type, returned by the strict accessors on a type mismatch
// so that they can hand out a reference without allocating. The emptiness follows T's own
// defaults, so an empty ObjectVector still has the type name "*".
template<typename T>
const T &emptyOf()
{
    static const T value{};
    return value;
}

// The copy-on-write step behind the mutable accessors. The clone is shallow: nested compound
// values in it still share their payloads with the original and are cloned in turn only when they
// are changed themselves. Copying the Value while the returned reference is still in use makes
// later writes through that reference show in both copies, so fetch it again after a copy.
template<typename T>
T &detach(std::shared_ptr<T> &payload)
{
    if (payload.use_count() > 1)
        payload = std::make_shared<T>(*payload);
    return *payload;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Strips surrounding white space and one sign, then reads "Infinity", a hexadecimal or a decimal
// number. The whole remaining text must be consumed, so "12px" gives NaN, while empty or blank
// text gives 0. For example " -0x10 " is trimmed to "-0x10", the sign is set aside, "10" is read
// in base 16 as 16, and the result is -16.
double textToNumber(std::string_view text)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    if (text.empty())
        return 0;
    bool negative = false;
    std::string_view body = text;
    if (body.front() == '+' || body.front() == '-') {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    if (body == "Infinity")
        return negative ? -HUGE_VAL : HUGE_VAL;
    double result = 0;
    // At least one character must follow the prefix. A bare "0x" therefore falls to the decimal
    // branch, which stops after the "0" with text left over and gives NaN.
    if (body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X')) {
        std::uint64_t hex = 0;
        const char *first = body.data() + 2;
        const char *last = body.data() + body.size();
        auto [end, ec] = std::from_chars(first, last, hex, 16);
        if (ec == std::errc::result_out_of_range) {
            // Too wide for 64 bits: accumulate in floating point as ActionScript does.
            double wide = 0;
            // Reading digit by digit also catches stray characters, since the range error was
            // reported before the end of the text was checked. "0x10000000000000000", a 1 and
            // sixteen zeros, arrives here and yields 2 to the 64th, 18446744073709551616.
            for (const char *p = first; p < last; ++p) {
                int digit = 0;
                if (std::from_chars(p, p + 1, digit, 16).ec != std::errc())
                    return NAN;
                wide = wide * 16 + digit;
            }
            result = wide;
        } else if (ec != std::errc() || end != last) {
            return NAN;
        } else {
            result = static_cast<double>(hex);
        }
    } else {
        // The sign is already gone, and from_chars takes a minus of its own, so without this test
        // "--5" would read as 5. A lone "+" or "-" leaves an empty body and ends here too.
        if (body.empty() || body.front() == '+' || body.front() == '-')
            return NAN;
        auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), result);
        if (ec == std::errc::result_out_of_range)
            result = HUGE_VAL;
        else if (ec != std::errc() || end != body.data() + body.size())
            return NAN;
        // from_chars accepts "inf" and "nan", which are not numbers in ActionScript text.
        if (std::isnan(result) || (std::isinf(result) && ec == std::errc()))
            return NAN;
    }
    // The sign is applied to the finished magnitude, so "-0" yields negative zero.
    return negative ? -result : result;
}

// Turns a double into decimal text, taking NaN, the infinities and zero first because to_chars
// would spell them differently.
std::string numberToText(double d)
{
    if (std::isnan(d))
        return "NaN";
    if (std::isinf(d))
        return d > 0 ? "Infinity" : "-Infinity";
    // Negative zero compares equal to 0, so it also prints as "0", without a sign.
    if (d == 0)
        return "0";
    char buffer[400];
    std::to_chars_result r;
    // Whole numbers below 1e21 are forced into fixed notation, because plain to_chars picks the
    // shorter form and would turn 100000 into "1e+05". Others take the shortest text that reads
    // back to the same double, such as "0.5" or "1e+21".
    if (std::trunc(d) == d && std::fabs(d) < 1e21)
        r = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::fixed);
    else
        r = std::to_chars(buffer, buffer + sizeof buffer, d);
    // to_chars writes no terminating zero, so the length has to come from r.ptr.
    return std::string(buffer, r.ptr);
}

// Linear search in which the first of several equal keys wins. The pointer goes into the vector
// and is valid only until the vector changes.
const Value::Member *findMember(const std::vector<Value::Member> &members, std::string_view key)
{
    for (const auto &member : members) {
        if (member.first == key)
            return &member;
    }
    return nullptr;
}

// Overwrites the first entry with this key, leaving its position alone, or adds a new one at the
// end, so the order of the entries is kept. There is no failing case; the constant true lets set()
// return the call directly.
bool setMember(std::vector<Value::Member> &members, std::string_view key, Value &&v)
{
    for (auto &member : members) {
        if (member.first == key) {
            member.second = std::move(v);
            return true;
        }
    }
    members.emplace_back(std::string(key), std::move(v));
    return true;
}

} // namespace

bool Value::Date::operator==(const Date &other) const
{
    // Bitwise on the time so that NaN dates compare equal to themselves after a round trip.
    return std::memcmp(&milliseconds, &other.milliseconds, sizeof milliseconds) == 0 &&
           timezone == other.timezone;
}

Value::Value(std::nullptr_t) : kind(Type::Null) {}
Value::Value(bool b) : kind(Type::Boolean), data(b) {}
Value::Value(double d) : kind(Type::Number), data(d) {}
// A null pointer becomes an empty String, not a Null value.
Value::Value(const char *s) : kind(Type::String), data(std::string(s ? s : "")) {}
Value::Value(std::string s) : kind(Type::String), data(std::move(s)) {}
Value::Value(std::string_view s) : kind(Type::String), data(std::string(s)) {}
// The compound constructors allocate a fresh payload, so two values built separately have
// different identities even when their contents are equal.
Value::Value(Array a) : kind(Type::Array), data(std::make_shared<Array>(std::move(a))) {}
Value::Value(Object o) : kind(Type::Object), data(std::make_shared<Object>(std::move(o))) {}
Value::Value(IntVector v) : kind(Type::IntVector), data(std::make_shared<IntVector>(std::move(v)))
{}
Value::Value(UIntVector v)
    : kind(Type::UIntVector), data(std::make_shared<UIntVector>(std::move(v)))
{}
Value::Value(DoubleVector v)
    : kind(Type::DoubleVector), data(std::make_shared<DoubleVector>(std::move(v)))
{}
Value::Value(ObjectVector v)
    : kind(Type::ObjectVector), data(std::make_shared<ObjectVector>(std::move(v)))
{}
Value::Value(Dictionary d)
    : kind(Type::Dictionary), data(std::make_shared<Dictionary>(std::move(d)))
{}

Value Value::integer(std::int32_t i)
{
    return Value(Type::Integer, i);
}

Value Value::date(double milliseconds, std::int16_t timezone)
{
    return Value(Type::Date, Date{milliseconds, timezone});
}

Value Value::array()
{
    return Value(Array{});
}

Value Value::array(std::vector<Value> dense)
{
    return Value(Array{std::move(dense), {}});
}

Value Value::array(std::vector<Value> dense, std::vector<Member> assoc)
{
    return Value(Array{std::move(dense), std::move(assoc)});
}

Value Value::object()
{
    return Value(Object{});
}

// sealedCount stays 0 and dynamic stays true, so all the given members count as dynamic.
Value Value::object(std::vector<Member> members)
{
    Object o;
    o.members = std::move(members);
    return Value(std::move(o));
}

Value Value::typedObject(std::string className)
{
    return typedObject(std::move(className), {});
}

Value Value::typedObject(std::string className, std::vector<Member> members)
{
    Object o;
    o.className = std::move(className);
    // Must be read before members is moved from on the next line, as the moved-from vector no
    // longer has the count.
    o.sealedCount = members.size();
    o.members = std::move(members);
    // Not final: set() turns this on again when it adds a member the object did not have.
    o.dynamic = false;
    return Value(std::move(o));
}

Value Value::byteArray(Bytes bytes)
{
    // Bytes has no public constructor of its own, so the private one sets tag and payload
    // together; the tag must name the alternative that is stored.
    return Value(Type::ByteArray, std::make_shared<Bytes>(std::move(bytes)));
}

// Xml, XmlDocument and String use the same std::string alternative, and only the tag tells them
// apart.
Value Value::xmlDocument(std::string text)
{
    return Value(Type::XmlDocument, std::move(text));
}

Value Value::xml(std::string text)
{
    return Value(Type::Xml, std::move(text));
}

Value Value::unsupported()
{
    return Value(Type::Unsupported, std::monostate());
}

bool Value::isVector() const
{
    return kind == Type::IntVector || kind == Type::UIntVector || kind == Type::DoubleVector ||
           kind == Type::ObjectVector;
}

// These types must stay the same set as the cases of withPayload() that hand over a payload, since
// operator== relies on a compound value having an identity.
bool Value::isCompound() const
{
    return kind == Type::Array || kind == Type::Object || kind == Type::ByteArray || isVector() ||
           kind == Type::Dictionary;
}

// No conversion takes place: Integer 1 gives false, just like a value of any other type.
bool Value::asBool() const
{
    return kind == Type::Boolean && std::get<bool>(data);
}

// A Number is not narrowed, so Number 5 gives 0 here; asNumber() accepts both numeric types.
std::int32_t Value::asInteger() const
{
    return kind == Type::Integer ? std::get<std::int32_t>(data) : 0;
}

double Value::asNumber() const
{
    if (kind == Type::Number)
        return std::get<double>(data);
    if (kind == Type::Integer)
        return std::get<std::int32_t>(data);
    return 0;
}

// The reference points into this Value, or to the static empty string on a mismatch, so it must
// not be kept past a change to the Value.
const std::string &Value::asString() const
{
    if (kind == Type::String || kind == Type::Xml || kind == Type::XmlDocument)
        return std::get<std::string>(data);
    return emptyOf<std::string>();
}

Value::Date Value::asDate() const
{
    return kind == Type::Date ? std::get<Date>(data) : Date{};
}

const Value::Array &Value::asArray() const
{
    // Both arms are lvalues, so the conditional yields a reference to the payload itself and no
    // array is copied. The accessors below rely on the same.
    return kind == Type::Array ? *std::get<std::shared_ptr<Array>>(data) : emptyOf<Array>();
}

const Value::Object &Value::asObject() const
{
    return kind == Type::Object ? *std::get<std::shared_ptr<Object>>(data) : emptyOf<Object>();
}

const Value::Bytes &Value::asByteArray() const
{
    return kind == Type::ByteArray ? *std::get<std::shared_ptr<Bytes>>(data) : emptyOf<Bytes>();
}

const Value::IntVector &Value::asIntVector() const
{
    return kind == Type::IntVector ? *std::get<std::shared_ptr<IntVector>>(data)
                                   : emptyOf<IntVector>();
}

const Value::UIntVector &Value::asUIntVector() const
{
    return kind == Type::UIntVector ? *std::get<std::shared_ptr<UIntVector>>(data)
                                    : emptyOf<UIntVector>();
}

const Value::DoubleVector &Value::asDoubleVector() const
{
    return kind == Type::DoubleVector ? *std::get<std::shared_ptr<DoubleVector>>(data)
                                      : emptyOf<DoubleVector>();
}

const Value::ObjectVector &Value::asObjectVector() const
{
    return kind == Type::ObjectVector ? *std::get<std::shared_ptr<ObjectVector>>(data)
                                      : emptyOf<ObjectVector>();
}

const Value::Dictionary &Value::asDictionary() const
{
    return kind == Type::Dictionary ? *std::get<std::shared_ptr<Dictionary>>(data)
                                    : emptyOf<Dictionary>();
}

double Value::toNumber() const
{
    switch (kind) {
    case Type::Null:
        return 0;
    case Type::Boolean:
        return asBool() ? 1 : 0;
    case Type::Integer:
    case Type::Number:
        return asNumber();
    case Type::String:
        return textToNumber(asString());
    case Type::Date:
        return asDate().milliseconds;
    // Undefined, Unsupported, both XML types and the compound types have no numeric reading, so
    // even XML text that holds only digits gives NaN.
    default:
        return NAN;
    }
}

std::string Value::toText() const
{
    switch (kind) {
    case Type::Undefined:
    case Type::Unsupported:
        return "undefined";
    case Type::Null:
        return "null";
    case Type::Boolean:
        return asBool() ? "true" : "false";
    case Type::Integer:
        return std::to_string(asInteger());
    case Type::Number:
        return numberToText(asNumber());
    case Type::String:
    case Type::Xml:
    case Type::XmlDocument:
        return asString();
    case Type::Date:
        return numberToText(asDate().milliseconds);
    // Only the dense part is joined, with commas; associative entries do not appear. Null and
    // undefined elements leave their place empty, and nested arrays flatten through the recursion:
    // [1, null, [2, 3]] becomes "1,,2,3".
    case Type::Array: {
        std::string text;
        const auto &dense = asArray().dense;
        for (std::size_t i = 0; i < dense.size(); ++i) {
            if (i)
                text += ',';
            if (!dense[i].isNullish())
                text += dense[i].toText();
        }
        return text;
    }
    // The bytes are taken over unchanged as the text, without any decoding, so the result may
    // contain zeros or invalid UTF-8.
    case Type::ByteArray: {
        const auto &bytes = asByteArray();
        return std::string(bytes.begin(), bytes.end());
    }
    case Type::Object:
        return "[object Object]";
    // Vectors and dictionaries end up here, for instance as "[object vector<int>]".
    default:
        return std::string("[object ") + typeName(kind) + "]";
    }
}

// Searches in stored order and returns the first match by reference, which lasts until this Value
// is changed. A stored null and a missing key look alike in the result; contains() tells them
// apart.
const Value &Value::get(std::string_view key) const
{
    const Member *member = nullptr;
    if (kind == Type::Object)
        member = findMember(asObject().members, key);
    else if (kind == Type::Array)
        member = findMember(asArray().assoc, key);
    else if (kind == Type::Dictionary) {
        // Only String keys can match: a dictionary entry keyed by Integer 1 is not found under
        // "1".
        for (const auto &entry : asDictionary().entries) {
            if (entry.first.kind == Type::String && entry.first.asString() == key)
                return entry.second;
        }
    }
    return member ? member->second : nullValue();
}

bool Value::contains(std::string_view key) const
{
    if (kind == Type::Object)
        return findMember(asObject().members, key) != nullptr;
    if (kind == Type::Array)
        return findMember(asArray().assoc, key) != nullptr;
    if (kind == Type::Dictionary) {
        for (const auto &entry : asDictionary().entries) {
            if (entry.first.kind == Type::String && entry.first.asString() == key)
                return true;
        }
    }
    return false;
}

// Numeric vectors hold raw numbers and no Value to refer to, so they give null for any index even
// though size() counts their items.
const Value &Value::at(std::size_t index) const
{
    if (kind == Type::Array) {
        const auto &dense = asArray().dense;
        return index < dense.size() ? dense[index] : nullValue();
    }
    if (kind == Type::ObjectVector) {
        const auto &items = asObjectVector().items;
        return index < items.size() ? items[index] : nullValue();
    }
    return nullValue();
}

std::size_t Value::size() const
{
    switch (kind) {
    // Associative entries are left out, so an array with only those has size 0, which matches the
    // range that at() accepts.
    case Type::Array:
        return asArray().dense.size();
    case Type::Object:
        return asObject().members.size();
    case Type::ByteArray:
        return asByteArray().size();
    case Type::IntVector:
        return asIntVector().items.size();
    case Type::UIntVector:
        return asUIntVector().items.size();
    case Type::DoubleVector:
        return asDoubleVector().items.size();
    case Type::ObjectVector:
        return asObjectVector().items.size();
    case Type::Dictionary:
        return asDictionary().entries.size();
    default:
        return 0;
    }
}

// The new value is taken by copy or move before anything changes. Setting a value as a member of
// itself is therefore harmless: the copy raises the use count, the mutable accessor clones, and
// the new payload holds the old one instead of itself.
bool Value::set(std::string_view key, Value v)
{
    if (kind == Type::Object) {
        Object &o = mutableObject();
        for (auto &member : o.members) {
            if (member.first == key) {
                member.second = std::move(v);
                return true;
            }
        }
        // Appending places the member after the sealed ones, so sealedCount still marks the right
        // prefix, and the object has to be flagged dynamic to own a member beyond it.
        o.members.emplace_back(std::string(key), std::move(v));
        o.dynamic = true;
        return true;
    }
    if (kind == Type::Array)
        return setMember(mutableArray().assoc, key, std::move(v));
    if (kind == Type::Dictionary) {
        auto &entries = mutableDictionary().entries;
        for (auto &entry : entries) {
            if (entry.first.kind == Type::String && entry.first.asString() == key) {
                entry.second = std::move(v);
                return true;
            }
        }
        // The key becomes a String value, the only kind of key that get(), contains() and remove()
        // match.
        entries.emplace_back(Value(key), std::move(v));
        return true;
    }
    return false;
}

// Removes the first entry with this key and keeps the order of the rest. The result is false both
// for a missing key and for a type without keys.
bool Value::remove(std::string_view key)
{
    auto eraseFrom = [key](std::vector<Member> &members) {
        for (auto it = members.begin(); it != members.end(); ++it) {
            if (it->first == key) {
                members.erase(it);
                return true;
            }
        }
        return false;
    };
    if (kind == Type::Object) {
        // Looking before asking for the writable payload means a miss does not clone a shared one,
        // which would also change this value's identity for nothing. The array and dictionary
        // branches do the same.
        if (!contains(key))
            return false;
        Object &o = mutableObject();
        for (std::size_t i = 0; i < o.members.size(); ++i) {
            if (o.members[i].first == key) {
                o.members.erase(o.members.begin() + static_cast<std::ptrdiff_t>(i));
                // Keeps the sealed prefix in step with the vector. With sealedCount 2, removing
                // index 1 leaves one sealed member, whereas removing index 2 takes a dynamic one
                // and the count stays 2.
                if (i < o.sealedCount)
                    --o.sealedCount;
                return true;
            }
        }
        return false;
    }
    if (kind == Type::Array)
        return contains(key) && eraseFrom(mutableArray().assoc);
    if (kind == Type::Dictionary) {
        if (!contains(key))
            return false;
        auto &entries = mutableDictionary().entries;
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (it->first.kind == Type::String && it->first.asString() == key) {
                entries.erase(it);
                return true;
            }
        }
    }
    return false;
}

// As with set(), v is a separate copy, so appending an array to itself stores the former payload
// in a clone and forms no cycle.
bool Value::append(Value v)
{
    if (kind == Type::Array) {
        mutableArray().dense.push_back(std::move(v));
        return true;
    }
    if (kind == Type::ObjectVector) {
        mutableObjectVector().items.push_back(std::move(v));
        return true;
    }
    return false;
}

// Asking for the writable payload of another type discards the present content, so test the type
// first when that content matters. The three accessors below behave alike.
Value::Array &Value::mutableArray()
{
    if (kind != Type::Array)
        *this = Value(Array{});
    return detach(std::get<std::shared_ptr<Array>>(data));
}

Value::Object &Value::mutableObject()
{
    if (kind != Type::Object)
        *this = Value(Object{});
    return detach(std::get<std::shared_ptr<Object>>(data));
}

Value::Dictionary &Value::mutableDictionary()
{
    if (kind != Type::Dictionary)
        *this = Value(Dictionary{});
    return detach(std::get<std::shared_ptr<Dictionary>>(data));
}

Value::ObjectVector &Value::mutableObjectVector()
{
    if (kind != Type::ObjectVector)
        *this = Value(ObjectVector{});
    return detach(std::get<std::shared_ptr<ObjectVector>>(data));
}

namespace {

// The shared payload of a compound value, found by its type tag rather than by visiting the
// variant, since the writers ask for it for every compound they meet.
template<typename Storage, typename Visit>
auto withPayload(Value::Type kind, const Storage &data, Visit visit)
{
    using Type = Value::Type;
    // The payload is handed on by reference, not by copy; a copy of the shared pointer would raise
    // the count that holdsOnlyReference() reads.
    switch (kind) {
    case Type::Array:
        return visit(std::get<std::shared_ptr<Value::Array>>(data));
    case Type::Object:
        return visit(std::get<std::shared_ptr<Value::Object>>(data));
    case Type::ByteArray:
        return visit(std::get<std::shared_ptr<Value::Bytes>>(data));
    case Type::IntVector:
        return visit(std::get<std::shared_ptr<Value::IntVector>>(data));
    case Type::UIntVector:
        return visit(std::get<std::shared_ptr<Value::UIntVector>>(data));
    case Type::DoubleVector:
        return visit(std::get<std::shared_ptr<Value::DoubleVector>>(data));
    case Type::ObjectVector:
        return visit(std::get<std::shared_ptr<Value::ObjectVector>>(data));
    case Type::Dictionary:
        return visit(std::get<std::shared_ptr<Value::Dictionary>>(data));
    default:
        // Inline values get an empty pointer, so identity() gives nullptr and
        // holdsOnlyReference(), seeing a count of 0, gives false.
        return visit(std::shared_ptr<void>());
    }
}

} // namespace

// The address changes when a mutable accessor clones or replaces the payload, so it is only
// meaningful while the value is neither changed nor destroyed.
const void *Value::identity() const
{
    return withPayload(kind, data,
                       [](const auto &payload) -> const void * { return payload.get(); });
}

bool Value::holdsOnlyReference() const
{
    return withPayload(kind, data, [](const auto &payload) { return payload.use_count() == 1; });
}

// Deep comparison that remembers compound pairs already under comparison, so that values
// sharing payloads many times over (a graph of references) compare in linear time.
class ValueCompare
{
public:
    // Recursive entry point, called again for nested elements, members and dictionary entries. Use
    // one ValueCompare for one top-level comparison only: the pairs it remembers are taken as
    // equal, and after a false result that no longer holds.
    bool equal(const Value &a, const Value &b)
    {
        if (a.kind != b.kind)
            return false;
        switch (a.kind) {
        case Value::Type::Undefined:
        case Value::Type::Null:
        case Value::Type::Unsupported:
            return true;
        case Value::Type::Boolean:
            return a.asBool() == b.asBool();
        case Value::Type::Integer:
            return a.asInteger() == b.asInteger();
        case Value::Type::Number: {
            // Bitwise, so that NaN equals itself and -0 stays apart from 0 in round trips.
            double x = a.asNumber();
            double y = b.asNumber();
            return std::memcmp(&x, &y, sizeof x) == 0;
        }
        case Value::Type::String:
        case Value::Type::Xml:
        case Value::Type::XmlDocument:
            return a.asString() == b.asString();
        case Value::Type::Date:
            return a.asDate() == b.asDate();
        default:
            break;
        }
        // Scalars have returned by now, so both addresses are those of real payloads and equal
        // addresses mean the same content.
        const void *pa = a.identity();
        const void *pb = b.identity();
        if (pa == pb)
            return true;
        // A pair met before is either still being compared further up or was found equal.
        // Answering true is sound because a difference found anywhere makes the whole comparison
        // false at once.
        if (!seen.insert({pa, pb}).second)
            return true;
        switch (a.kind) {
        case Value::Type::Array:
            return equalArray(a.asArray(), b.asArray());
        case Value::Type::Object:
            return equalObject(a.asObject(), b.asObject());
        case Value::Type::ByteArray:
            return a.asByteArray() == b.asByteArray();
        case Value::Type::IntVector:
            return a.asIntVector().fixed == b.asIntVector().fixed &&
                   a.asIntVector().items == b.asIntVector().items;
        case Value::Type::UIntVector:
            return a.asUIntVector().fixed == b.asUIntVector().fixed &&
                   a.asUIntVector().items == b.asUIntVector().items;
        case Value::Type::DoubleVector: {
            const auto &x = a.asDoubleVector();
            const auto &y = b.asDoubleVector();
            // Bitwise like single Numbers: equal NaN patterns match, and 0 differs from -0. Sizes
            // are compared first so that memcmp stays within both buffers, and empty vectors skip
            // it because their data() may be null.
            return x.fixed == y.fixed && x.items.size() == y.items.size() &&
                   (x.items.empty() || std::memcmp(x.items.data(), y.items.data(),
                                                   x.items.size() * sizeof(double)) == 0);
        }
        case Value::Type::ObjectVector: {
            const auto &x = a.asObjectVector();
            const auto &y = b.asObjectVector();
            return x.fixed == y.fixed && x.typeName == y.typeName && equalValues(x.items, y.items);
        }
        case Value::Type::Dictionary: {
            const auto &x = a.asDictionary();
            const auto &y = b.asDictionary();
            if (x.weakKeys != y.weakKeys || x.entries.size() != y.entries.size())
                return false;
            // Entries are compared position by position, so dictionaries with the same pairs in
            // another order are unequal.
            for (std::size_t i = 0; i < x.entries.size(); ++i) {
                if (!equal(x.entries[i].first, y.entries[i].first) ||
                    !equal(x.entries[i].second, y.entries[i].second))
                    return false;
            }
            return true;
        }
        default:
            return false;
        }
    }

private:
    // The standard library has no hash for std::pair. Multiplying one half by 31 keeps (p, q) and
    // (q, p) from colliding as a matter of course.
    struct PairHash
    {
        std::size_t operator()(const std::pair<const void *, const void *> &p) const
        {
            return std::hash<const void *>()(p.first) * 31 + std::hash<const void *>()(p.second);
        }
    };

    bool equalValues(const std::vector<Value> &x, const std::vector<Value> &y)
    {
        if (x.size() != y.size())
            return false;
        for (std::size_t i = 0; i < x.size(); ++i) {
            if (!equal(x[i], y[i]))
                return false;
        }
        return true;
    }

    // Order counts here as well: {a, b} and {b, a} differ although get() would answer alike for
    // both.
    bool equalMembers(const std::vector<Value::Member> &x, const std::vector<Value::Member> &y)
    {
        if (x.size() != y.size())
            return false;
        for (std::size_t i = 0; i < x.size(); ++i) {
            if (x[i].first != y[i].first || !equal(x[i].second, y[i].second))
                return false;
        }
        return true;
    }

    bool equalArray(const Value::Array &x, const Value::Array &y)
    {
        return equalValues(x.dense, y.dense) && equalMembers(x.assoc, y.assoc);
    }

    // The shape counts as well as the content: an object whose member is sealed differs from one
    // holding the same member as dynamic. The cheap fields come first and the recursive walk over
    // the members last.
    bool equalObject(const Value::Object &x, const Value::Object &y)
    {
        return x.className == y.className && x.sealedCount == y.sealedCount &&
               x.dynamic == y.dynamic && x.externalizable == y.externalizable &&
               x.externalBytes == y.externalBytes && equalMembers(x.members, y.members);
    }

    // Holds bare addresses and keeps nothing alive, so both values must stay unchanged while the
    // comparison runs.
    std::unordered_set<std::pair<const void *, const void *>, PairHash> seen;
};

bool Value::operator==(const Value &other) const
{
    if (kind != other.kind)
        return false;
    // Inline values must not reach the identity test below: they all have the identity nullptr, so
    // Integer 1 would equal Integer 2.
    if (!isCompound()) {
        ValueCompare compare;
        return compare.equal(*this, other);
    }
    if (identity() == other.identity())
        return true;
    // A fresh comparer for each call, so no remembered pairs carry over from an earlier
    // comparison.
    ValueCompare compare;
    return compare.equal(*this, other);
}

// Returns string literals, which callers need not free. toText() builds its "[object ...]" texts
// from these names, so changing one changes that output too.
const char *Value::typeName(Type type)
{
    switch (type) {
    case Type::Undefined:
        return "undefined";
    case Type::Null:
        return "null";
    case Type::Boolean:
        return "boolean";
    case Type::Integer:
        return "integer";
    case Type::Number:
        return "number";
    case Type::String:
        return "string";
    case Type::Date:
        return "date";
    case Type::Array:
        return "array";
    case Type::Object:
        return "object";
    case Type::ByteArray:
        return "bytearray";
    case Type::XmlDocument:
        return "xmldocument";
    case Type::Xml:
        return "xml";
    case Type::IntVector:
        return "vector<int>";
    case Type::UIntVector:
        return "vector<uint>";
    case Type::DoubleVector:
        return "vector<double>";
    case Type::ObjectVector:
        return "vector<object>";
    case Type::Dictionary:
        return "dictionary";
    case Type::Unsupported:
        return "unsupported";
    }
    // Reached only by a Type that matches no enumerator above. With no default label in the
    // switch, compilers can warn when a new enumerator is left out.
    return "unknown";
}

} // namespace rtmp::amf
