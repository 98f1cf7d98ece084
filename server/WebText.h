#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Text conversions at the edges of the web service.
namespace webtext {

// encodeURIComponent: UTF-8 bytes, with letters, digits and - _ . ! ~ * ' ( ) kept.
std::string percentEncodeComponent(std::string_view text);
// Percent-decoding of bytes ("%C3%A9" -> the two bytes); a broken sequence stays as it is.
std::string percentDecodeBytes(std::string_view text);
// ECMAScript unescape(): %XX is the code point U+00XX and %uXXXX a UTF-16 unit, written out as
// UTF-8; a broken sequence stays as it is, and "+" is an ordinary character.
std::string ecmaUnescape(std::string_view text);

// A value placed into a key=value answer must not add, split or cut a pair, nor, in a guest
// answer, move the prefix cut: the separators and line breaks are dropped.
std::string answerValue(std::string_view text);
// Keeps a line of a line-based listing on one line.
std::string singleLine(std::string_view text);
std::string htmlEscape(std::string_view text);

bool hasControlCharacters(std::string_view text);
bool isValidUtf8(std::string_view text);
// The longest start of a valid UTF-8 text of at most maxBytes bytes that ends between two
// characters.
std::string_view cutAtCharacter(std::string_view text, std::size_t maxBytes);
// The number of UTF-16 code units of a valid UTF-8 text.
std::size_t utf16Length(std::string_view text);

// Local date and time as "YYYY-MM-DD HH:MM".
std::string formatDateTime(std::int64_t unixSeconds);

} // namespace webtext
