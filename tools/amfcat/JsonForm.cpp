/*
 * Turns a list of AMF values into JSON a person can read and edit, and reads it back. A value
 * whose kind plain JSON cannot express becomes an object with one key naming its type, such as
 * {"int": 5}. Writer first counts how often a shared value occurs, then writes it in full once
 * with an id and afterwards as a ref. Parser walks the document in the same order and remembers
 * values by id, so a ref has to come after the value it names. Parser throws FormError, with the
 * path of the place, on input it does not accept.
 */
#include "JsonForm.h"

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

namespace amfcat {

using rtmp::amf::Value;
using Json = JsonForm::Json;

namespace {

// Decides whether bytes can go into JSON as text or have to be written as hex. It takes the length
// of a sequence from its lead byte, gathers the code point and checks its range. An empty string
// is valid.
bool validUtf8(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        std::size_t extra = 0;
        std::uint32_t code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            code = c & 0x07;
        } else {
            // Reached by a continuation byte without a lead, such as 0x80, and by 0xF8 and above.
            return false;
        }
        // A sequence cut off by the end of the string: a lone 0xC3 at index 0 wants one more byte,
        // and 0 + 1 is not below the size of 1. The check also keeps the loop below from reading
        // past the end.
        if (i + extra >= s.size())
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80)
                return false;
            // A continuation byte adds six bits. For C3 A9 the lead leaves 0x03, and 0x03 shifted
            // by six plus 0x29 gives 0xE9.
            code = (code << 6) | (d & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        static constexpr std::uint32_t minimum[4] = {0, 0x80, 0x800, 0x10000};
        // The table is indexed by the number of extra bytes. C0 80 decodes to 0, which is below
        // the 0x80 that a two-byte form must reach, and is refused.
        if (code < minimum[extra] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
            return false;
        i += extra + 1;
    }
    return true;
}

// Two lower-case digits per byte, high half first, so 0x0A becomes "0a". The leading zero matters,
// because bytesFromHex reads digits in pairs.
std::string toHex(const std::uint8_t *data, std::size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

// JSON strings are Unicode text, so bytes that are not UTF-8 cannot go in as they are. A single
// byte 0xFF becomes {"hex": "ff"}, and Parser::text reads both forms.
Json textToJson(const std::string &text)
{
    if (validUtf8(text))
        return text;
    return Json{{"hex", toHex(reinterpret_cast<const std::uint8_t *>(text.data()), text.size())}};
}

// JSON has no way to write NaN or infinity as numbers, so they become words that Parser::number
// turns back.
Json numberToJson(double d)
{
    if (std::isnan(d))
        return "NaN";
    if (std::isinf(d))
        return d > 0 ? "Infinity" : "-Infinity";
    return d;
}

// Works in two passes over the same values: the constructor counts, then value writes. The maps
// carry over from one top-level value to the next, so a ref can point into an earlier one.
class Writer
{
public:
    // Counting has to be finished before anything is written. The first place a shared value
    // appears must carry the id, and whether there will be a second place is not known until the
    // whole list has been walked.
    explicit Writer(const std::vector<Value> &values)
    {
        for (const Value &v : values)
            count(v);
    }

    // Integers and doubles get a tag because a bare 1 would not say which of the two it was. Null,
    // booleans and valid text need none, as their JSON form is unambiguous.
    Json value(const Value &v)
    {
        switch (v.type()) {
        case Value::Type::Undefined:
            return Json{{"undefined", true}};
        case Value::Type::Null:
            return nullptr;
        case Value::Type::Boolean:
            return v.asBool();
        case Value::Type::Integer:
            return Json{{"int", v.asInteger()}};
        case Value::Type::Number:
            return Json{{"double", numberToJson(v.asNumber())}};
        case Value::Type::String:
            if (validUtf8(v.asString()))
                return v.asString();
            // The extra "string" key is needed here: a bare {"hex": ...} in the place of a value
            // would be an unknown type to Parser.
            return Json{{"string", textToJson(v.asString())}};
        case Value::Type::Date: {
            Json j{{"date", numberToJson(v.asDate().milliseconds)}};
            // A timezone of zero is left out, and Parser takes zero when the key is missing.
            if (v.asDate().timezone)
                j["timezone"] = v.asDate().timezone;
            return j;
        }
        case Value::Type::XmlDocument:
            return Json{{"xmldocument", textToJson(v.asString())}};
        case Value::Type::Xml:
            return Json{{"xml", textToJson(v.asString())}};
        case Value::Type::Unsupported:
            return Json{{"unsupported", true}};
        default:
            return compound(v);
        }
    }

private:
    // Walks the children of compound values and counts how often an identity is met.
    void count(const Value &v)
    {
        if (!v.isCompound())
            return;
        // Children are visited on the first meeting only, just as compound writes the body once.
        // If an array used twice holds one inner array, the outer count is 2 and the inner one
        // stays 1, so the inner array gets no needless id.
        if (++uses[v.identity()] > 1)
            return;
        switch (v.type()) {
        case Value::Type::Array:
            for (const auto &item : v.asArray().dense)
                count(item);
            for (const auto &member : v.asArray().assoc)
                count(member.second);
            break;
        case Value::Type::Object:
            for (const auto &member : v.asObject().members)
                count(member.second);
            break;
        case Value::Type::ObjectVector:
            for (const auto &item : v.asObjectVector().items)
                count(item);
            break;
        case Value::Type::Dictionary:
            for (const auto &entry : v.asDictionary().entries) {
                count(entry.first);
                count(entry.second);
            }
            break;
        // What is left, such as byte arrays and number vectors, holds no values to walk into.
        default:
            break;
        }
    }

    // Writes pairs in an array and not a JSON object. This keeps the order and repeated names, and
    // allows a name that is not valid UTF-8.
    Json members(const std::vector<Value::Member> &list)
    {
        Json out = Json::array();
        for (const auto &member : list)
            out.push_back(Json::array({textToJson(member.first), value(member.second)}));
        return out;
    }

    Json list(const std::vector<Value> &items)
    {
        Json out = Json::array();
        for (const auto &item : items)
            out.push_back(value(item));
        return out;
    }

    // Writes a value in full the first time and as a ref once its identity has an id. Keys that
    // hold a default are mostly left out, and the defaults Parser fills in have to agree with
    // that.
    Json compound(const Value &v)
    {
        const void *identity = v.identity();
        auto known = ids.find(identity);
        if (known != ids.end())
            return Json{{"ref", known->second}};
        Json j;
        switch (v.type()) {
        case Value::Type::Array: {
            Json body = Json::object();
            // The dense part is written before the assoc part and Parser reads them in that order
            // too. If one side changed, a ref in one part could come before the id it needs in the
            // other.
            body["dense"] = list(v.asArray().dense);
            body["assoc"] = members(v.asArray().assoc);
            j["array"] = body;
            break;
        }
        case Value::Type::Object: {
            const auto &o = v.asObject();
            Json body = Json::object();
            // An ordinary object, dynamic and without a class or sealed members, comes out with
            // "members" alone. The keys around it appear when the object differs from that.
            if (!o.className.empty())
                body["class"] = textToJson(o.className);
            if (o.sealedCount)
                body["sealed"] = o.sealedCount;
            body["members"] = members(o.members);
            if (!o.dynamic)
                body["dynamic"] = false;
            if (o.externalizable)
                body["externalizable"] = true;
            if (!o.externalBytes.empty())
                body["external"] = toHex(o.externalBytes.data(), o.externalBytes.size());
            j["object"] = body;
            break;
        }
        case Value::Type::ByteArray:
            j["bytes"] = toHex(v.asByteArray().data(), v.asByteArray().size());
            break;
        case Value::Type::IntVector: {
            Json body{{"items", v.asIntVector().items}};
            if (v.asIntVector().fixed)
                body["fixed"] = true;
            j["intvector"] = body;
            break;
        }
        case Value::Type::UIntVector: {
            Json body{{"items", v.asUIntVector().items}};
            if (v.asUIntVector().fixed)
                body["fixed"] = true;
            j["uintvector"] = body;
            break;
        }
        case Value::Type::DoubleVector: {
            // Items go through numberToJson one at a time, because a vector of doubles may hold
            // NaN or infinity. The integer vectors cannot and are handed over whole.
            Json items = Json::array();
            for (double d : v.asDoubleVector().items)
                items.push_back(numberToJson(d));
            Json body{{"items", items}};
            if (v.asDoubleVector().fixed)
                body["fixed"] = true;
            j["doublevector"] = body;
            break;
        }
        case Value::Type::ObjectVector: {
            const auto &vector = v.asObjectVector();
            Json body = Json::object();
            body["type"] = textToJson(vector.typeName);
            body["items"] = list(vector.items);
            if (vector.fixed)
                body["fixed"] = true;
            j["objectvector"] = body;
            break;
        }
        case Value::Type::Dictionary: {
            const auto &dictionary = v.asDictionary();
            Json entries = Json::array();
            // The braces evaluate from left to right, so a shared value inside the key gets its id
            // before the entry's value is written. Parser relies on this order.
            for (const auto &entry : dictionary.entries)
                entries.push_back(Json::array({value(entry.first), value(entry.second)}));
            Json body{{"entries", entries}};
            if (dictionary.weakKeys)
                body["weak"] = true;
            j["dictionary"] = body;
            break;
        }
        default:
            break;
        }
        // The id is given after the body is written, so shared values inside have lower numbers
        // than the one around them. Numbering starts at 1: an array used twice is written with
        // "id": 1 the first time and as {"ref": 1} the next. Values met once get no id.
        if (uses[identity] > 1) {
            std::size_t id = ids.size() + 1;
            ids.emplace(identity, id);
            j["id"] = id;
        }
        return j;
    }

    // How often an identity was met, filled by the constructor. The keys are bare pointers, so the
    // values given to the constructor have to stay alive while the Writer is used.
    std::unordered_map<const void *, std::size_t> uses;
    // Identities already written that occur more than once. An entry here is what makes compound
    // write a ref.
    std::unordered_map<const void *, std::size_t> ids;
};

// Reads strictly: unknown keys, two types in one object and numbers out of range are refused
// instead of guessed at. One Parser has to read the whole document, because byId is how later
// values find earlier ones.
class Parser
{
public:
    // Handles what is common to the types, namely bare values, refs, ids and the choice of the
    // type key, and leaves the body to plain. The path grows on the way down, so an error can name
    // a place such as $[0].array.dense[2].
    Value value(const Json &j, const std::string &path)
    {
        if (j.is_null())
            return Value(nullptr);
        if (j.is_boolean())
            return Value(j.get<bool>());
        if (j.is_string())
            return Value(j.get<std::string>());
        // A bare JSON number is taken as a double; the decoder always writes {"double": n}.
        if (j.is_number())
            return Value(j.get<double>());
        if (!j.is_object())
            fail(path, "expected null, true, false, a number, a string or an object");
        // A ref has to stand alone. With an id beside it, {"ref": 1, "id": 2} is not taken here
        // and ends in plain as an unknown type.
        if (j.size() == 1 && j.contains("ref")) {
            auto id = integer(j.at("ref"), path + ".ref");
            auto known = byId.find(id);
            if (known == byId.end())
                fail(path, "ref to an id not defined before");
            return known->second;
        }
        std::string key;
        // The type is the one key left after id and timezone are set aside. With {"int": 1,
        // "double": 2} the second key found is an error, so which one counts does not depend on
        // their order.
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (it.key() == "id" || it.key() == "timezone")
                continue;
            if (!key.empty())
                fail(path, "more than one type: \"" + key + "\" and \"" + it.key() + "\"");
            key = it.key();
        }
        if (key.empty())
            fail(path, "no type");
        if (j.contains("timezone") && key != "date")
            fail(path, "timezone on a value that is not a date");
        // The body is read before its own id is stored. Ids inside it are therefore known first,
        // in the same order in which Writer gives them out.
        Value v = plain(j, key, path);
        if (j.contains("id")) {
            // Simple values have no identity that a ref could share, so an id on an int or a
            // string is refused.
            if (!v.isCompound())
                fail(path, "id on a value that is not shared");
            auto id = integer(j.at("id"), path + ".id");
            // emplace does not replace an existing entry and reports false instead, which is how a
            // repeated id is noticed.
            if (!byId.emplace(id, v).second)
                fail(path, "id defined twice");
        }
        return v;
    }

private:
    // Marked as not returning, so functions such as number, text and plain can end with it and
    // need no value to return.
    [[noreturn]] static void fail(const std::string &path, const std::string &what)
    {
        throw JsonForm::FormError(path + ": " + what);
    }

    // Goes by how the number is written: 5 is accepted and 5.0 is not, although both are whole.
    static std::int64_t integer(const Json &j, const std::string &path)
    {
        if (!j.is_number_integer())
            fail(path, "expected an integer");
        return j.get<std::int64_t>();
    }

    // The counterpart of numberToJson. The words have to match exactly, so "nan" or "inf" is an
    // error. A whole number without a decimal point is accepted as a double.
    static double number(const Json &j, const std::string &path)
    {
        if (j.is_number())
            return j.get<double>();
        if (j.is_string()) {
            const auto &s = j.get_ref<const std::string &>();
            if (s == "NaN")
                return NAN;
            if (s == "Infinity")
                return INFINITY;
            if (s == "-Infinity")
                return -INFINITY;
        }
        fail(path, "expected a number, \"NaN\", \"Infinity\" or \"-Infinity\"");
    }

    // Upper and lower case digits are both read, although toHex writes lower case. Empty text
    // gives no bytes.
    static std::string bytesFromHex(const Json &j, const std::string &path)
    {
        if (!j.is_string())
            fail(path, "expected hex text");
        const auto &s = j.get_ref<const std::string &>();
        if (s.size() % 2)
            fail(path, "odd number of hex digits");
        std::string out;
        out.reserve(s.size() / 2);
        auto digit = [&](char c) {
            if (c >= '0' && c <= '9')
                return c - '0';
            if (c >= 'a' && c <= 'f')
                return c - 'a' + 10;
            if (c >= 'A' && c <= 'F')
                return c - 'A' + 10;
            fail(path, "not a hex digit");
        };
        // The even length checked above keeps s[i + 1] within the text. "41" gives 4 shifted by
        // four, joined with 1, which is 0x41.
        for (std::size_t i = 0; i < s.size(); i += 2)
            out += static_cast<char>(digit(s[i]) << 4 | digit(s[i + 1]));
        return out;
    }

    // The counterpart of textToJson. The hex form must have no other key, so a misspelt or extra
    // one is reported and not dropped.
    static std::string text(const Json &j, const std::string &path)
    {
        if (j.is_string())
            return j.get<std::string>();
        if (j.is_object() && j.size() == 1 && j.contains("hex"))
            return bytesFromHex(j.at("hex"), path + ".hex");
        fail(path, "expected text or {\"hex\": ...}");
    }

    // A missing key takes the default given by the caller, but a present one must be a real
    // boolean: 0 or "false" is an error and not read as false.
    static bool flag(const Json &body, const char *key, bool otherwise, const std::string &path)
    {
        if (!body.contains(key))
            return otherwise;
        if (!body.at(key).is_boolean())
            fail(path + "." + key, "expected true or false");
        return body.at(key).get<bool>();
    }

    // For keys that have no default. The result refers into the document itself and stays good as
    // long as the document does.
    static const Json &field(const Json &body, const char *key, const std::string &path)
    {
        if (!body.is_object() || !body.contains(key))
            fail(path, std::string("missing \"") + key + "\"");
        return body.at(key);
    }

    // Catches misspelt keys. Without it "dynamc": false would go unnoticed and the object would
    // stay dynamic by default. It also makes sure that the body is an object before its keys are
    // read.
    static void onlyKeys(const Json &body, std::initializer_list<const char *> keys,
                         const std::string &path)
    {
        if (!body.is_object())
            fail(path, "expected an object");
        for (auto it = body.begin(); it != body.end(); ++it) {
            bool known = false;
            for (const char *k : keys)
                known = known || it.key() == k;
            if (!known)
                fail(path, "unknown key \"" + it.key() + "\"");
        }
    }

    // Order and repeated names are kept as given, since nothing here compares one name with
    // another.
    std::vector<Value::Member> members(const Json &j, const std::string &path)
    {
        if (!j.is_array())
            fail(path, "expected an array of [name, value] pairs");
        std::vector<Value::Member> out;
        out.reserve(j.size());
        for (std::size_t i = 0; i < j.size(); ++i) {
            std::string at = path + "[" + std::to_string(i) + "]";
            const Json &pair = j[i];
            if (!pair.is_array() || pair.size() != 2)
                fail(at, "expected [name, value]");
            out.emplace_back(text(pair[0], at + "[0]"), value(pair[1], at + "[1]"));
        }
        return out;
    }

    // Items are read from first to last, so a ref can name an id from an earlier item of the same
    // list.
    std::vector<Value> list(const Json &j, const std::string &path)
    {
        if (!j.is_array())
            fail(path, "expected an array");
        std::vector<Value> out;
        out.reserve(j.size());
        for (std::size_t i = 0; i < j.size(); ++i)
            out.push_back(value(j[i], path + "[" + std::to_string(i) + "]"));
        return out;
    }

    template<typename T>
    std::vector<T> integers(const Json &j, const std::string &path)
    {
        if (!j.is_array())
            fail(path, "expected an array");
        std::vector<T> out;
        for (std::size_t i = 0; i < j.size(); ++i) {
            auto n = integer(j[i], path + "[" + std::to_string(i) + "]");
            // Checked before the cast, which would otherwise wrap: for unsigned 32-bit items both
            // -1 and 4294967296 are refused.
            if (!std::in_range<T>(n))
                fail(path + "[" + std::to_string(i) + "]", "out of range");
            out.push_back(static_cast<T>(n));
        }
        return out;
    }

    // Turns the body under the type key into a value. Each branch that knows the key returns, so
    // reaching the end means that the type is unknown. The caller has already dealt with id.
    Value plain(const Json &j, const std::string &key, const std::string &path)
    {
        const Json &body = j.at(key);
        std::string at = path + "." + key;
        // The key alone decides here and for "unsupported". Their body is not looked at, and
        // Writer puts true there.
        if (key == "undefined")
            return Value();
        if (key == "unsupported")
            return Value::unsupported();
        if (key == "int") {
            auto n = integer(body, at);
            if (!std::in_range<std::int32_t>(n))
                fail(at, "outside 32 bits");
            return Value::integer(static_cast<std::int32_t>(n));
        }
        if (key == "double")
            return Value(number(body, at));
        if (key == "string")
            return Value(text(body, at));
        if (key == "date") {
            std::int64_t timezone = 0;
            if (j.contains("timezone")) {
                timezone = integer(j.at("timezone"), path + ".timezone");
                // Checked while still 64 bits wide, so a timezone too large for 16 bits is
                // reported and not cut down to another one.
                if (!std::in_range<std::int16_t>(timezone))
                    fail(path + ".timezone", "outside 16 bits");
            }
            return Value::date(number(body, at), static_cast<std::int16_t>(timezone));
        }
        if (key == "xmldocument")
            return Value::xmlDocument(text(body, at));
        if (key == "xml")
            return Value::xml(text(body, at));
        if (key == "bytes") {
            std::string raw = bytesFromHex(body, at);
            return Value::byteArray(Value::Bytes(raw.begin(), raw.end()));
        }
        if (key == "array") {
            // Both parts may be missing, so {"array": {}} is an empty array.
            onlyKeys(body, {"dense", "assoc"}, at);
            Value::Array array;
            if (body.contains("dense"))
                array.dense = list(body.at("dense"), at + ".dense");
            if (body.contains("assoc"))
                array.assoc = members(body.at("assoc"), at + ".assoc");
            return Value(std::move(array));
        }
        if (key == "object") {
            onlyKeys(body, {"class", "sealed", "members", "dynamic", "externalizable", "external"},
                     at);
            Value::Object o;
            if (body.contains("class"))
                o.className = text(body.at("class"), at + ".class");
            // Members have to be read before "sealed", which is checked against their number. With
            // three members, a sealed count of 3 is accepted and 4 is refused.
            if (body.contains("members"))
                o.members = members(body.at("members"), at + ".members");
            if (body.contains("sealed")) {
                auto sealed = integer(body.at("sealed"), at + ".sealed");
                // The sign is tested first, because a negative number turned into size_t would
                // become a huge one.
                if (sealed < 0 || std::size_t(sealed) > o.members.size())
                    fail(at + ".sealed", "more sealed members than members");
                o.sealedCount = std::size_t(sealed);
            }
            // These defaults match what Writer leaves out: a missing "dynamic" means true and a
            // missing "externalizable" means false.
            o.dynamic = flag(body, "dynamic", true, at);
            o.externalizable = flag(body, "externalizable", false, at);
            if (body.contains("external")) {
                std::string raw = bytesFromHex(body.at("external"), at + ".external");
                o.externalBytes.assign(raw.begin(), raw.end());
            }
            return Value(std::move(o));
        }
        if (key == "intvector") {
            onlyKeys(body, {"items", "fixed"}, at);
            // "items" has to be there even for an empty vector, while "fixed" may be missing and
            // then means false.
            return Value(Value::IntVector{integers<std::int32_t>(field(body, "items", at), at),
                                          flag(body, "fixed", false, at)});
        }
        if (key == "uintvector") {
            onlyKeys(body, {"items", "fixed"}, at);
            return Value(Value::UIntVector{integers<std::uint32_t>(field(body, "items", at), at),
                                           flag(body, "fixed", false, at)});
        }
        if (key == "doublevector") {
            onlyKeys(body, {"items", "fixed"}, at);
            const Json &items = field(body, "items", at);
            if (!items.is_array())
                fail(at + ".items", "expected an array");
            Value::DoubleVector vector;
            // Read one by one through number, so that "NaN" and the infinities written by Writer
            // are accepted among the items.
            for (std::size_t i = 0; i < items.size(); ++i)
                vector.items.push_back(number(items[i], at + ".items[" + std::to_string(i) + "]"));
            vector.fixed = flag(body, "fixed", false, at);
            return Value(std::move(vector));
        }
        if (key == "objectvector") {
            onlyKeys(body, {"type", "items", "fixed"}, at);
            Value::ObjectVector vector;
            // Optional when reading, though Writer puts it in even if the name is empty.
            if (body.contains("type"))
                vector.typeName = text(body.at("type"), at + ".type");
            vector.items = list(field(body, "items", at), at + ".items");
            vector.fixed = flag(body, "fixed", false, at);
            return Value(std::move(vector));
        }
        if (key == "dictionary") {
            onlyKeys(body, {"entries", "weak"}, at);
            const Json &entries = field(body, "entries", at);
            if (!entries.is_array())
                fail(at + ".entries", "expected an array of [key, value] pairs");
            Value::Dictionary dictionary;
            for (std::size_t i = 0; i < entries.size(); ++i) {
                std::string where = at + ".entries[" + std::to_string(i) + "]";
                if (!entries[i].is_array() || entries[i].size() != 2)
                    fail(where, "expected [key, value]");
                // The key is read in a statement of its own because C++ does not fix the order in
                // which function arguments are evaluated. If the entry's value were read first, a
                // ref in it to an id inside the key would not be found.
                Value k = value(entries[i][0], where + "[0]");
                dictionary.entries.emplace_back(std::move(k), value(entries[i][1], where + "[1]"));
            }
            dictionary.weakKeys = flag(body, "weak", false, at);
            return Value(std::move(dictionary));
        }
        fail(path, "unknown type \"" + key + "\"");
    }

    // Values seen so far that carried an id. The numbers need not be consecutive or start at 1,
    // they just have to be unique in the document.
    std::map<std::int64_t, Value> byId;
};

} // namespace

Json JsonForm::toJson(const std::vector<Value> &values)
{
    // One Writer for the whole list, so values shared between two top-level entries are counted
    // together and written once.
    Writer writer(values);
    // Made an array from the start, so an empty list gives [] and not null.
    Json out = Json::array();
    for (const Value &v : values)
        out.push_back(writer.value(v));
    return out;
}

// The counterpart of toJson. One Parser reads the whole list, so a ref in $[1] can name an id from
// $[0]. The first error throws, and the values read up to then are not returned.
std::vector<Value> JsonForm::fromJson(const Json &document)
{
    if (!document.is_array())
        throw FormError("$: expected an array of values");
    Parser parser;
    std::vector<Value> values;
    for (std::size_t i = 0; i < document.size(); ++i)
        values.push_back(parser.value(document[i], "$[" + std::to_string(i) + "]"));
    return values;
}

} // namespace amfcat
