#pragma once

#include <httplib.h>

#include <optional>
#include <string>

// Read access to the fields of a form request, whether they came URL-encoded or as parts of a
// multipart body.
class WebRequest
{
public:
    explicit WebRequest(const httplib::Request &request) : request(request) {}

    std::optional<std::string> field(const std::string &name) const;
    // Throws HttpError 400 when the field is absent.
    std::string required(const std::string &name) const;
    // A field that names a number; throws HttpError 400 when absent or not a number.
    std::int64_t requiredNumber(const std::string &name) const;
    // A value of the query string exactly as it was sent, not decoded: links that the client
    // forms with escape() need their own decoding ("+" kept, "%uXXXX" units).
    std::optional<std::string> rawQueryValue(const std::string &name) const;

    const httplib::Request &raw() const { return request; }

private:
    const httplib::Request &request;
};
