/*
 * Converts text between the raw bytes of UTF-8 strings and the forms used in URLs, key=value
 * answers, line listings and HTML, and checks or measures such text. Each function works from its
 * arguments alone and keeps no state between calls, so there is no order of calls to respect. Both
 * decoders read their escapes through hexNumber, and ecmaUnescape also builds its output with
 * appendUtf8. utf16Length and cutAtCharacter look only at the bit patterns of bytes, so they count
 * on text that isValidUtf8 would accept.
 */
#include "WebText.h"

#include <ctime>
#include <optional>

namespace webtext {

namespace {

std::optional<int> hexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return std::nullopt;
}

// One bad digit voids the whole number, which lets the decoders leave a broken escape untouched.
// They pass two or four digits, so the value stays at or below 0xFFFF.
std::optional<unsigned> hexNumber(std::string_view digits)
{
    unsigned value = 0;
    for (char c : digits) {
        const auto v = hexValue(c);
        if (!v) {
            return std::nullopt;
        }
        value = value * 16 + static_cast<unsigned>(*v);
    }
    return value;
}

// The lead byte carries the length mark and the top bits, and each following byte carries six
// more. U+00E9 gives 0xC0 | 3 and 0x80 | 0x29, the bytes C3 A9. Surrogates are not filtered here;
// ecmaUnescape replaces lone ones first.
void appendUtf8(std::string &out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace

std::string percentEncodeComponent(std::string_view text)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    static constexpr std::string_view kept = "-_.!~*'()";
    std::string out;
    // Unsigned, because c >> 4 indexes digits and a negative char would reach outside the table.
    // Byte 0xC3 becomes "%C3".
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            kept.find(static_cast<char>(c)) != std::string_view::npos) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 0x0F];
        }
    }
    return out;
}

std::string percentDecodeBytes(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text, so a "%" among the last two bytes is copied as it
        // stands.
        if (text[i] == '%' && i + 2 < text.size()) {
            if (const auto v = hexNumber(text.substr(i + 1, 2))) {
                out += static_cast<char>(*v);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// Works in two passes, because a character above U+FFFF arrives as two separate %uXXXX units that
// can only be joined once both are decoded.
std::string ecmaUnescape(std::string_view text)
{
    // Holds two kinds of entry: decoded units up to 0xFFFF, and literal bytes shifted up by
    // 0x110000. The shift lies past the last code point, so the second pass can tell a raw byte
    // 0xE9 from a decoded %E9.
    std::u32string units;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            // Tried before the two-digit form. If the four digits are broken, the check below
            // fails as well, since "u" is no hex digit, and the "%" is kept literally.
            if (i + 5 < text.size() && text[i + 1] == 'u') {
                if (const auto v = hexNumber(text.substr(i + 2, 4))) {
                    units += static_cast<char32_t>(*v);
                    i += 5;
                    continue;
                }
            }
            if (i + 2 < text.size()) {
                if (const auto v = hexNumber(text.substr(i + 1, 2))) {
                    units += static_cast<char32_t>(*v);
                    i += 2;
                    continue;
                }
            }
        }
        // The escaped form is ASCII; anything else arrived already decoded and is kept as bytes.
        units += static_cast<char32_t>(0x110000 + static_cast<unsigned char>(text[i]));
    }
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t u = units[i];
        // Raw bytes go out unchanged; sending them through appendUtf8 would encode text that is
        // already UTF-8 a second time.
        if (u >= 0x110000) {
            out += static_cast<char>(u - 0x110000);
            continue;
        }
        // A high and a low surrogate merge into one code point: D83D and DE00 give 0x10000 + (0x3D
        // << 10) + 0x200 = U+1F600. The extra step of i skips the low half.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            u = 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            // A surrogate without its partner has no valid UTF-8 form, so the replacement
            // character U+FFFD stands in for it.
            u = 0xFFFD;
        }
        appendUtf8(out, u);
    }
    return out;
}

std::string answerValue(std::string_view text)
{
    std::string out;
    for (char c : text) {
        if (c != '&' && c != '=' && c != '\r' && c != '\n' && c != ')') {
            out += c;
        }
    }
    return out;
}

// Each break character becomes its own space, so "\r\n" turns into two and the length in bytes is
// unchanged.
std::string singleLine(std::string_view text)
{
    std::string out;
    for (char c : text) {
        out += (c == '\r' || c == '\n') ? ' ' : c;
    }
    return out;
}

// Replaces in one pass over the input, so the "&" of an inserted entity is never escaped again.
// Both quote characters are covered, which suits attribute values as well as element text.
std::string htmlEscape(std::string_view text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

bool hasControlCharacters(std::string_view text)
{
    // Read as unsigned so that bytes of multi-byte UTF-8 characters, 0x80 and above, do not turn
    // negative and count as control characters.
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) {
            return true;
        }
    }
    return false;
}

// The result is a view into the caller's text and lives no longer than that text.
std::string_view cutAtCharacter(std::string_view text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes) {
        return text;
    }
    // With "aé" (61 C3 A9) and maxBytes 2, text[2] is a continuation byte, so end steps back to 1
    // and only "a" remains.
    std::size_t end = maxBytes;
    // A continuation byte right after the cut means the cut falls inside a character.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end);
}

bool isValidUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        char32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // Must come before the loop below, which reads extra bytes past i without a bounds check
        // of its own.
        if (i + extra >= text.size()) {
            return false;
        }
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80) {
                return false;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        // The smallest code point that needs each length, indexed by the number of continuation
        // bytes. It rejects overlong forms: C0 AF decodes to 0x2F, below the 0x80 required of two
        // bytes.
        static constexpr char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
        if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

std::string formatDateTime(std::int64_t unixSeconds)
{
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm local{};
    // Uses the time zone of the server process, so the same instant can print differently on
    // another machine.
    localtime_r(&t, &local);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M", &local);
    return buffer;
}

std::size_t utf16Length(std::string_view text)
{
    std::size_t units = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80) {
            // Continuation bytes add nothing; a lead byte from 0xF0 up starts a character beyond
            // U+FFFF, which takes a surrogate pair. A four-byte character counts 2, any shorter
            // one 1.
            units += byte >= 0xF0 ? 2 : 1;
        }
    }
    return units;
}

} // namespace webtext
