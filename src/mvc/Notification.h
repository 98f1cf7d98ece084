#pragma once

#include <any>
#include <string>

namespace mvc {

// A request or report travelling through the facade. Names compare exactly (case-sensitive).
struct Notification
{
    std::string name;
    std::any body;
    std::string type;

    const std::string &getName() const { return name; }
    const std::any &getBody() const { return body; }
    const std::string &getType() const { return type; }
};

} // namespace mvc
