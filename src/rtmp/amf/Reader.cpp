/*
 * Decodes AMF0 and AMF3 bytes into Value trees by recursive descent over one cursor. The public
 * reads start amf0() or amf3() at depth 0; these dispatch on a marker byte and call themselves for
 * children at depth + 1. Internal steps return false once fail() has stored an error, and that
 * first error sticks: later reads return it again. A value leaves its nesting height in
 * lastHeight, which the parent must pick up before it reads the next child. Reference tables,
 * value count and text total belong to the reader, so consecutive reads share them.
 */
#include "rtmp/amf/Reader.h"

#include "rtmp/amf/Markers.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <variant>

namespace rtmp::amf {

namespace m0 = markers::amf0;
namespace m3 = markers::amf3;

// The bytes are not copied. The cursor, the AMF3 string table and the names in the traits table
// all point into them, so they must outlive the reader.
Reader::Reader(std::span<const std::uint8_t> bytes, const Limits &limits)
    : begin(bytes.data()), pos(bytes.data()), end(bytes.data() + bytes.size()), limits(limits)
{}

// Keeps only the first error, with the offset where the cursor stood at that moment. Returning
// false lets callers write "return fail(...)" or "condition || fail(...)".
inline bool Reader::fail(ErrorCode code)
{
    if (!hasFailed) {
        hasFailed = true;
        failure = Error{code, offset()};
    }
    return false;
}

// Compares with the bytes left instead of forming pos + count, which could point past the end for
// a large claimed length.
inline bool Reader::need(std::size_t count)
{
    return remaining() >= count || fail(ErrorCode::Truncated);
}

// Counts first and compares after: with a limit of 3, the third value passes and the fourth fails.
// A reference counts as a value too, since it arrives behind a marker of its own.
inline bool Reader::countValue()
{
    return ++valueCount <= limits.maxValuesPerMessage || fail(ErrorCode::TooManyValues);
}

// Charged per use, not per distinct string, because a decoded value gets its own copy. A 1000-byte
// string repeated by a two-byte reference costs another 1000 here.
inline bool Reader::chargeText(std::size_t bytes)
{
    textBytes += bytes;
    return textBytes <= limits.maxStringBytesPerMessage || fail(ErrorCode::TooManyStringBytes);
}

// Called for values that hold other values. With a limit of 2, compounds at depths 0 and 1 pass
// and one at depth 2 fails; plain values are not checked.
inline bool Reader::enterCompound(std::size_t depth)
{
    return depth < limits.maxNestingDepth || fail(ErrorCode::NestingTooDeep);
}

// Must run before a container is sized from a count on the wire. It divides the bytes left instead
// of multiplying the count, so nothing can overflow: with 19 bytes left and 4 per item, 19 / 4 =
// 4, and a count of 5 is refused. A zero for minBytesEach or valuesEach skips that check.
inline bool Reader::checkCount(std::size_t count, std::size_t minBytesEach, std::size_t valuesEach)
{
    if (count > limits.maxCollectionLength)
        return fail(ErrorCode::CollectionTooLong);
    if (minBytesEach && count > remaining() / minBytesEach)
        return fail(ErrorCode::CollectionTooLong);
    // Checked before any slot is allocated, so a claimed count cannot reserve more than the
    // value budget allows.
    if (valuesEach &&
        count > (limits.maxValuesPerMessage - std::min(valueCount, limits.maxValuesPerMessage)) /
                    valuesEach)
        return fail(ErrorCode::TooManyValues);
    return true;
}

inline bool Reader::u8(std::uint8_t &out)
{
    if (!need(1))
        return false;
    out = *pos++;
    return true;
}

// Big-endian: bytes 01 02 give 258. The cursor moves only when both bytes are there.
inline bool Reader::u16(std::uint16_t &out)
{
    if (!need(2))
        return false;
    out = static_cast<std::uint16_t>((pos[0] << 8) | pos[1]);
    pos += 2;
    return true;
}

inline bool Reader::u32(std::uint32_t &out)
{
    if (!need(4))
        return false;
    // Widened before shifting, because a byte promotes to int and a shift by 24 could reach its
    // sign bit.
    out = (std::uint32_t(pos[0]) << 24) | (std::uint32_t(pos[1]) << 16) |
          (std::uint32_t(pos[2]) << 8) | std::uint32_t(pos[3]);
    pos += 4;
    return true;
}

inline bool Reader::f64(double &out)
{
    if (!need(8))
        return false;
    // Spelt out, so that the compiler makes one load and a byte swap of it.
    std::uint64_t bits = (std::uint64_t(pos[0]) << 56) | (std::uint64_t(pos[1]) << 48) |
                         (std::uint64_t(pos[2]) << 40) | (std::uint64_t(pos[3]) << 32) |
                         (std::uint64_t(pos[4]) << 24) | (std::uint64_t(pos[5]) << 16) |
                         (std::uint64_t(pos[6]) << 8) | std::uint64_t(pos[7]);
    pos += 8;
    out = std::bit_cast<double>(bits);
    return true;
}

// Reads the variable-length integer of AMF3, one to four bytes. The first three give seven bits
// each, and their high bit says that another byte follows; 81 00 gives (1 << 7) | 0 = 128.
inline bool Reader::u29(std::uint32_t &out)
{
    // One byte: markers' headers of references, short strings and small integers.
    if (pos < end && !(*pos & 0x80)) {
        out = *pos++;
        return true;
    }
    std::uint32_t value = 0;
    // Starts again at the first byte, as the short path above moves the cursor only when it
    // succeeds. Checking one byte at a time puts a truncation error at the exact end of the input.
    for (int i = 0; i < 3; ++i) {
        if (!need(1))
            return false;
        std::uint8_t b = *pos++;
        value = (value << 7) | (b & 0x7F);
        if (!(b & 0x80)) {
            out = value;
            return true;
        }
    }
    if (!need(1))
        return false;
    // The fourth byte has no continuation flag and gives all eight bits, for 7 + 7 + 7 + 8 = 29.
    // FF FF FF FF yields 0x1FFFFFFF.
    out = (value << 8) | *pos++;
    return true;
}

// Takes the slot before the children are read, so that indices follow the order in which values
// begin: a parent comes before its children. completeObject() fills the slot later; until then a
// reference to it is refused, which keeps cycles out.
inline bool Reader::registerObject(std::vector<TableEntry> &table, std::size_t maxEntries,
                                   std::size_t &index)
{
    if (table.size() >= maxEntries)
        return fail(ErrorCode::ReferenceTableFull);
    index = table.size();
    table.emplace_back();
    return true;
}

// Must come after the value is fully built, since the table keeps a copy of it. Takes an index
// because reading children may have moved the table's storage.
inline void Reader::completeObject(std::vector<TableEntry> &table, std::size_t index,
                                   const Value &value, std::size_t height)
{
    TableEntry &entry = table[index];
    entry.value = value;
    entry.height = height;
    entry.complete = true;
    // Set last, as the children have left their own heights here. The parent reads it to work out
    // its height: 0 for a leaf, otherwise 1 more than the deepest child.
    lastHeight = height;
}

// An earlier failure is returned before any byte is read. A failed read does not move the cursor
// back to where the value began.
Result<Value> Reader::readAmf0()
{
    if (hasFailed)
        return failure;
    Value value;
    if (!amf0(value, 0))
        return failure;
    return value;
}

// The AMF3 tables carry over from one call to the next, so a value may refer to strings, objects
// and traits of earlier ones until resetAmf3References() is called.
Result<Value> Reader::readAmf3()
{
    if (hasFailed)
        return failure;
    Value value;
    if (!amf3(value, 0))
        return failure;
    return value;
}

// Empty input gives an empty list. A failure discards the values already read and returns only the
// error.
Result<std::vector<Value>> Reader::readAmf0Sequence()
{
    std::vector<Value> values;
    while (!hasFailed && !atEnd()) {
        // Decoded in place at the back of the list. The loop ends because a successful read
        // consumes at least the marker byte.
        values.emplace_back();
        if (!amf0(values.back(), 0))
            break;
    }
    if (hasFailed)
        return failure;
    return values;
}

// As readAmf0Sequence(), but the values start in AMF3; the reference tables are not reset between
// them.
Result<std::vector<Value>> Reader::readAmf3Sequence()
{
    std::vector<Value> values;
    while (!hasFailed && !atEnd()) {
        values.emplace_back();
        if (!amf3(values.back(), 0))
            break;
    }
    if (hasFailed)
        return failure;
    return values;
}

// Common shell of the public primitive reads: repeats an earlier error, otherwise runs the given
// step on a fresh value. The step must have called fail() whenever it returns false, since failure
// is returned as it stands.
template<typename T, typename Read>
Result<T> Reader::primitive(Read read)
{
    if (hasFailed)
        return failure;
    T value{};
    if (!read(value))
        return failure;
    return value;
}

Result<std::uint8_t> Reader::readU8()
{
    return primitive<std::uint8_t>([this](std::uint8_t &v) { return u8(v); });
}

Result<std::uint16_t> Reader::readU16()
{
    return primitive<std::uint16_t>([this](std::uint16_t &v) { return u16(v); });
}

Result<std::uint32_t> Reader::readU32()
{
    return primitive<std::uint32_t>([this](std::uint32_t &v) { return u32(v); });
}

Result<double> Reader::readDouble()
{
    return primitive<double>([this](double &v) { return f64(v); });
}

// A 16-bit length, then the text, which counts towards the same string limits as text inside
// values.
Result<std::string> Reader::readUtf8()
{
    return primitive<std::string>([this](std::string &v) {
        std::uint16_t length = 0;
        return u16(length) && amf0Text(v, length);
    });
}

Result<std::string> Reader::readLongUtf8()
{
    return primitive<std::string>([this](std::string &v) {
        std::uint32_t length = 0;
        return u32(length) && amf0Text(v, length);
    });
}

// Returns a view into the input, not a copy, so it is valid only as long as the input. Neither the
// string length limit nor the text total applies.
Result<std::span<const std::uint8_t>> Reader::readBytes(std::size_t count)
{
    return primitive<std::span<const std::uint8_t>>([this, count](auto &v) {
        if (!need(count))
            return false;
        v = std::span<const std::uint8_t>(pos, count);
        pos += count;
        return true;
    });
}

// The next AMF3 value starts with indices from 0 again. The AMF0 table, the value count and the
// text total stay, so the per-message limits go on counting.
void Reader::resetAmf3References()
{
    amf3Strings.clear();
    amf3Objects.clear();
    amf3Traits.clear();
}

// A decoded value followed by more bytes is an error, placed at the first unread byte. Empty input
// fails as Truncated at offset 0, because there is no marker.
Result<Value> Reader::decodeAmf0(std::span<const std::uint8_t> bytes, const Limits &limits)
{
    Reader reader(bytes, limits);
    Result<Value> value = reader.readAmf0();
    if (value && !reader.atEnd())
        return Error{ErrorCode::TrailingBytes, reader.offset()};
    return value;
}

Result<Value> Reader::decodeAmf3(std::span<const std::uint8_t> bytes, const Limits &limits)
{
    Reader reader(bytes, limits);
    Result<Value> value = reader.readAmf3();
    if (value && !reader.atEnd())
        return Error{ErrorCode::TrailingBytes, reader.offset()};
    return value;
}

// AMF0

bool Reader::amf0Text(std::string &out, std::size_t length)
{
    // The limit comes before the check for available bytes, so an oversized claim is reported as
    // StringTooLong even when the input is also too short.
    if (length > limits.maxStringLength)
        return fail(ErrorCode::StringTooLong);
    if (!need(length) || !chargeText(length))
        return false;
    out.assign(reinterpret_cast<const char *>(pos), length);
    pos += length;
    return true;
}

// Reads key and value pairs up to an empty key followed by the end marker, 00 00 09 on the wire.
// The declared count serves only to accept a missing end marker; with the marker present, more or
// fewer members are fine. height is raised to that of the deepest member.
bool Reader::amf0Members(std::vector<Value::Member> &members, std::size_t depth, bool ecma,
                         std::uint32_t declared, std::size_t &height)
{
    for (;;) {
        // Some encoders leave out the end marker of an ECMA array that closes the message.
        if (ecma && atEnd() && members.size() >= declared)
            return true;
        std::uint16_t length = 0;
        if (!u16(length))
            return false;
        if (length == 0) {
            if (!need(1))
                return false;
            // An empty key alone does not end the list. If another byte follows, it is the marker
            // of a member with an empty name, so it is left unread for amf0() below.
            if (*pos == m0::ObjectEnd) {
                ++pos;
                return true;
            }
        }
        if (members.size() >= limits.maxCollectionLength)
            return fail(ErrorCode::CollectionTooLong);
        std::string key;
        if (!amf0Text(key, length))
            return false;
        Value value;
        if (!amf0(value, depth + 1))
            return false;
        height = std::max(height, lastHeight);
        members.emplace_back(std::move(key), std::move(value));
    }
}

// The index must name a finished entry; one still being read would make the value contain itself.
bool Reader::amf0Reference(Value &out, std::size_t depth)
{
    std::uint16_t index = 0;
    if (!u16(index))
        return false;
    if (index >= amf0Objects.size() || !amf0Objects[index].complete)
        return fail(ErrorCode::BadReference);
    const TableEntry &entry = amf0Objects[index];
    // Treats the target as if it stood here in full, otherwise references could build trees deeper
    // than the limit. At depth 3 a target of height 2 needs a limit of at least 5.
    if (depth + entry.height > limits.maxNestingDepth)
        return fail(ErrorCode::NestingTooDeep);
    out = entry.value;
    lastHeight = entry.height;
    return true;
}

bool Reader::amf0(Value &out, std::size_t depth)
{
    std::uint8_t marker = 0;
    if (!u8(marker))
        return false;
    // Goes before countValue(), because amf3() counts the value itself and it would be charged
    // twice. The AMF3 tables are shared by all such switches within one reader.
    if (marker == m0::SwitchToAmf3)
        return amf3(out, depth);
    if (!countValue())
        return false;
    // Right for plain values, which return without touching it; compounds and references replace
    // it.
    lastHeight = 0;
    switch (marker) {
    case m0::Number: {
        double d = 0;
        if (!f64(d))
            return false;
        out = Value(d);
        return true;
    }
    case m0::Boolean: {
        std::uint8_t b = 0;
        if (!u8(b))
            return false;
        out = Value(b != 0);
        return true;
    }
    case m0::String:
    case m0::LongString:
    case m0::XmlDocument: {
        std::uint32_t length = 0;
        // Only the plain string has a 16-bit length; long strings and XML documents use 32 bits.
        if (marker == m0::String) {
            std::uint16_t shortLength = 0;
            if (!u16(shortLength))
                return false;
            length = shortLength;
        } else if (!u32(length)) {
            return false;
        }
        std::string text;
        if (!amf0Text(text, length))
            return false;
        out = marker == m0::XmlDocument ? Value::xmlDocument(std::move(text))
                                        : Value(std::move(text));
        return true;
    }
    case m0::Object:
    case m0::TypedObject: {
        Value::Object object;
        if (marker == m0::TypedObject) {
            std::uint16_t length = 0;
            if (!u16(length) || !amf0Text(object.className, length))
                return false;
        }
        std::size_t index = 0;
        if (!enterCompound(depth) ||
            !registerObject(amf0Objects, limits.maxObjectReferences, index))
            return false;
        std::size_t height = 0;
        if (!amf0Members(object.members, depth, false, 0, height))
            return false;
        // A typed object is represented with all its members sealed, so sealedCount covers the
        // full list.
        if (marker == m0::TypedObject) {
            object.dynamic = false;
            object.sealedCount = object.members.size();
        }
        out = Value(std::move(object));
        completeObject(amf0Objects, index, out, height + 1);
        return true;
    }
    // The declared count is not used to allocate anything, so it needs no check against the bytes
    // left.
    case m0::EcmaArray: {
        std::uint32_t declared = 0;
        std::size_t index = 0;
        if (!u32(declared) || !enterCompound(depth) ||
            !registerObject(amf0Objects, limits.maxObjectReferences, index))
            return false;
        Value::Array array;
        std::size_t height = 0;
        if (!amf0Members(array.assoc, depth, true, declared, height))
            return false;
        out = Value(std::move(array));
        completeObject(amf0Objects, index, out, height + 1);
        return true;
    }
    case m0::StrictArray: {
        std::uint32_t count = 0;
        std::size_t index = 0;
        // An item takes at least its marker byte, so a count of 1000 with 10 bytes left fails
        // here, before the resize.
        if (!u32(count) || !enterCompound(depth) || !checkCount(count, 1) ||
            !registerObject(amf0Objects, limits.maxObjectReferences, index))
            return false;
        Value::Array array;
        array.dense.resize(count);
        std::size_t height = 0;
        for (auto &item : array.dense) {
            if (!amf0(item, depth + 1))
                return false;
            height = std::max(height, lastHeight);
        }
        out = Value(std::move(array));
        completeObject(amf0Objects, index, out, height + 1);
        return true;
    }
    case m0::Date: {
        double milliseconds = 0;
        std::uint16_t timezone = 0;
        if (!f64(milliseconds) || !u16(timezone))
            return false;
        // The zone is sent as a signed 16-bit number: FFC4 becomes -60. Unlike in AMF3, the date
        // takes no slot in the reference table.
        out = Value::date(milliseconds, static_cast<std::int16_t>(timezone));
        return true;
    }
    case m0::Null:
        out = Value(nullptr);
        return true;
    case m0::Undefined:
        out = Value();
        return true;
    case m0::Unsupported:
        out = Value::unsupported();
        return true;
    case m0::Reference:
        return amf0Reference(out, depth);
    default:
        // Steps back so that the error offset points at the marker. Reserved markers and an end
        // marker out of place also land here.
        --pos;
        return fail(ErrorCode::UnknownMarker);
    }
}

// AMF3

inline bool Reader::amf3String(std::string_view &out)
{
    std::uint32_t header = 0;
    if (!u29(header))
        return false;
    if (!(header & 1)) {
        std::uint32_t index = header >> 1;
        if (index >= amf3Strings.size())
            return fail(ErrorCode::BadReference);
        out = amf3Strings[index];
        return chargeText(out.size());
    }
    std::uint32_t length = header >> 1;
    if (length > limits.maxStringLength)
        return fail(ErrorCode::StringTooLong);
    if (!need(length) || !chargeText(length))
        return false;
    out = std::string_view(reinterpret_cast<const char *>(pos), length);
    pos += length;
    // The empty string is never sent by reference, so it takes no slot in the table.
    if (length > 0) {
        if (amf3Strings.size() >= limits.maxStringReferences)
            return fail(ErrorCode::ReferenceTableFull);
        amf3Strings.push_back(out);
    }
    return true;
}

// For headers whose low bit is clear. All AMF3 object kinds share one table, and the result takes
// the type of the target.
inline bool Reader::amf3Reference(std::uint32_t header, Value &out, std::size_t depth)
{
    std::uint32_t index = header >> 1;
    if (index >= amf3Objects.size() || !amf3Objects[index].complete)
        return fail(ErrorCode::BadReference);
    const TableEntry &entry = amf3Objects[index];
    if (depth + entry.height > limits.maxNestingDepth)
        return fail(ErrorCode::NestingTooDeep);
    out = entry.value;
    lastHeight = entry.height;
    return true;
}

// Counts the value before reading its marker, so an exhausted budget is reported ahead of a
// truncated input. The kind and the variant alternative are written separately here and must be
// kept matching.
bool Reader::amf3(Value &out, std::size_t depth)
{
    if (!countValue())
        return false;
    std::uint8_t marker = 0;
    if (!u8(marker))
        return false;
    lastHeight = 0;
    switch (marker) {
    case m3::Undefined:
        out.kind = Value::Type::Undefined;
        out.data.emplace<std::monostate>();
        return true;
    case m3::Null:
        out.kind = Value::Type::Null;
        out.data.emplace<std::monostate>();
        return true;
    case m3::False:
    case m3::True:
        out.kind = Value::Type::Boolean;
        out.data.emplace<bool>(marker == m3::True);
        return true;
    case m3::Integer: {
        std::uint32_t raw = 0;
        if (!u29(raw))
            return false;
        // Sign-extend from 29 bits.
        out.kind = Value::Type::Integer;
        // The shift moves bit 28 into the sign bit, and the arithmetic shift back copies it down:
        // 0x1FFFFFFF gives -1, 0x10000000 gives -268435456, and 0x0FFFFFFF stays 268435455.
        out.data.emplace<std::int32_t>(static_cast<std::int32_t>(raw << 3) >> 3);
        return true;
    }
    case m3::Double: {
        double d = 0;
        if (!f64(d))
            return false;
        out.kind = Value::Type::Number;
        out.data.emplace<double>(d);
        return true;
    }
    case m3::String: {
        std::string_view text;
        if (!amf3String(text))
            return false;
        out.kind = Value::Type::String;
        out.data.emplace<std::string>(text);
        return true;
    }
    case m3::XmlDocument:
    case m3::Xml:
    case m3::ByteArray: {
        std::uint32_t header = 0;
        if (!u29(header))
            return false;
        if (!(header & 1))
            return amf3Reference(header, out, depth);
        std::uint32_t length = header >> 1;
        std::size_t index = 0;
        if (length > limits.maxStringLength)
            return fail(ErrorCode::StringTooLong);
        // The bytes must be known to be there before the copies below, which read straight from
        // the cursor.
        if (!need(length) || !registerObject(amf3Objects, limits.maxObjectReferences, index))
            return false;
        if (marker == m3::ByteArray) {
            out = Value::byteArray(Value::Bytes(pos, pos + length));
        } else {
            // Only XML counts as text; a byte array is held by the length limit alone.
            if (!chargeText(length))
                return false;
            std::string text(reinterpret_cast<const char *>(pos), length);
            out = marker == m3::Xml ? Value::xml(std::move(text))
                                    : Value::xmlDocument(std::move(text));
        }
        pos += length;
        completeObject(amf3Objects, index, out, 0);
        return true;
    }
    case m3::Date: {
        std::uint32_t header = 0;
        if (!u29(header))
            return false;
        // An inline date uses only the flag bit of its header; the remaining bits are ignored.
        if (!(header & 1))
            return amf3Reference(header, out, depth);
        double milliseconds = 0;
        std::size_t index = 0;
        if (!f64(milliseconds) || !registerObject(amf3Objects, limits.maxObjectReferences, index))
            return false;
        out = Value::date(milliseconds);
        completeObject(amf3Objects, index, out, 0);
        return true;
    }
    case m3::Array:
        return amf3Array(out, depth);
    case m3::Object:
        return amf3Object(out, depth);
    case m3::IntVector:
        return amf3NumberVector<Value::IntVector, std::int32_t>(out, depth, 4);
    case m3::UIntVector:
        return amf3NumberVector<Value::UIntVector, std::uint32_t>(out, depth, 4);
    case m3::DoubleVector:
        return amf3NumberVector<Value::DoubleVector, double>(out, depth, 8);
    case m3::ObjectVector:
        return amf3ObjectVector(out, depth);
    case m3::Dictionary:
        return amf3Dictionary(out, depth);
    default:
        --pos;
        return fail(ErrorCode::UnknownMarker);
    }
}

// On the wire the dense count comes first, then the keyed entries up to an empty key, then the
// dense items. The array takes its table slot before any of them.
bool Reader::amf3Array(Value &out, std::size_t depth)
{
    std::uint32_t header = 0;
    if (!u29(header))
        return false;
    if (!(header & 1))
        return amf3Reference(header, out, depth);
    std::uint32_t count = header >> 1;
    std::size_t index = 0;
    if (!enterCompound(depth) || !registerObject(amf3Objects, limits.maxObjectReferences, index))
        return false;
    auto payload = std::make_shared<Value::Array>();
    Value::Array &array = *payload;
    std::size_t height = 0;
    for (;;) {
        std::string_view key;
        if (!amf3String(key))
            return false;
        if (key.empty())
            break;
        if (array.assoc.size() >= limits.maxCollectionLength)
            return fail(ErrorCode::CollectionTooLong);
        Value value;
        if (!amf3(value, depth + 1))
            return false;
        height = std::max(height, lastHeight);
        array.assoc.emplace_back(std::string(key), std::move(value));
    }
    // Checked only now, because the keyed entries have used up bytes and values since the count
    // was read.
    if (!checkCount(count, 1))
        return false;
    array.dense.resize(count);
    for (auto &item : array.dense) {
        if (!amf3(item, depth + 1))
            return false;
        height = std::max(height, lastHeight);
    }
    out.kind = Value::Type::Array;
    out.data = std::move(payload);
    completeObject(amf3Objects, index, out, height + 1);
    return true;
}

// The header's low bits are flags: bit 0 inline object, bit 1 inline traits, bit 2 externalizable,
// bit 3 dynamic, with the sealed count above. 2B is thus an inline dynamic object with new traits
// and 2B >> 4 = 2 sealed names.
bool Reader::amf3Object(Value &out, std::size_t depth)
{
    std::uint32_t header = 0;
    if (!u29(header))
        return false;
    if (!(header & 1))
        return amf3Reference(header, out, depth);

    std::size_t traitsIndex = 0;
    // Traits by reference have their index above two flag bits: header 05 refers to entry 1.
    if (!(header & 2)) {
        traitsIndex = header >> 2;
        if (traitsIndex >= amf3Traits.size())
            return fail(ErrorCode::BadReference);
    } else {
        Traits traits;
        if (header & 4) {
            traits.externalizable = true;
            if (!amf3String(traits.className))
                return false;
        } else {
            traits.dynamic = (header & 8) != 0;
            std::uint32_t sealed = header >> 4;
            // A name takes at least one byte, so the count is checked before the list of names is
            // sized.
            if (!checkCount(sealed, 1) || !amf3String(traits.className))
                return false;
            traits.sealedNames.resize(sealed);
            for (auto &name : traits.sealedNames) {
                if (!amf3String(name))
                    return false;
            }
        }
        if (amf3Traits.size() >= limits.maxTraitReferences)
            return fail(ErrorCode::ReferenceTableFull);
        traitsIndex = amf3Traits.size();
        // Stored before the members are read, so that a nested object can already refer to these
        // traits and the indices match the order on the wire.
        amf3Traits.push_back(std::move(traits));
    }

    std::size_t index = 0;
    if (!enterCompound(depth) || !registerObject(amf3Objects, limits.maxObjectReferences, index))
        return false;

    // Built inside its shared payload, so that it is never moved or copied after it is read.
    auto payload = std::make_shared<Value::Object>();
    Value::Object &object = *payload;
    std::size_t height = 0;
    {
        // Reading members may grow the traits table, so the entry is not held across it.
        const Traits &traits = amf3Traits[traitsIndex];
        object.className.assign(traits.className);
        object.dynamic = traits.dynamic;
        object.externalizable = traits.externalizable;
        std::size_t sealed = traits.sealedNames.size();
        // Repeated for each object, as referenced traits cost only a short header but still create
        // all their members. The class name and the member names are charged again for the same
        // reason.
        if (!checkCount(sealed, 1) || !chargeText(traits.className.size()))
            return false;
        object.sealedCount = sealed;
        // The hint is the dynamic member count of the last object with these traits. It is capped
        // by the input, where a dynamic member takes at least two bytes: a key header and a
        // marker.
        object.members.reserve(sealed + std::min(traits.dynamicHint, remaining() / 2));
        for (std::string_view name : traits.sealedNames) {
            if (!chargeText(name.size()))
                return false;
            // Creates the member with an empty value, which the loop below fills in place.
            object.members.emplace_back(std::piecewise_construct, std::forward_as_tuple(name),
                                        std::forward_as_tuple());
        }
    }
    if (object.externalizable) {
        if (!amf3Externalized(object, depth, height))
            return false;
    } else {
        for (auto &member : object.members) {
            if (!amf3(member.second, depth + 1))
                return false;
            height = std::max(height, lastHeight);
        }
        if (object.dynamic) {
            for (;;) {
                std::string_view key;
                if (!amf3String(key))
                    return false;
                if (key.empty())
                    break;
                // The limit covers sealed and dynamic members together.
                if (object.members.size() >= limits.maxCollectionLength)
                    return fail(ErrorCode::CollectionTooLong);
                Value value;
                if (!amf3(value, depth + 1))
                    return false;
                height = std::max(height, lastHeight);
                object.members.emplace_back(key, std::move(value));
            }
            // Looked up again by index, since nested objects may have moved the table. With 2
            // sealed members out of 5, the hint becomes 3.
            amf3Traits[traitsIndex].dynamicHint = object.members.size() - object.sealedCount;
        }
    }
    out.kind = Value::Type::Object;
    out.data = std::move(payload);
    completeObject(amf3Objects, index, out, height + 1);
    return true;
}

// A wrapper class has one value as its body, kept as a member called "source" and counted as a
// nesting level.
bool Reader::amf3Externalized(Value::Object &object, std::size_t depth, std::size_t &height)
{
    if (markers::isWrapperClass(object.className)) {
        Value wrapped;
        if (!amf3(wrapped, depth + 1))
            return false;
        height = lastHeight;
        object.members.emplace_back("source", std::move(wrapped));
        return true;
    }
    // The body of any other class is private to it and carries no length, so it can only be
    // kept as it stands: everything up to the end of the input.
    object.externalBytes.assign(pos, end);
    // Nothing remains for an enclosing value: if this object is the first of two array items, the
    // second fails as Truncated.
    pos = end;
    return true;
}

// Items are raw numbers, not values: they are not charged to the value budget, and the vector has
// height 0 and no depth check. itemSize must equal the bytes read per Item, as the loop relies on
// it.
template<typename Payload, typename Item>
bool Reader::amf3NumberVector(Value &out, std::size_t depth, std::size_t itemSize)
{
    std::uint32_t header = 0;
    if (!u29(header))
        return false;
    if (!(header & 1))
        return amf3Reference(header, out, depth);
    std::uint32_t count = header >> 1;
    std::uint8_t fixed = 0;
    std::size_t index = 0;
    if (!u8(fixed) || !checkCount(count, itemSize, 0) ||
        !registerObject(amf3Objects, limits.maxObjectReferences, index))
        return false;
    Payload payload;
    payload.fixed = fixed != 0;
    payload.items.resize(count);
    // The results of f64() and u32() can be ignored because checkCount() has shown that count
    // times itemSize bytes are left.
    for (auto &item : payload.items) {
        if constexpr (std::is_same_v<Item, double>) {
            f64(item);
        } else {
            std::uint32_t bits = 0;
            u32(bits);
            // Keeps the bit pattern: FFFFFFFF is -1 in a signed vector and 4294967295 in an
            // unsigned one.
            item = static_cast<Item>(bits);
        }
    }
    out = Value(std::move(payload));
    completeObject(amf3Objects, index, out, 0);
    return true;
}

bool Reader::amf3ObjectVector(Value &out, std::size_t depth)
{
    std::uint32_t header = 0;
    if (!u29(header))
        return false;
    if (!(header & 1))
        return amf3Reference(header, out, depth);
    std::uint32_t count = header >> 1;
    std::uint8_t fixed = 0;
    std::string_view typeName;
    std::size_t index = 0;
    // The order follows the wire: fixed flag, type name, then items. The type name goes through
    // the string table like other strings, so skipping it would shift later string indices.
    if (!u8(fixed) || !amf3String(typeName) || !enterCompound(depth) || !checkCount(count, 1) ||
        !registerObject(amf3Objects, limits.maxObjectReferences, index))
        return false;
    Value::ObjectVector vector;
    vector.fixed = fixed != 0;
    vector.typeName.assign(typeName);
    vector.items.resize(count);
    std::size_t height = 0;
    for (auto &item : vector.items) {
        if (!amf3(item, depth + 1))
            return false;
        height = std::max(height, lastHeight);
    }
    out = Value(std::move(vector));
    completeObject(amf3Objects, index, out, height + 1);
    return true;
}

// Keys are full values, possibly compounds, so they are read like the entries' values and count
// towards the height.
bool Reader::amf3Dictionary(Value &out, std::size_t depth)
{
    std::uint32_t header = 0;
    if (!u29(header))
        return false;
    if (!(header & 1))
        return amf3Reference(header, out, depth);
    std::uint32_t count = header >> 1;
    std::uint8_t weakKeys = 0;
    std::size_t index = 0;
    // An entry takes at least two bytes and exactly two values of the budget. With 10 bytes left,
    // 10 / 2 = 5 entries are the most accepted.
    if (!u8(weakKeys) || !enterCompound(depth) || !checkCount(count, 2, 2) ||
        !registerObject(amf3Objects, limits.maxObjectReferences, index))
        return false;
    Value::Dictionary dictionary;
    dictionary.weakKeys = weakKeys != 0;
    dictionary.entries.resize(count);
    std::size_t height = 0;
    for (auto &entry : dictionary.entries) {
        if (!amf3(entry.first, depth + 1))
            return false;
        height = std::max(height, lastHeight);
        if (!amf3(entry.second, depth + 1))
            return false;
        height = std::max(height, lastHeight);
    }
    out = Value(std::move(dictionary));
    completeObject(amf3Objects, index, out, height + 1);
    return true;
}

} // namespace rtmp::amf
