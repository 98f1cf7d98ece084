/*
 * Converts AMF values to JSON and back by recursion, each nested element being converted one level
 * deeper. Both directions share the depth limit, but toJson() puts a marker string in place of
 * what lies deeper, while fromJson() throws a ControlError. A round trip does not keep everything:
 * undefined comes back as null and a date as a plain object.
 */
#include "AmfJson.h"

#include "ControlError.h"

namespace amfjson {

namespace {
constexpr int maxDepth = 32;
}

nlohmann::json toJson(const rtmp::amf::Value &value, int depth)
{
    using Type = rtmp::amf::Value::Type;
    // A value at depth 32 is still converted; elements inside it, at 33, become the marker.
    if (depth > maxDepth) {
        return "(too deep)";
    }
    switch (value.type()) {
    case Type::Undefined:
    case Type::Null:
        return nullptr;
    case Type::Boolean:
        return value.asBool();
    case Type::Integer:
        return value.asInteger();
    case Type::Number:
        return value.asNumber();
    case Type::String:
    case Type::Xml:
    case Type::XmlDocument:
        return value.asString();
    case Type::Date:
        return nlohmann::json{{"date", value.asDate().milliseconds}};
    case Type::Array: {
        const auto &array = value.asArray();
        // Named entries force an object, with the dense items under their index: a and b plus x=c
        // give {"0":a,"1":b,"x":c}.
        if (array.assoc.empty()) {
            nlohmann::json out = nlohmann::json::array();
            for (const auto &item : array.dense) {
                out.push_back(toJson(item, depth + 1));
            }
            return out;
        }
        nlohmann::json out = nlohmann::json::object();
        for (std::size_t i = 0; i < array.dense.size(); ++i) {
            out[std::to_string(i)] = toJson(array.dense[i], depth + 1);
        }
        // Written after the dense items, so a named key "0" replaces the first of them.
        for (const auto &[key, item] : array.assoc) {
            out[key] = toJson(item, depth + 1);
        }
        return out;
    }
    case Type::Object: {
        nlohmann::json out = nlohmann::json::object();
        for (const auto &[key, item] : value.asObject().members) {
            out[key] = toJson(item, depth + 1);
        }
        return out;
    }
    default:
        return std::string("(") + rtmp::amf::Value::typeName(value.type()) + ")";
    }
}

rtmp::amf::Value fromJson(const nlohmann::json &json, int depth)
{
    using rtmp::amf::Value;
    if (depth > maxDepth) {
        throw ControlError(400, "JSON nested too deep");
    }
    if (json.is_null()) {
        return Value::null();
    }
    if (json.is_boolean()) {
        return Value(json.get<bool>());
    }
    // Has to come before is_number(), which is true for integers as well and would turn 5 into a
    // double.
    if (json.is_number_integer()) {
        const auto number = json.get<std::int64_t>();
        return Value(number);
    }
    if (json.is_number()) {
        return Value(json.get<double>());
    }
    if (json.is_string()) {
        return Value(json.get<std::string>());
    }
    if (json.is_array()) {
        std::vector<Value> items;
        for (const auto &item : json) {
            items.push_back(fromJson(item, depth + 1));
        }
        return Value::array(std::move(items));
    }
    // Parsed JSON can only be an object here, as the other kinds have returned above.
    std::vector<Value::Member> members;
    for (const auto &[key, item] : json.items()) {
        members.emplace_back(key, fromJson(item, depth + 1));
    }
    return Value::object(std::move(members));
}

} // namespace amfjson
