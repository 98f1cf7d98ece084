#pragma once

#include "rtmp/Limits.h"
#include "rtmp/amf/Result.h"
#include "rtmp/amf/Value.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace rtmp::amf {

// Writes AMF0 and AMF3 values into one message body that it owns. Like the Reader it keeps one
// set of AMF3 reference tables for the whole body: repeated strings and traits become
// references, and so does a compound payload met again within one top-level value (by
// identity, so that a decoded graph of references is written back as one). The AMF0 writer
// refers back to repeated objects and arrays the same way.
//
// A failed write leaves the writer as it was before the call.
class Writer
{
public:
    explicit Writer(const Limits &limits = {});

    // AMF0; values that AMF0 cannot express (integers aside, which become numbers) travel as
    // AMF3 behind the 0x11 marker, where what AMF3 lacks goes as its nearest: an "unsupported"
    // inside them as undefined, a date without its time zone. Sealed members without a class
    // that hold an empty dynamic name (only an AMF0 typed object with an empty class name reads
    // so) go back as that typed object, since AMF3 ends a member list at an empty name.
    Result<void> writeAmf0(const Value &value);
    // The 0x11 marker and the value in AMF3 (command and shared-object messages of type 17/16).
    Result<void> writeSwitchedAmf3(const Value &value);
    Result<void> writeAmf3(const Value &value);

    // Untyped pieces of the wire (shared-object messages), big-endian.
    void writeU8(std::uint8_t v);
    void writeU16(std::uint16_t v);
    void writeU32(std::uint32_t v);
    void writeDouble(double v);
    // u16 length and bytes, no marker; NotEncodable above 65535 bytes.
    Result<void> writeUtf8(std::string_view text);
    void writeBytes(std::span<const std::uint8_t> bytes);

    const std::vector<std::uint8_t> &bytes() const { return out; }
    std::size_t size() const { return out.size(); }
    // Hands the body over and starts a new one, with fresh reference tables.
    std::vector<std::uint8_t> take();
    void clear();
    void resetAmf3References();

    static Result<std::vector<std::uint8_t>> encodeAmf0(const Value &value,
                                                        const Limits &limits = {});
    static Result<std::vector<std::uint8_t>> encodeAmf3(const Value &value,
                                                        const Limits &limits = {});

private:
    // Strings already written, found by their bytes in the output itself. Each entry keeps its
    // hash, and each bucket a tag of it, so that growing the table re-reads no text and a probe
    // compares bytes only where the tags agree.
    class StringTable
    {
    public:
        static std::uint64_t hash(std::string_view text);

        void clear();
        // Room for count more strings without growing on the way.
        void reserve(std::size_t count);
        // Index of the text, or -1; then slot is where add() of this text goes.
        std::int64_t find(const std::vector<std::uint8_t> &out, std::string_view text,
                          std::uint64_t hash, std::size_t &slot) const;
        // Remembers the text that stands at offset in out, after a find() of it that failed.
        void add(std::size_t offset, std::size_t length, std::uint64_t hash, std::size_t slot);
        void truncate(std::size_t count);
        bool holds(const std::vector<std::uint8_t> &out, std::size_t index,
                   std::string_view text) const;
        std::size_t size() const { return entries.size(); }

    private:
        static std::uint64_t hashLong(std::string_view text);

        struct Entry
        {
            std::uint32_t offset;
            std::uint32_t length;
            std::uint64_t hash;
        };
        struct Bucket
        {
            std::uint32_t tag;   // upper half of the hash
            std::uint32_t entry; // entry index + 1, 0 for free
        };
        void rehash(std::size_t capacity);
        void place(std::uint32_t index);

        std::vector<Entry> entries;
        std::vector<Bucket> buckets;
    };

    // Payload address to object-table index, flat so that a value of many small objects costs
    // no allocation per object.
    class IdentityTable
    {
    public:
        std::int64_t find(const void *payload) const;
        void add(const void *payload, std::uint32_t index);
        void clear();

    private:
        struct Slot
        {
            const void *payload = nullptr;
            std::uint32_t index = 0;
        };
        static std::size_t hash(const void *payload);

        std::vector<Slot> entries;
        std::size_t used = 0;
    };

    struct TraitsKey
    {
        std::string className;
        std::vector<std::string> sealedNames;
        bool dynamic = false;
        bool externalizable = false;
        std::size_t hash = 0; // kept so that the index is rebuilt without re-reading the names
    };

    struct Checkpoint
    {
        std::size_t bytes;
        std::size_t strings;
        std::size_t objects;
        std::size_t traits;
        std::size_t amf0Objects;
    };

    Checkpoint checkpoint() const;
    Result<void> finish(bool ok, const Checkpoint &before);
    void rollBack(const Checkpoint &before);
    bool opaqueFollowed() const;
    bool checkOpaque();
    bool fail(ErrorCode code);
    bool enterCompound(std::size_t depth);

    // Identity of a payload that may occur more than once in the value being written, else
    // nullptr: a payload held by one Value only cannot be met again, so it needs no lookup.
    static const void *sharedIdentity(const Value &value);
    // The payload of a value whose type holds one, read without the checks of the accessors.
    template<typename Payload>
    static const Payload &payloadOf(const Value &value);
    // Bytes a value will take in AMF3, guessed from a few of its members, so that the output
    // is sized once for a large value instead of growing step by step.
    static std::size_t estimateAmf3(const Value &value, int depth);

    // The output grows ahead of what is written, so that a value's pieces are stored without
    // a bounds-checked append each; settle() cuts it back to the bytes written, as it stands
    // between values.
    std::uint8_t *room(std::size_t count);
    // Room for count bytes at the end of what is written, which they do not join yet.
    std::uint8_t *ahead(std::size_t count);
    void grow(std::size_t count);
    void reserveFor(const Value &value);
    void settle();
    void append(const void *data, std::size_t size);
    void put(const void *data, std::size_t size);
    void putU8(std::uint8_t v);
    void putU16(std::uint16_t v);
    void putU32(std::uint32_t v);
    void putDouble(double v);
    void u29(std::uint32_t v);

    bool amf0(const Value &value, std::size_t depth);
    bool amf0Text(std::uint8_t shortMarker, std::uint8_t longMarker, std::string_view text);
    bool amf0Members(const std::vector<Value::Member> &members, std::size_t depth, bool ecma);
    bool amf0Expressible(const Value &value, std::size_t depth);
    // Whether AMF3 would have to write a dynamic member or an associative entry with an empty
    // name, which ends those lists there; only AMF0 objects hold such names.
    bool needsEmptyName(const Value &value, std::size_t depth);

    bool amf3(const Value &value, std::size_t depth);
    // Everything but scalars, strings and objects.
    bool amf3Compound(const Value &value, std::size_t depth);
    // Stores a number, boolean, null or undefined at at, which has room for nine bytes, and
    // gives the end of what it stored; nullptr for a value of another type.
    static std::uint8_t *storeScalar(std::uint8_t *at, const Value &value);
    // Writes the leading run of numbers, booleans, null and undefined of [item, end) and gives
    // where it stopped.
    const Value *amf3Scalars(const Value *item, const Value *end);
    bool amf3Items(const std::vector<Value> &items, std::size_t depth);
    bool amf3String(std::string_view text);
    // Also gives the string's index in the table (NoString for the empty one).
    bool amf3String(std::string_view text, std::uint32_t &index);
    bool amf3NewString(std::string_view text, std::uint64_t hash, std::size_t slot,
                       std::uint32_t &index);
    bool amf3Reference(const Value &value);
    bool amf3Object(const Value &value, std::size_t depth);
    bool amf3Traits(const Value::Object &object, std::size_t sealed, bool dynamic);
    bool amf3TraitsLookup(const Value::Object &object, std::size_t sealed, bool dynamic);
    static std::size_t traitsHash(const Value::Object &object, std::size_t sealed, bool dynamic);
    static bool sameTraits(const TraitsKey &key, const Value::Object &object, std::size_t sealed,
                           bool dynamic);
    void rebuildTraitsIndex();

    Limits limits;
    std::vector<std::uint8_t> out;
    std::size_t written = 0; // bytes of out that hold output; the rest is room
    Error failure;
    bool hasFailed = false;
    // End of the externalized body of an unknown class in out, if one was written.
    static constexpr std::size_t NoOpaque = static_cast<std::size_t>(-1);
    std::size_t opaqueEnd = NoOpaque;

    StringTable strings;
    std::size_t amf3ObjectCount = 0;
    IdentityTable amf3Identities;
    std::vector<TraitsKey> traits;
    std::unordered_multimap<std::size_t, std::uint32_t> traitsByHash;
    std::int64_t lastTraits = -1; // traits of the last object written, tried first
    // String indices of the dynamic member names of the objects written last, by position:
    // rows of a list repeat their names, which then cost a comparison instead of a lookup.
    static constexpr std::uint32_t NoString = 0xFFFFFFFFu;
    static constexpr std::size_t MaxRecentNames = 64;
    std::vector<std::uint32_t> recentNames;
    std::size_t amf0ObjectCount = 0;
    IdentityTable amf0Identities;
    std::unordered_map<const void *, bool> emptyNames; // needsEmptyName() within one value
};

} // namespace rtmp::amf
