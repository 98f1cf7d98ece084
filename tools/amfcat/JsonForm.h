#pragma once

#include "rtmp/amf/Value.h"

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <vector>

namespace amfcat {

// The JSON form of AMF values that amfcat reads and writes (see README.md beside this file).
// Every AMF type keeps its own shape, so JSON -> values -> JSON is exact, and values -> JSON ->
// values gives equal values with the same payloads shared.
class JsonForm
{
public:
    using Json = nlohmann::ordered_json;

    struct FormError : std::runtime_error
    {
        using std::runtime_error::runtime_error;
    };

    // A JSON array with one element per top-level value.
    static Json toJson(const std::vector<rtmp::amf::Value> &values);
    // Throws FormError naming the place of the first problem.
    static std::vector<rtmp::amf::Value> fromJson(const Json &document);
};

} // namespace amfcat
