#pragma once

#include <string>

// Pages and scripts compiled into the service (the files of web/, by name).
class WebAssets
{
public:
    // The text of a compiled page; throws when it is missing, which is a build fault.
    static std::string text(const std::string &name);
};
