#pragma once

#include <stdexcept>
#include <string>

// Ends a control request with an HTTP status and {"error": message}.
class ControlError : public std::runtime_error
{
public:
    ControlError(int status, const std::string &message)
        : std::runtime_error(message), status(status)
    {}
    const int status;
};
