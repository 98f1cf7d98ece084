/*
 * Builds the message in one byte vector, out, whose size is storage and whose first used bytes are
 * the body written so far. start() lays down the header and opens the writer for events; the event
 * calls check their input, reserve space through room() or slot(), fill it in and move used
 * forward. Scalars and texts are encoded in place, while compound values and send-message
 * arguments are first built in valueWriter and copied over by appendEvent() once complete. Checks
 * come before used moves, which is why a refused event leaves the body unchanged. take() or
 * takeBytes() ends the message and closes the writer until the next start().
 */
#include "rtmp/SharedObjectWriter.h"

#include "rtmp/amf/Error.h"
#include "rtmp/amf/Markers.h"
#include "rtmp/amf/U29.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

namespace rtmp {

namespace {

namespace m0 = amf::markers::amf0;
namespace m3 = amf::markers::amf3;
using amf::Value;

// storeU16() keeps just the low 16 bits, so a length of 65536 would be stored as 0. Names, keys,
// status codes and levels are compared with this before they are stored.
constexpr std::size_t U16Max = 0xFFFF;
constexpr std::size_t U32Max = 0xFFFFFFFFu;

inline void storeU16(std::uint8_t *p, std::size_t v)
{
    p[0] = std::uint8_t(v >> 8);
    p[1] = std::uint8_t(v);
}

inline void storeU32(std::uint8_t *p, std::size_t v)
{
    p[0] = std::uint8_t(v >> 24);
    p[1] = std::uint8_t(v >> 16);
    p[2] = std::uint8_t(v >> 8);
    p[3] = std::uint8_t(v);
}

inline void storeDouble(std::uint8_t *p, double d)
{
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(d);
    storeU32(p, std::uint32_t(bits >> 32));
    storeU32(p + 4, std::uint32_t(bits));
}

using amf::u29Size;

// The U29 at at, and the byte after it.
inline std::uint8_t *storeU29(std::uint8_t *at, std::uint32_t v)
{
    return at + amf::storeU29(at, v);
}

inline bool isChange(SharedObjectEventType type)
{
    return type == SharedObjectEventType::Change || type == SharedObjectEventType::RequestChange;
}

} // namespace

SharedObjectWriter::SharedObjectWriter(const Limits &limits) : limits(limits), valueWriter(limits)
{}

// Refuses an event while no message is open: before the first start(), after a start() that
// failed, and after the body was taken.
inline bool SharedObjectWriter::ready(SharedObjectEventType type)
{
    return started || fail(sharedObjectEventName(type), "no message started");
}

bool SharedObjectWriter::fail(const char *what, const std::string &why)
{
    error = std::string(what) + ": " + why;
    return false;
}

// Makes space without claiming it: used stays put until the caller advances it. Growth at least
// doubles the storage, so with 250 of 256 bytes used a request for 20 resizes to 512. The resize
// may move the storage, so a pointer from an earlier call must not be used after this one.
inline std::uint8_t *SharedObjectWriter::room(std::size_t count)
{
    if (out.size() - used < count)
        out.resize(std::max({out.size() * 2, used + count, std::size_t(256)}));
    return out.data() + used;
}

// Unlike room(), this advances used past the whole event at once, so the caller must fill exactly
// valueBytes and have made its checks beforehand. A three-byte key with a nine-byte value gives a
// data length of 2 + 3 + 9 = 14, an event of 19 bytes, and a value that begins at p + 10.
inline std::uint8_t *SharedObjectWriter::slot(SharedObjectEventType type, std::string_view key,
                                              std::size_t valueBytes)
{
    const std::size_t data = 2 + key.size() + valueBytes;
    std::uint8_t *p = room(5 + data);
    p[0] = std::uint8_t(type);
    storeU32(p + 1, data);
    storeU16(p + 5, key.size());
    std::memcpy(p + 7, key.data(), key.size());
    used += 5 + data;
    return p + 7 + key.size();
}

bool SharedObjectWriter::start(AmfEncoding encoding, std::string_view name, std::uint32_t version,
                               bool persistent)
{
    // The old body is dropped before the name is checked, so a refused name leaves an empty body
    // and a writer that accepts no events.
    used = 0;
    error.clear();
    started = false;
    shortTextReady = false;
    amf3 = encoding == AmfEncoding::Amf3;
    if (name.size() > U16Max)
        return fail("shared object name", "longer than 65535 bytes");
    started = true;
    // With a string table limit of 0 the inline path stays off for empty texts too; they go out of
    // line, where length 0 is still accepted.
    shortTextReady = amf3 && limits.maxStringReferences > 0;
    // The header is an extra zero byte in AMF3, the name behind its two-byte length, then 12 bytes
    // for version, persistence flag and a zero word. A four-byte name takes 19 bytes in AMF3 and
    // 18 in AMF0. Room is asked for the longer form, so used is taken from where p ends.
    std::uint8_t *p = room(1 + 2 + name.size() + 12);
    if (amf3)
        *p++ = 0;
    storeU16(p, name.size());
    std::memcpy(p + 2, name.data(), name.size());
    p += 2 + name.size();
    storeU32(p, version);
    storeU32(p + 4, persistent ? 2 : 0);
    storeU32(p + 8, 0);
    used = std::size_t(p + 12 - out.data());
    return true;
}

// An event without data is its type byte and a four-byte length of zero.
bool SharedObjectWriter::writeEmpty(SharedObjectEventType type)
{
    if (!ready(type))
        return false;
    std::uint8_t *p = room(5);
    p[0] = std::uint8_t(type);
    storeU32(p + 1, 0);
    used += 5;
    return true;
}

bool SharedObjectWriter::writeKey(SharedObjectEventType type, std::string_view key)
{
    if (!ready(type))
        return false;
    if (key.size() > U16Max)
        return fail(sharedObjectEventName(type), "key longer than 65535 bytes");
    slot(type, key, 0);
    return true;
}

// Runs before slot() in the direct value writers, since slot() would already have claimed the
// bytes. The type test is needed because callers choose the type, and another event type would not
// be read as a key with a value.
inline bool SharedObjectWriter::checkChange(SharedObjectEventType type, std::string_view key)
{
    if (!ready(type))
        return false;
    if (!isChange(type))
        return fail(sharedObjectEventName(type), "not an event that carries a value");
    if (key.size() > U16Max)
        return fail(sharedObjectEventName(type), "key longer than 65535 bytes");
    return true;
}

bool SharedObjectWriter::writeChangeTextOutOfLine(std::string_view key, std::string_view text,
                                                  SharedObjectEventType type)
{
    if (!checkChange(type, key))
        return false;
    const std::size_t length = text.size();
    if (amf3) {
        // The second test bounds the event's data length: two bytes of key length, the key, two
        // markers, a U29 of at most four bytes, and the text.
        if (length > m3::LengthMax || 2 + key.size() + 2 + length + 4 > U32Max)
            return fail(sharedObjectEventName(type), "text too long for AMF3");
        // The value opens its own reference tables, which may hold no string at all.
        if (length > 0 && limits.maxStringReferences == 0)
            return fail(sharedObjectEventName(type), "no room in the string reference table");
        // The low bit marks text that follows inline, as opposed to a table reference. A length of
        // 100 gives 201, which needs two U29 bytes, so the value takes 2 + 2 + 100 = 104 bytes.
        const std::uint32_t header = std::uint32_t(length << 1) | 1;
        std::uint8_t *p = slot(type, key, 2 + u29Size(header) + length);
        p[0] = m0::SwitchToAmf3;
        p[1] = m3::String;
        p = storeU29(p + 2, header);
        std::memcpy(p, text.data(), length);
        return true;
    }
    if (length > U32Max)
        return fail(sharedObjectEventName(type), "text too long for AMF0");
    // AMF0 has two string forms: 65535 bytes still fit the two-byte length, while 65536 need the
    // long form with its four-byte length.
    if (length <= U16Max) {
        std::uint8_t *p = slot(type, key, 3 + length);
        p[0] = m0::String;
        storeU16(p + 1, length);
        std::memcpy(p + 3, text.data(), length);
    } else {
        std::uint8_t *p = slot(type, key, 5 + length);
        p[0] = m0::LongString;
        storeU32(p + 1, length);
        std::memcpy(p + 5, text.data(), length);
    }
    return true;
}

bool SharedObjectWriter::writeChangeNumber(std::string_view key, double number,
                                           SharedObjectEventType type)
{
    if (!checkChange(type, key))
        return false;
    if (amf3) {
        std::uint8_t *p = slot(type, key, 10);
        p[0] = m0::SwitchToAmf3;
        p[1] = m3::Double;
        storeDouble(p + 2, number);
    } else {
        std::uint8_t *p = slot(type, key, 9);
        p[0] = m0::Number;
        storeDouble(p + 1, number);
    }
    return true;
}

bool SharedObjectWriter::writeChangeInteger(std::string_view key, std::int32_t integer,
                                            SharedObjectEventType type)
{
    // Outside 29 bits, and always in AMF0, an integer travels as a number.
    if (!amf3 || integer < m3::IntegerMin || integer > m3::IntegerMax)
        return writeChangeNumber(key, double(integer), type);
    if (!checkChange(type, key))
        return false;
    // Keeps the low 29 bits of the two's complement form, from which a reader restores the sign.
    // -1 becomes 0x1FFFFFFF and takes four U29 bytes, while 5 takes one.
    const std::uint32_t raw = std::uint32_t(integer) & m3::U29Max;
    std::uint8_t *p = slot(type, key, 2 + u29Size(raw));
    p[0] = m0::SwitchToAmf3;
    p[1] = m3::Integer;
    storeU29(p + 2, raw);
    return true;
}

bool SharedObjectWriter::writeChangeBoolean(std::string_view key, bool boolean,
                                            SharedObjectEventType type)
{
    if (!checkChange(type, key))
        return false;
    // In AMF3 the marker itself is the truth value, whereas AMF0 has one marker and a byte behind
    // it. Both come to two bytes.
    if (amf3) {
        std::uint8_t *p = slot(type, key, 2);
        p[0] = m0::SwitchToAmf3;
        p[1] = boolean ? m3::True : m3::False;
    } else {
        std::uint8_t *p = slot(type, key, 2);
        p[0] = m0::Boolean;
        p[1] = boolean ? 1 : 0;
    }
    return true;
}

bool SharedObjectWriter::writeChangeNull(std::string_view key, SharedObjectEventType type)
{
    if (!checkChange(type, key))
        return false;
    if (amf3) {
        std::uint8_t *p = slot(type, key, 2);
        p[0] = m0::SwitchToAmf3;
        p[1] = m3::Null;
    } else {
        *slot(type, key, 1) = m0::Null;
    }
    return true;
}

bool SharedObjectWriter::writeChangeUndefined(std::string_view key, SharedObjectEventType type)
{
    if (!checkChange(type, key))
        return false;
    if (amf3) {
        std::uint8_t *p = slot(type, key, 2);
        p[0] = m0::SwitchToAmf3;
        p[1] = m3::Undefined;
    } else {
        *slot(type, key, 1) = m0::Undefined;
    }
    return true;
}

// Values with a direct form are handed to their own writer, which does the checking. The remaining
// kinds are encoded behind the key in valueWriter, because their size is not known until they are
// written.
bool SharedObjectWriter::writeChange(std::string_view key, const Value &value,
                                     SharedObjectEventType type)
{
    switch (value.type()) {
    case Value::Type::Undefined:
        return writeChangeUndefined(key, type);
    case Value::Type::Null:
        return writeChangeNull(key, type);
    case Value::Type::Boolean:
        return writeChangeBoolean(key, value.asBool(), type);
    case Value::Type::Integer:
        return writeChangeInteger(key, value.asInteger(), type);
    case Value::Type::Number:
        return writeChangeNumber(key, value.asNumber(), type);
    case Value::Type::String:
        return writeChangeText(key, value.asString(), type);
    default:
        break;
    }
    if (!checkChange(type, key))
        return false;
    // valueWriter is shared by successive events, so without this the bytes of the previous one
    // would be sent again in front of this key.
    valueWriter.clear();
    auto written = valueWriter.writeUtf8(key);
    if (written)
        written = amf3 ? valueWriter.writeSwitchedAmf3(value) : valueWriter.writeAmf0(value);
    return appendEvent(type, written);
}

bool SharedObjectWriter::writeStatus(std::string_view code, std::string_view level)
{
    if (!ready(SharedObjectEventType::Status))
        return false;
    if (code.size() > U16Max || level.size() > U16Max)
        return fail("status", "code or level longer than 65535 bytes");
    // The code takes the place of the key and the level follows with its own two-byte length:
    // three and five bytes of text give a data length of 2 + 3 + 2 + 5 = 12.
    std::uint8_t *p = slot(SharedObjectEventType::Status, code, 2 + level.size());
    storeU16(p, level.size());
    std::memcpy(p + 2, level.data(), level.size());
    return true;
}

bool SharedObjectWriter::writeSendMessage(std::string_view handler,
                                          std::span<const Value> arguments)
{
    if (!ready(SharedObjectEventType::SendMessage))
        return false;
    valueWriter.clear();
    // The handler name is a full AMF0 value with its marker, even in an AMF3 message, unlike the
    // bare key of the other events. Just the arguments switch to AMF3.
    auto written = valueWriter.writeAmf0(Value(handler));
    // Stops at the first argument that cannot be written, so that written still holds its error
    // for appendEvent().
    for (std::size_t i = 0; written && i < arguments.size(); ++i)
        written = amf3 ? valueWriter.writeSwitchedAmf3(arguments[i])
                       : valueWriter.writeAmf0(arguments[i]);
    return appendEvent(SharedObjectEventType::SendMessage, written);
}

// Turns what valueWriter holds into an event, or the writer's error into error text. The body is
// not touched until the whole value is known to be good.
bool SharedObjectWriter::appendEvent(SharedObjectEventType type, const amf::Result<void> &written)
{
    if (!written)
        return fail(sharedObjectEventName(type),
                    std::string(amf::errorText(written.error().code)) + " at byte " +
                        std::to_string(written.error().offset) + " of the event");
    const auto &data = valueWriter.bytes();
    std::uint8_t *p = room(5 + data.size());
    p[0] = std::uint8_t(type);
    storeU32(p + 1, data.size());
    if (!data.empty())
        std::memcpy(p + 5, data.data(), data.size());
    used += 5 + data.size();
    return true;
}

bool SharedObjectWriter::writeEvent(const SharedObjectEvent &event)
{
    // A type outside the listed ones matches no case and falls through to the failure below, with
    // nothing written.
    switch (event.type) {
    case SharedObjectEventType::Use:
    case SharedObjectEventType::Release:
    case SharedObjectEventType::Clear:
    case SharedObjectEventType::UseSuccess:
        return writeEmpty(event.type);
    case SharedObjectEventType::RequestChange:
    case SharedObjectEventType::Change:
        return writeChange(event.key, event.value, event.type);
    case SharedObjectEventType::Success:
    case SharedObjectEventType::Remove:
    case SharedObjectEventType::RequestRemove:
        return writeKey(event.type, event.key);
    case SharedObjectEventType::SendMessage:
        return writeSendMessage(event.key, event.arguments);
    case SharedObjectEventType::Status:
        return writeStatus(event.key, event.level);
    }
    return fail("shared object event",
                "unknown shared object event type " + std::to_string(int(event.type)));
}

bool SharedObjectWriter::writeEvent(const SharedObjectReader::Event &event)
{
    const SharedObjectEventType type = event.type();
    switch (type) {
    case SharedObjectEventType::Use:
    case SharedObjectEventType::Release:
    case SharedObjectEventType::Clear:
    case SharedObjectEventType::UseSuccess:
        return writeEmpty(type);
    case SharedObjectEventType::RequestChange:
    case SharedObjectEventType::Change:
        // A value held as a tree needs the general route. The others are read from the event by
        // kind, without building a Value first.
        if (event.holdsTree())
            return writeChange(event.key(), event.value(), type);
        switch (event.valueType()) {
        case Value::Type::Null:
            return writeChangeNull(event.key(), type);
        case Value::Type::Boolean:
            return writeChangeBoolean(event.key(), event.boolean(), type);
        case Value::Type::Integer:
            return writeChangeInteger(event.key(), event.integer(), type);
        case Value::Type::Number:
            return writeChangeNumber(event.key(), event.number(), type);
        case Value::Type::String:
            return writeChangeText(event.key(), event.textValue(), type);
        default:
            return writeChangeUndefined(event.key(), type);
        }
    case SharedObjectEventType::Success:
    case SharedObjectEventType::Remove:
    case SharedObjectEventType::RequestRemove:
        return writeKey(type, event.key());
    case SharedObjectEventType::SendMessage:
        return writeSendMessage(event.key(), event.arguments());
    case SharedObjectEventType::Status:
        return writeStatus(event.key(), event.level());
    }
    return fail("shared object event",
                "unknown shared object event type " + std::to_string(int(type)));
}

// takeBytes() leaves amf3 as it was, so encoding() still answers for the message just taken.
RawMessage SharedObjectWriter::take()
{
    RawMessage message;
    message.type =
        std::uint8_t(amf3 ? MessageType::SharedObjectAmf3 : MessageType::SharedObjectAmf0);
    message.payload = takeBytes();
    return message;
}

std::vector<std::uint8_t> SharedObjectWriter::takeBytes()
{
    // Cuts off the spare storage behind the body, which room() usually leaves there and which must
    // not be sent.
    out.resize(used);
    std::vector<std::uint8_t> body = std::move(out);
    out = {};
    // Must go back to zero along with out: room() subtracts used from the storage size, and a
    // stale count would wrap around to a huge amount of free space.
    used = 0;
    started = false;
    shortTextReady = false;
    return body;
}

} // namespace rtmp
