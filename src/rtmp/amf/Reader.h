#pragma once

#include "rtmp/Limits.h"
#include "rtmp/amf/Result.h"
#include "rtmp/amf/Value.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rtmp::amf {

// Reads AMF0 and AMF3 values from one message body. The reader keeps the AMF0 object table and
// one set of AMF3 reference tables (strings, objects, traits) for its whole input, because
// servers that switch every top-level value to AMF3 with the 0x11 marker number their
// references across the message. The bytes must outlive the reader.
//
// Every read is bounded by the Limits; the first error sticks, so later reads return it again.
class Reader
{
public:
    explicit Reader(std::span<const std::uint8_t> bytes, const Limits &limits = {});

    // One AMF0 value; the 0x11 marker makes the value behind it AMF3, at any level.
    Result<Value> readAmf0();
    Result<Value> readAmf3();
    // Every value up to the end of the input (command and data message bodies).
    Result<std::vector<Value>> readAmf0Sequence();
    Result<std::vector<Value>> readAmf3Sequence();

    // Untyped pieces of the wire (shared-object messages), big-endian.
    Result<std::uint8_t> readU8();
    Result<std::uint16_t> readU16();
    Result<std::uint32_t> readU32();
    Result<double> readDouble();
    // u16 length and UTF-8 bytes, no marker.
    Result<std::string> readUtf8();
    // u32 length and UTF-8 bytes, no marker.
    Result<std::string> readLongUtf8();
    Result<std::span<const std::uint8_t>> readBytes(std::size_t count);

    std::size_t offset() const { return static_cast<std::size_t>(pos - begin); }
    std::size_t remaining() const { return static_cast<std::size_t>(end - pos); }
    bool atEnd() const { return pos == end; }
    std::span<const std::uint8_t> rest() const { return {pos, end}; }
    bool failed() const { return hasFailed; }

    // For peers that start new AMF3 tables with every switched value.
    void resetAmf3References();

    // Exactly one value that fills the bytes.
    static Result<Value> decodeAmf0(std::span<const std::uint8_t> bytes, const Limits &limits = {});
    static Result<Value> decodeAmf3(std::span<const std::uint8_t> bytes, const Limits &limits = {});

private:
    struct TableEntry
    {
        Value value;
        std::size_t height = 0; // compound levels inside, for the nesting limit through references
        bool complete = false;
    };
    struct Traits
    {
        std::string_view className;
        std::vector<std::string_view> sealedNames;
        bool dynamic = false;
        bool externalizable = false;
        // Dynamic members of the last object of these traits: rows of a list tend to match, so
        // the next one reserves that many and grows its member list once.
        std::size_t dynamicHint = 0;
    };

    bool fail(ErrorCode code);
    bool need(std::size_t count);
    bool countValue();
    bool chargeText(std::size_t bytes);
    bool enterCompound(std::size_t depth);
    bool checkCount(std::size_t count, std::size_t minBytesEach, std::size_t valuesEach = 1);

    bool u8(std::uint8_t &out);
    bool u16(std::uint16_t &out);
    bool u32(std::uint32_t &out);
    bool f64(double &out);
    bool u29(std::uint32_t &out);

    bool amf0(Value &out, std::size_t depth);
    bool amf0Text(std::string &out, std::size_t length);
    bool amf0Members(std::vector<Value::Member> &members, std::size_t depth, bool ecma,
                     std::uint32_t declared, std::size_t &height);
    bool amf0Reference(Value &out, std::size_t depth);

    bool amf3(Value &out, std::size_t depth);
    bool amf3String(std::string_view &out);
    bool amf3Reference(std::uint32_t header, Value &out, std::size_t depth);
    bool amf3Object(Value &out, std::size_t depth);
    bool amf3Array(Value &out, std::size_t depth);
    template<typename Payload, typename Item>
    bool amf3NumberVector(Value &out, std::size_t depth, std::size_t itemSize);
    bool amf3ObjectVector(Value &out, std::size_t depth);
    bool amf3Dictionary(Value &out, std::size_t depth);
    bool amf3Externalized(Value::Object &object, std::size_t depth, std::size_t &height);
    bool registerObject(std::vector<TableEntry> &table, std::size_t maxEntries, std::size_t &index);
    void completeObject(std::vector<TableEntry> &table, std::size_t index, const Value &value,
                        std::size_t height);

    template<typename T, typename Read>
    Result<T> primitive(Read read);

    const std::uint8_t *begin;
    const std::uint8_t *pos;
    const std::uint8_t *end;
    Limits limits;
    bool hasFailed = false;
    Error failure;
    std::size_t valueCount = 0;
    std::size_t textBytes = 0;
    std::size_t lastHeight = 0;

    std::vector<TableEntry> amf0Objects;
    std::vector<std::string_view> amf3Strings;
    std::vector<TableEntry> amf3Objects;
    std::vector<Traits> amf3Traits;
};

} // namespace rtmp::amf
