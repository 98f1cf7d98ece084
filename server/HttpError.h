#pragma once

#include <stdexcept>
#include <string>

// Ends a request with an HTTP status and a short text for the caller.
class HttpError : public std::runtime_error
{
public:
    HttpError(int status, const std::string &message) : std::runtime_error(message), status(status)
    {}
    const int status;
};
