/*
 * Lets the AMF tests state wire bytes as readable text and get readable failures back. Literals go
 * through hex() into byte vectors, which tests compare with encoder output or pass to decoders.
 * When a comparison fails, the QTest::toString specialisations turn values, error codes and bytes
 * into text through describe(), errorText() and toHex(). The metatype declarations let the same
 * types serve as columns of data-driven tests.
 */
#pragma once

// Helpers of the AMF tests: hex text to bytes and back, and QtTest printing of values.

#include "rtmp/amf/Error.h"
#include "rtmp/amf/Value.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QTest>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace amftest {

// "0a 0b 01" (any whitespace) to bytes.
inline std::vector<std::uint8_t> hex(std::string_view text)
{
    std::vector<std::uint8_t> out;
    // Holds the first digit of a pair, or -1 when none is pending. For "0a" it becomes 0, then the
    // second digit yields 0 << 4 | 10 = 10.
    int high = -1;
    for (char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        // Every character that is not a hex digit is skipped without clearing high, so "0 a" also
        // gives one byte. An unpaired last digit is dropped.
        if (digit < 0)
            continue;
        if (high < 0) {
            high = digit;
        } else {
            out.push_back(std::uint8_t(high << 4 | digit));
            high = -1;
        }
    }
    return out;
}

inline std::vector<std::uint8_t> bytesOf(std::string_view text)
{
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

inline QString toHex(const std::vector<std::uint8_t> &bytes)
{
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()))
            .toHex(' '));
}

inline std::vector<std::uint8_t> cat(std::initializer_list<std::vector<std::uint8_t>> parts)
{
    std::vector<std::uint8_t> out;
    for (const auto &part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Failure text of a Result for QVERIFY2, empty when it holds a value.
template<typename R>
const char *why(const R &result)
{
    return result.ok() ? "" : rtmp::amf::errorText(result.error().code);
}

// Compact text of a value for failure messages.
inline std::string describe(const rtmp::amf::Value &v, int depth = 0)
{
    using rtmp::amf::Value;
    // The top value has depth 0, so nesting is cut off at the tenth level, which keeps failure
    // messages bounded.
    if (depth > 8)
        return "...";
    switch (v.type()) {
    case Value::Type::String:
        return "\"" + v.asString() + "\"";
    // Integers and numbers get different prefixes, so a mismatch of type alone still shows in the
    // message.
    case Value::Type::Integer:
        return "int " + std::to_string(v.asInteger());
    case Value::Type::Number:
        return "num " + v.toText();
    case Value::Type::Array: {
        std::string s = "[";
        for (const auto &item : v.asArray().dense)
            s += describe(item, depth + 1) + ",";
        for (const auto &member : v.asArray().assoc)
            s += member.first + ":" + describe(member.second, depth + 1) + ",";
        return s + "]";
    }
    case Value::Type::Object: {
        const auto &o = v.asObject();
        std::string s = o.className + "{";
        for (const auto &member : o.members)
            s += member.first + ":" + describe(member.second, depth + 1) + ",";
        return s + "}";
    }
    default:
        return std::string(Value::typeName(v.type())) + " " + v.toText();
    }
}

} // namespace amftest

// QTest::addColumn and QFETCH carry values through the meta-type system, which needs these
// declarations at global scope.
Q_DECLARE_METATYPE(rtmp::amf::Value)
Q_DECLARE_METATYPE(rtmp::amf::ErrorCode)
Q_DECLARE_METATYPE(std::vector<std::uint8_t>)

namespace QTest {
template<>
inline char *toString(const rtmp::amf::Value &v)
{
    // QtTest releases the returned text with delete[], so it must be a qstrdup copy and not a
    // pointer into the temporary string.
    return qstrdup(amftest::describe(v).c_str());
}
template<>
inline char *toString(const rtmp::amf::ErrorCode &code)
{
    return qstrdup(rtmp::amf::errorText(code));
}
template<>
inline char *toString(const std::vector<std::uint8_t> &bytes)
{
    return qstrdup(amftest::toHex(bytes).toLatin1().constData());
}
} // namespace QTest
