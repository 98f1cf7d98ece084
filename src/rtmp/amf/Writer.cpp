#include "rtmp/amf/Writer.h"

#include "rtmp/amf/Markers.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <limits>

namespace rtmp::amf {

namespace m0 = markers::amf0;
namespace m3 = markers::amf3;

namespace {

constexpr std::size_t U16Max = 0xFFFF;
constexpr std::size_t U32Max = 0xFFFFFFFFu;

std::uint64_t load64(const char *p)
{
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

std::uint32_t load32(const char *p)
{
    std::uint32_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

std::uint64_t mix(std::uint64_t h)
{
    h *= 0xFF51AFD7ED558CCDull;
    return h ^ (h >> 32);
}

// Member names and short values make up most strings written, so the hash reads them a word at
// a time instead of the byte-wise general one. Strings of length 4..7 and 1..3 are read as
// overlapping words and bytes, never past their end.
std::size_t hashText(std::string_view text)
{
    const char *p = text.data();
    std::size_t n = text.size();
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
    while (n >= 8) {
        h = mix(h ^ load64(p));
        p += 8;
        n -= 8;
    }
    if (n >= 4) {
        h = mix(h ^ (std::uint64_t(load32(p)) << 32 | load32(p + n - 4)));
    } else if (n > 0) {
        std::uint64_t w = std::uint8_t(p[0]) | std::uint64_t(std::uint8_t(p[n / 2])) << 8 |
                          std::uint64_t(std::uint8_t(p[n - 1])) << 16;
        h = mix(h ^ w);
    }
    return static_cast<std::size_t>(mix(h));
}

} // namespace

// StringTable

void Writer::StringTable::clear()
{
    entries.clear();
    buckets.clear();
}

inline std::string_view Writer::StringTable::textOf(const std::vector<std::uint8_t> &out,
                                                    const Entry &entry)
{
    return std::string_view(reinterpret_cast<const char *>(out.data()) + entry.offset,
                            entry.length);
}

inline std::int64_t Writer::StringTable::find(const std::vector<std::uint8_t> &out,
                                              std::string_view text) const
{
    if (buckets.empty())
        return -1;
    std::size_t mask = buckets.size() - 1;
    for (std::size_t i = hashText(text) & mask;; i = (i + 1) & mask) {
        std::uint32_t slot = buckets[i];
        if (slot == 0)
            return -1;
        if (textOf(out, entries[slot - 1]) == text)
            return slot - 1;
    }
}

void Writer::StringTable::place(const std::vector<std::uint8_t> &out, std::uint32_t index)
{
    std::size_t mask = buckets.size() - 1;
    std::size_t i = hashText(textOf(out, entries[index])) & mask;
    while (buckets[i] != 0)
        i = (i + 1) & mask;
    buckets[i] = index + 1;
}

void Writer::StringTable::rehash(const std::vector<std::uint8_t> &out, std::size_t capacity)
{
    buckets.assign(capacity, 0);
    for (std::uint32_t i = 0; i < entries.size(); ++i)
        place(out, i);
}

void Writer::StringTable::add(const std::vector<std::uint8_t> &out, std::size_t offset,
                              std::size_t length)
{
    entries.push_back(
        Entry{static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(length)});
    if (entries.size() * 2 > buckets.size())
        rehash(out, std::max<std::size_t>(64, buckets.size() * 2));
    else
        place(out, static_cast<std::uint32_t>(entries.size() - 1));
}

void Writer::StringTable::truncate(const std::vector<std::uint8_t> &out, std::size_t count)
{
    if (count >= entries.size())
        return;
    entries.resize(count);
    rehash(out, buckets.size());
}

// IdentityTable

std::size_t Writer::IdentityTable::hash(const void *payload)
{
    // Multiplicative hash folded down, so that the low bits the table uses depend on all of the
    // address and not only on its low bits.
    std::uint64_t h =
        std::uint64_t(reinterpret_cast<std::uintptr_t>(payload)) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(h ^ (h >> 32));
}

inline std::int64_t Writer::IdentityTable::find(const void *payload) const
{
    if (!payload || entries.empty())
        return -1;
    std::size_t mask = entries.size() - 1;
    for (std::size_t i = hash(payload) & mask;; i = (i + 1) & mask) {
        if (entries[i].payload == payload)
            return entries[i].index;
        if (!entries[i].payload)
            return -1;
    }
}

void Writer::IdentityTable::add(const void *payload, std::uint32_t index)
{
    if ((used + 1) * 2 > entries.size()) {
        std::vector<Slot> old = std::move(entries);
        entries.assign(std::max<std::size_t>(64, old.size() * 2), Slot{});
        used = 0;
        for (const Slot &slot : old) {
            if (slot.payload)
                add(slot.payload, slot.index);
        }
    }
    std::size_t mask = entries.size() - 1;
    std::size_t i = hash(payload) & mask;
    while (entries[i].payload)
        i = (i + 1) & mask;
    entries[i] = Slot{payload, index};
    ++used;
}

void Writer::IdentityTable::clear()
{
    if (used == 0)
        return;
    // A table grown for one large value should not make every later small value pay for it.
    if (entries.size() > 4096 && used * 16 < entries.size())
        entries.assign(64, Slot{});
    else
        std::fill(entries.begin(), entries.end(), Slot{});
    used = 0;
}

// Writer

Writer::Writer(const Limits &limits) : limits(limits) {}

Writer::Checkpoint Writer::checkpoint() const
{
    return Checkpoint{written, strings.size(), amf3ObjectCount, traits.size(), amf0ObjectCount};
}

Result<void> Writer::finish(bool ok, const Checkpoint &before)
{
    // Identities are only trusted within one top-level value: once the caller lets a value go,
    // its address may come back for another one.
    settle();
    amf3Identities.clear();
    amf0Identities.clear();
    if (ok)
        return {};
    rollBack(before);
    hasFailed = false;
    return failure;
}

void Writer::rollBack(const Checkpoint &before)
{
    amf3Identities.clear();
    amf0Identities.clear();
    if (opaqueEnd != NoOpaque && opaqueEnd > before.bytes)
        opaqueEnd = NoOpaque;
    written = before.bytes;
    settle();
    strings.truncate(out, before.strings);
    recentNames.clear();
    amf3ObjectCount = before.objects;
    if (traits.size() > before.traits) {
        traits.resize(before.traits);
        rebuildTraitsIndex();
        lastTraits = -1;
    }
    amf0ObjectCount = before.amf0Objects;
}

inline bool Writer::fail(ErrorCode code)
{
    if (!hasFailed) {
        hasFailed = true;
        failure = Error{code, written};
    }
    return false;
}

inline bool Writer::enterCompound(std::size_t depth)
{
    return depth < limits.maxNestingDepth || fail(ErrorCode::NestingTooDeep);
}

inline const void *Writer::sharedIdentity(const Value &value)
{
    return value.holdsOnlyReference() ? nullptr : value.identity();
}

inline std::uint8_t *Writer::room(std::size_t count)
{
    if (out.size() - written < count)
        grow(count);
    std::uint8_t *at = out.data() + written;
    written += count;
    return at;
}

void Writer::grow(std::size_t count)
{
    // Capacity doubles, but only a stretch past the end is zeroed each time, so that a body
    // built from many small writes does not clear its whole buffer for each of them.
    std::size_t needed = written + count;
    if (needed > out.capacity())
        out.reserve(std::max({needed, out.capacity() * 2, std::size_t(256)}));
    out.resize(std::min(out.capacity(), std::max(needed, written + 256)));
}

void Writer::settle()
{
    out.resize(written);
}

inline void Writer::put(const void *data, std::size_t size)
{
    if (size)
        std::memcpy(room(size), data, size);
}

inline void Writer::putU8(std::uint8_t v)
{
    *room(1) = v;
}

inline void Writer::putU16(std::uint16_t v)
{
    std::uint8_t *at = room(2);
    at[0] = std::uint8_t(v >> 8);
    at[1] = std::uint8_t(v);
}

inline void Writer::putU32(std::uint32_t v)
{
    std::uint8_t *at = room(4);
    for (int i = 0; i < 4; ++i)
        at[i] = std::uint8_t(v >> (24 - 8 * i));
}

inline void Writer::putDouble(double v)
{
    auto bits = std::bit_cast<std::uint64_t>(v);
    std::uint8_t *at = room(8);
    for (int i = 0; i < 8; ++i)
        at[i] = std::uint8_t(bits >> (56 - 8 * i));
}

// The untyped pieces come between values, when the output is settled to its length: they
// append to it directly rather than claim room that would be cut back at once.

void Writer::append(const void *data, std::size_t size)
{
    auto bytes = static_cast<const std::uint8_t *>(data);
    out.insert(out.end(), bytes, bytes + size);
    written = out.size();
}

void Writer::writeU8(std::uint8_t v)
{
    append(&v, 1);
}

void Writer::writeU16(std::uint16_t v)
{
    std::uint8_t b[2] = {std::uint8_t(v >> 8), std::uint8_t(v)};
    append(b, 2);
}

void Writer::writeU32(std::uint32_t v)
{
    std::uint8_t b[4] = {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8),
                         std::uint8_t(v)};
    append(b, 4);
}

void Writer::writeDouble(double v)
{
    auto bits = std::bit_cast<std::uint64_t>(v);
    std::uint8_t b[8];
    for (int i = 0; i < 8; ++i)
        b[i] = std::uint8_t(bits >> (56 - 8 * i));
    append(b, 8);
}

Result<void> Writer::writeUtf8(std::string_view text)
{
    if (text.size() > U16Max)
        return Error{ErrorCode::NotEncodable, written};
    writeU16(static_cast<std::uint16_t>(text.size()));
    append(text.data(), text.size());
    return {};
}

void Writer::writeBytes(std::span<const std::uint8_t> bytes)
{
    append(bytes.data(), bytes.size());
}

inline void Writer::u29(std::uint32_t v)
{
    v &= m3::U29Max;
    if (v < 0x80) {
        // References and small integers, most of what goes out.
        *room(1) = std::uint8_t(v);
    } else if (v < 0x4000) {
        std::uint8_t *at = room(2);
        at[0] = std::uint8_t((v >> 7) | 0x80);
        at[1] = std::uint8_t(v & 0x7F);
    } else if (v < 0x200000) {
        std::uint8_t *at = room(3);
        at[0] = std::uint8_t((v >> 14) | 0x80);
        at[1] = std::uint8_t(((v >> 7) & 0x7F) | 0x80);
        at[2] = std::uint8_t(v & 0x7F);
    } else {
        std::uint8_t *at = room(4);
        at[0] = std::uint8_t((v >> 22) | 0x80);
        at[1] = std::uint8_t(((v >> 15) & 0x7F) | 0x80);
        at[2] = std::uint8_t(((v >> 8) & 0x7F) | 0x80);
        at[3] = std::uint8_t(v);
    }
}

std::vector<std::uint8_t> Writer::take()
{
    settle();
    std::vector<std::uint8_t> body = std::move(out);
    clear();
    return body;
}

void Writer::clear()
{
    out.clear();
    written = 0;
    opaqueEnd = NoOpaque;
    resetAmf3References();
    amf0ObjectCount = 0;
    amf0Identities.clear();
}

void Writer::resetAmf3References()
{
    strings.clear();
    amf3ObjectCount = 0;
    amf3Identities.clear();
    traits.clear();
    traitsByHash.clear();
    lastTraits = -1;
    recentNames.clear();
}

bool Writer::opaqueFollowed() const
{
    return opaqueEnd != NoOpaque && written > opaqueEnd;
}

bool Writer::checkOpaque()
{
    // The externalized body of an unknown class carries no length: a reader takes everything
    // after it as part of it, so nothing may follow it.
    return !opaqueFollowed() || fail(ErrorCode::NotEncodable);
}

Result<void> Writer::writeAmf0(const Value &value)
{
    Checkpoint before = checkpoint();
    bool ok = amf0(value, 0);
    if (ok && opaqueFollowed() && opaqueEnd > before.bytes) {
        // Such a body came from AMF3, where it closed its containers; AMF0 ones would need an
        // end marker after it. So the value travels as AMF3, as it came.
        rollBack(before);
        putU8(m0::SwitchToAmf3);
        ok = amf3(value, 0);
    }
    return finish(ok && checkOpaque(), before);
}

Result<void> Writer::writeSwitchedAmf3(const Value &value)
{
    Checkpoint before = checkpoint();
    putU8(m0::SwitchToAmf3);
    bool ok = amf3(value, 0);
    return finish(ok && checkOpaque(), before);
}

Result<void> Writer::writeAmf3(const Value &value)
{
    Checkpoint before = checkpoint();
    bool ok = amf3(value, 0);
    return finish(ok && checkOpaque(), before);
}

Result<std::vector<std::uint8_t>> Writer::encodeAmf0(const Value &value, const Limits &limits)
{
    Writer writer(limits);
    Result<void> written = writer.writeAmf0(value);
    if (!written)
        return written.error();
    return writer.take();
}

Result<std::vector<std::uint8_t>> Writer::encodeAmf3(const Value &value, const Limits &limits)
{
    Writer writer(limits);
    Result<void> written = writer.writeAmf3(value);
    if (!written)
        return written.error();
    return writer.take();
}

// AMF0

bool Writer::amf0Text(std::uint8_t shortMarker, std::uint8_t longMarker, std::string_view text)
{
    if (text.size() <= U16Max && shortMarker != longMarker) {
        putU8(shortMarker);
        putU16(static_cast<std::uint16_t>(text.size()));
    } else if (text.size() <= U32Max) {
        putU8(longMarker);
        putU32(static_cast<std::uint32_t>(text.size()));
    } else {
        return fail(ErrorCode::NotEncodable);
    }
    put(text.data(), text.size());
    return true;
}

bool Writer::amf0Expressible(const Value &value) const
{
    auto keysFit = [](const std::vector<Value::Member> &members) {
        return std::all_of(members.begin(), members.end(),
                           [](const Value::Member &m) { return m.first.size() <= U16Max; });
    };
    if (value.isArray()) {
        const auto &array = value.asArray();
        if (!array.dense.empty() && !array.assoc.empty())
            return false;
        return array.dense.size() <= U32Max && array.assoc.size() <= U32Max && keysFit(array.assoc);
    }
    if (value.isObject()) {
        const auto &object = value.asObject();
        if (object.externalizable || object.className.size() > U16Max || !keysFit(object.members))
            return false;
        if (object.className.empty())
            return object.dynamic && object.sealedCount == 0;
        return !object.dynamic && object.sealedCount == object.members.size();
    }
    return false;
}

bool Writer::amf0Members(const std::vector<Value::Member> &members, std::size_t depth, bool ecma)
{
    for (const auto &member : members) {
        putU16(static_cast<std::uint16_t>(member.first.size()));
        put(member.first.data(), member.first.size());
        if (!amf0(member.second, depth + 1))
            return false;
    }
    // An ECMA array whose last member ends in an externalized body cannot have an end marker
    // after it; readers take the end of the body for the end of the array.
    if (ecma && opaqueEnd == written)
        return true;
    static constexpr std::uint8_t end[3] = {0, 0, m0::ObjectEnd};
    put(end, 3);
    return true;
}

bool Writer::amf0(const Value &value, std::size_t depth)
{
    switch (value.type()) {
    case Value::Type::Number:
    case Value::Type::Integer:
        putU8(m0::Number);
        putDouble(value.asNumber());
        return true;
    case Value::Type::Boolean:
        putU8(m0::Boolean);
        putU8(value.asBool() ? 1 : 0);
        return true;
    case Value::Type::String:
        return amf0Text(m0::String, m0::LongString, value.asString());
    case Value::Type::XmlDocument:
        return amf0Text(m0::XmlDocument, m0::XmlDocument, value.asString());
    case Value::Type::Null:
        putU8(m0::Null);
        return true;
    case Value::Type::Undefined:
        putU8(m0::Undefined);
        return true;
    case Value::Type::Unsupported:
        putU8(m0::Unsupported);
        return true;
    case Value::Type::Date:
        putU8(m0::Date);
        putDouble(value.asDate().milliseconds);
        putU16(static_cast<std::uint16_t>(value.asDate().timezone));
        return true;
    case Value::Type::Array:
    case Value::Type::Object: {
        if (!amf0Expressible(value))
            break;
        const void *identity = sharedIdentity(value);
        std::int64_t known = amf0Identities.find(identity);
        if (known >= 0 && known <= std::int64_t(U16Max)) {
            putU8(m0::Reference);
            putU16(static_cast<std::uint16_t>(known));
            return true;
        }
        if (!enterCompound(depth))
            return false;
        if (amf0ObjectCount >= limits.maxObjectReferences)
            return fail(ErrorCode::ReferenceTableFull);
        Checkpoint start = checkpoint();
        if (identity)
            amf0Identities.add(identity, static_cast<std::uint32_t>(amf0ObjectCount));
        ++amf0ObjectCount;
        if (value.isObject()) {
            const auto &object = value.asObject();
            if (object.className.empty()) {
                putU8(m0::Object);
            } else {
                putU8(m0::TypedObject);
                putU16(static_cast<std::uint16_t>(object.className.size()));
                put(object.className.data(), object.className.size());
            }
            if (!amf0Members(object.members, depth, false))
                return false;
            if (opaqueFollowed() && opaqueEnd > start.bytes) {
                // An externalized body inside came from an AMF3 object that it closed; the end
                // marker of an AMF0 object would follow it, so the object goes as AMF3. Sharing
                // found so far is forgotten, which only costs repeated payloads being written
                // out again.
                rollBack(start);
                putU8(m0::SwitchToAmf3);
                return amf3(value, depth);
            }
            return true;
        }
        const auto &array = value.asArray();
        if (!array.assoc.empty()) {
            putU8(m0::EcmaArray);
            putU32(static_cast<std::uint32_t>(array.assoc.size()));
            return amf0Members(array.assoc, depth, true);
        }
        putU8(m0::StrictArray);
        putU32(static_cast<std::uint32_t>(array.dense.size()));
        for (const auto &item : array.dense) {
            if (!amf0(item, depth + 1))
                return false;
        }
        return true;
    }
    default:
        break;
    }
    putU8(m0::SwitchToAmf3);
    return amf3(value, depth);
}

// AMF3

bool Writer::amf3String(std::string_view text)
{
    std::uint32_t index = NoString;
    return amf3String(text, index);
}

bool Writer::amf3String(std::string_view text, std::uint32_t &index)
{
    index = NoString;
    if (text.empty()) {
        putU8(0x01);
        return true;
    }
    std::int64_t known = strings.find(out, text);
    if (known >= 0) {
        index = static_cast<std::uint32_t>(known);
        u29(index << 1);
        return true;
    }
    if (text.size() > m3::LengthMax || written + text.size() + 4 > U32Max)
        return fail(ErrorCode::NotEncodable);
    if (strings.size() >= limits.maxStringReferences)
        return fail(ErrorCode::ReferenceTableFull);
    u29(static_cast<std::uint32_t>(text.size() << 1) | 1);
    std::size_t offset = written;
    put(text.data(), text.size());
    index = static_cast<std::uint32_t>(strings.size());
    strings.add(out, offset, text.size());
    return true;
}

// Writes the reference and returns true when the payload went out before; otherwise gives it
// the next slot of the object table and returns false, for the caller to write it in full.
inline bool Writer::amf3Reference(const Value &value)
{
    const void *identity = sharedIdentity(value);
    if (identity) {
        std::int64_t known = amf3Identities.find(identity);
        if (known >= 0) {
            u29(static_cast<std::uint32_t>(known) << 1);
            return true;
        }
        amf3Identities.add(identity, static_cast<std::uint32_t>(amf3ObjectCount));
    }
    ++amf3ObjectCount;
    return false;
}

std::size_t Writer::traitsHash(const Value::Object &object, std::size_t sealed, bool dynamic)
{
    std::hash<std::string_view> hash;
    std::size_t h = hash(object.className) ^ (sealed * 0x9E3779B97F4A7C15ull) ^
                    (dynamic ? 0x5bd1e995u : 0) ^ (object.externalizable ? 0x27d4eb2du : 0);
    for (std::size_t i = 0; i < sealed; ++i)
        h = h * 31 + hash(object.members[i].first);
    return h;
}

bool Writer::sameTraits(const TraitsKey &key, const Value::Object &object, std::size_t sealed,
                        bool dynamic)
{
    if (key.externalizable != object.externalizable || key.dynamic != dynamic ||
        key.className != object.className || key.sealedNames.size() != sealed)
        return false;
    for (std::size_t i = 0; i < sealed; ++i) {
        if (key.sealedNames[i] != object.members[i].first)
            return false;
    }
    return true;
}

void Writer::rebuildTraitsIndex()
{
    traitsByHash.clear();
    for (std::uint32_t i = 0; i < traits.size(); ++i) {
        Value::Object probe;
        probe.className = traits[i].className;
        probe.externalizable = traits[i].externalizable;
        for (const auto &name : traits[i].sealedNames)
            probe.members.emplace_back(name, Value());
        traitsByHash.emplace(traitsHash(probe, traits[i].sealedNames.size(), traits[i].dynamic), i);
    }
}

bool Writer::amf3Traits(const Value::Object &object, std::size_t sealed, bool dynamic)
{
    // Objects of one kind tend to come in runs (the rows of a list).
    if (lastTraits >= 0 && std::size_t(lastTraits) < traits.size() &&
        sameTraits(traits[std::size_t(lastTraits)], object, sealed, dynamic)) {
        u29((static_cast<std::uint32_t>(lastTraits) << 2) | 0x01);
        return true;
    }
    std::size_t hash = traitsHash(object, sealed, dynamic);
    auto [first, last] = traitsByHash.equal_range(hash);
    for (auto it = first; it != last; ++it) {
        if (sameTraits(traits[it->second], object, sealed, dynamic)) {
            lastTraits = it->second;
            u29((it->second << 2) | 0x01);
            return true;
        }
    }
    if (sealed > (m3::U29Max >> 4))
        return fail(ErrorCode::NotEncodable);
    if (traits.size() >= limits.maxTraitReferences)
        return fail(ErrorCode::ReferenceTableFull);
    TraitsKey key;
    key.className = object.className;
    key.dynamic = dynamic;
    key.externalizable = object.externalizable;
    key.sealedNames.reserve(sealed);
    for (std::size_t i = 0; i < sealed; ++i)
        key.sealedNames.push_back(object.members[i].first);
    traitsByHash.emplace(hash, static_cast<std::uint32_t>(traits.size()));
    lastTraits = std::int64_t(traits.size());
    traits.push_back(std::move(key));

    if (object.externalizable)
        u29(0x07);
    else
        u29(0x03 | (dynamic ? 0x08 : 0) | static_cast<std::uint32_t>(sealed << 4));
    if (!amf3String(object.className))
        return false;
    for (std::size_t i = 0; i < sealed; ++i) {
        if (!amf3String(object.members[i].first))
            return false;
    }
    return true;
}

bool Writer::amf3Object(const Value &value, std::size_t depth)
{
    putU8(m3::Object);
    if (!enterCompound(depth))
        return false;
    if (amf3ObjectCount >= limits.maxObjectReferences &&
        amf3Identities.find(sharedIdentity(value)) < 0)
        return fail(ErrorCode::ReferenceTableFull);
    if (amf3Reference(value))
        return true;
    const auto &object = value.asObject();
    if (object.externalizable) {
        if (!amf3Traits(object, 0, false))
            return false;
        if (markers::isWrapperClass(object.className)) {
            // The wrapped value is the member "source", or failing that the first member.
            static const Value none(nullptr);
            const Value &source = value.contains("source") ? value.get("source")
                                  : object.members.empty() ? none
                                                           : object.members.front().second;
            return amf3(source, depth + 1);
        }
        put(object.externalBytes.data(), object.externalBytes.size());
        opaqueEnd = written;
        return true;
    }
    std::size_t sealed = std::min(object.sealedCount, object.members.size());
    // Members past the sealed ones can only travel as dynamic members.
    bool dynamic = object.dynamic || object.members.size() > sealed;
    if (!amf3Traits(object, sealed, dynamic))
        return false;
    for (std::size_t i = 0; i < sealed; ++i) {
        if (!amf3(object.members[i].second, depth + 1))
            return false;
    }
    if (!dynamic)
        return true;
    for (std::size_t i = sealed; i < object.members.size(); ++i) {
        const auto &member = object.members[i];
        // An empty name would end the member list.
        if (member.first.empty())
            return fail(ErrorCode::NotEncodable);
        std::size_t position = i - sealed;
        std::uint32_t hint = position < recentNames.size() ? recentNames[position] : NoString;
        if (hint < strings.size() && strings.text(out, hint) == member.first) {
            u29(hint << 1);
        } else {
            std::uint32_t index = NoString;
            if (!amf3String(member.first, index))
                return false;
            if (position < MaxRecentNames) {
                if (position >= recentNames.size())
                    recentNames.resize(position + 1, NoString);
                recentNames[position] = index;
            }
        }
        if (!amf3(member.second, depth + 1))
            return false;
    }
    putU8(0x01);
    return true;
}

bool Writer::amf3(const Value &value, std::size_t depth)
{
    auto newSlot = [this, &value]() {
        return amf3ObjectCount < limits.maxObjectReferences ||
               amf3Identities.find(sharedIdentity(value)) >= 0 ||
               fail(ErrorCode::ReferenceTableFull);
    };
    auto length = [this](std::size_t n) {
        if (n > m3::LengthMax)
            return fail(ErrorCode::NotEncodable);
        u29(static_cast<std::uint32_t>(n << 1) | 1);
        return true;
    };

    switch (value.type()) {
    case Value::Type::Undefined:
    case Value::Type::Unsupported:
        putU8(m3::Undefined);
        return true;
    case Value::Type::Null:
        putU8(m3::Null);
        return true;
    case Value::Type::Boolean:
        putU8(value.asBool() ? m3::True : m3::False);
        return true;
    case Value::Type::Integer: {
        std::int32_t i = value.asInteger();
        if (i >= m3::IntegerMin && i <= m3::IntegerMax) {
            putU8(m3::Integer);
            u29(static_cast<std::uint32_t>(i));
        } else {
            putU8(m3::Double);
            putDouble(i);
        }
        return true;
    }
    case Value::Type::Number:
        putU8(m3::Double);
        putDouble(value.asNumber());
        return true;
    case Value::Type::String:
        putU8(m3::String);
        return amf3String(value.asString());
    case Value::Type::XmlDocument:
    case Value::Type::Xml: {
        putU8(value.isXml() ? m3::Xml : m3::XmlDocument);
        if (!newSlot())
            return false;
        amf3Reference(value);
        const std::string &text = value.asString();
        if (!length(text.size()))
            return false;
        put(text.data(), text.size());
        return true;
    }
    case Value::Type::Date:
        putU8(m3::Date);
        if (!newSlot())
            return false;
        amf3Reference(value);
        u29(1);
        putDouble(value.asDate().milliseconds);
        return true;
    case Value::Type::ByteArray: {
        putU8(m3::ByteArray);
        if (!newSlot())
            return false;
        if (amf3Reference(value))
            return true;
        const auto &bytes = value.asByteArray();
        if (!length(bytes.size()))
            return false;
        put(bytes.data(), bytes.size());
        return true;
    }
    case Value::Type::IntVector:
    case Value::Type::UIntVector: {
        putU8(value.type() == Value::Type::IntVector ? m3::IntVector : m3::UIntVector);
        if (!newSlot())
            return false;
        if (amf3Reference(value))
            return true;
        bool isInt = value.type() == Value::Type::IntVector;
        std::size_t count =
            isInt ? value.asIntVector().items.size() : value.asUIntVector().items.size();
        if (!length(count))
            return false;
        putU8((isInt ? value.asIntVector().fixed : value.asUIntVector().fixed) ? 1 : 0);
        for (std::size_t i = 0; i < count; ++i)
            putU32(isInt ? static_cast<std::uint32_t>(value.asIntVector().items[i])
                         : value.asUIntVector().items[i]);
        return true;
    }
    case Value::Type::DoubleVector: {
        putU8(m3::DoubleVector);
        if (!newSlot())
            return false;
        if (amf3Reference(value))
            return true;
        const auto &vector = value.asDoubleVector();
        if (!length(vector.items.size()))
            return false;
        putU8(vector.fixed ? 1 : 0);
        for (double d : vector.items)
            putDouble(d);
        return true;
    }
    case Value::Type::ObjectVector: {
        putU8(m3::ObjectVector);
        if (!enterCompound(depth) || !newSlot())
            return false;
        if (amf3Reference(value))
            return true;
        const auto &vector = value.asObjectVector();
        if (!length(vector.items.size()))
            return false;
        putU8(vector.fixed ? 1 : 0);
        if (!amf3String(vector.typeName))
            return false;
        for (const auto &item : vector.items) {
            if (!amf3(item, depth + 1))
                return false;
        }
        return true;
    }
    case Value::Type::Dictionary: {
        putU8(m3::Dictionary);
        if (!enterCompound(depth) || !newSlot())
            return false;
        if (amf3Reference(value))
            return true;
        const auto &dictionary = value.asDictionary();
        if (!length(dictionary.entries.size()))
            return false;
        putU8(dictionary.weakKeys ? 1 : 0);
        for (const auto &entry : dictionary.entries) {
            if (!amf3(entry.first, depth + 1) || !amf3(entry.second, depth + 1))
                return false;
        }
        return true;
    }
    case Value::Type::Array: {
        putU8(m3::Array);
        if (!enterCompound(depth) || !newSlot())
            return false;
        if (amf3Reference(value))
            return true;
        const auto &array = value.asArray();
        if (!length(array.dense.size()))
            return false;
        for (const auto &member : array.assoc) {
            if (member.first.empty())
                return fail(ErrorCode::NotEncodable);
            if (!amf3String(member.first) || !amf3(member.second, depth + 1))
                return false;
        }
        putU8(0x01);
        for (const auto &item : array.dense) {
            if (!amf3(item, depth + 1))
                return false;
        }
        return true;
    }
    case Value::Type::Object:
        return amf3Object(value, depth);
    }
    return fail(ErrorCode::NotEncodable);
}

} // namespace rtmp::amf
