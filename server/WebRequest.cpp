/*
 * Looks up form fields and turns absent or malformed ones into HttpError 400. required() and
 * requiredNumber() build on field(), which checks that values are UTF-8; rawQueryValue() reads the
 * request target itself and skips both decoding and that check.
 */
#include "WebRequest.h"

#include "HttpError.h"
#include "WebText.h"

#include <charconv>

namespace {

// What is stored or answered later must be text; refusing it here keeps it out of every answer.
std::string checkedText(const std::string &name, std::string value)
{
    if (!webtext::isValidUtf8(value)) {
        throw HttpError(400, "field " + name + " is not UTF-8 text");
    }
    return value;
}

} // namespace

std::optional<std::string> WebRequest::field(const std::string &name) const
{
    // Parameters include those of the query string, and they win over a multipart part of the same
    // name.
    if (request.has_param(name)) {
        return checkedText(name, request.get_param_value(name));
    }
    const auto part = request.files.find(name);
    // A part with a file name is an upload, so it counts as absent here.
    if (part != request.files.end() && part->second.filename.empty()) {
        return checkedText(name, part->second.content);
    }
    return std::nullopt;
}

std::string WebRequest::required(const std::string &name) const
{
    auto value = field(name);
    if (!value) {
        throw HttpError(400, "missing field: " + name);
    }
    return *value;
}

std::int64_t WebRequest::requiredNumber(const std::string &name) const
{
    const auto text = required(name);
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed: "12a" and "+3" are refused. "-3" passes, so a caller that
    // needs a positive number has to check.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
        throw HttpError(400, "not a number: " + name);
    }
    return value;
}

std::optional<std::string> WebRequest::rawQueryValue(const std::string &name) const
{
    const auto question = request.target.find('?');
    if (question == std::string::npos) {
        return std::nullopt;
    }
    const std::string_view query = std::string_view(request.target).substr(question + 1);
    std::size_t start = 0;
    // For "a=1&b=2" the pieces start at 0 and 4, and start then becomes 8, past the size of 7,
    // which ends the loop. The first match wins, and a name without "=" is skipped.
    while (start <= query.size()) {
        auto end = query.find('&', start);
        if (end == std::string_view::npos) {
            end = query.size();
        }
        const auto piece = query.substr(start, end - start);
        const auto eq = piece.find('=');
        if (eq != std::string_view::npos && piece.substr(0, eq) == name) {
            return std::string(piece.substr(eq + 1));
        }
        start = end + 1;
    }
    return std::nullopt;
}
