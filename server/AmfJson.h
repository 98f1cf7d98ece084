#pragma once

#include <nlohmann/json.hpp>
#include <rtmp/amf/Value.h>

// Between AMF values and JSON, for the control interface: objects, arrays, texts, numbers,
// Booleans and null; other AMF types become a short description.
namespace amfjson {

nlohmann::json toJson(const rtmp::amf::Value &value, int depth = 0);
// Whole numbers become AMF integers when they fit, so that a record reads back as it was given.
rtmp::amf::Value fromJson(const nlohmann::json &json, int depth = 0);

} // namespace amfjson
