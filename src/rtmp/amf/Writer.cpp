/*
 * Encodes Value trees as AMF0 or AMF3 into one growing buffer, falling back from AMF0 to AMF3 for
 * what AMF0 cannot express. During a value the buffer may be longer than written, the true end of
 * the output; finish() settles the two, and the untyped write functions rely on that. String,
 * object and traits tables carry their numbering from one top-level value to the next until they
 * are reset. Each top-level write takes a checkpoint first, and on failure finish() returns output
 * and tables to it. Inner functions report failure as false, with the first error kept aside.
 */
#include "rtmp/amf/Writer.h"

#include "rtmp/amf/Markers.h"
#include "rtmp/amf/U29.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <variant>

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

// The low bits of a product depend only on the low bits of its factors, and the table picks
// buckets by low bits. Folding the upper half down lets the whole input affect them.
std::uint64_t mix(std::uint64_t h)
{
    h *= 0xFF51AFD7ED558CCDull;
    return h ^ (h >> 32);
}

// Equal bytes of two texts of length n. Member names and short values make up most strings
// written; up to 16 bytes they are compared as two overlapping words (never read past their
// end) instead of through a call.
inline bool sameBytes(const char *a, const char *b, std::size_t n)
{
    if (n >= 8) {
        if (n > 16)
            return std::memcmp(a, b, n) == 0;
        // For 8 to 16 bytes the two words together cover everything: with n = 11 they are bytes 0
        // to 7 and 3 to 10. XOR leaves zero only where the words agree, and OR joins both tests
        // into one comparison.
        return ((load64(a) ^ load64(b)) | (load64(a + n - 8) ^ load64(b + n - 8))) == 0;
    }
    if (n >= 4)
        return ((load32(a) ^ load32(b)) | (load32(a + n - 4) ^ load32(b + n - 4))) == 0;
    if (n == 0)
        return true;
    // One to three bytes are covered by first, middle and last. For n = 3 these are indices 0, 1
    // and 2; for n = 2 they are 0, 1 and 1; for n = 1 all are 0.
    return a[0] == b[0] && a[n / 2] == b[n / 2] && a[n - 1] == b[n - 1];
}

inline bool sameText(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && sameBytes(a.data(), b.data(), a.size());
}

// Short texts are copied as two overlapping words instead of through a call.
inline void copyText(std::uint8_t *to, const char *from, std::size_t n)
{
    // The destination must already have n bytes free. Where the two words overlap, both hold the
    // same source bytes, so the order of the stores does not affect the result: for n = 6, bytes 2
    // and 3 are simply written twice.
    if (n > 16) {
        std::memcpy(to, from, n);
    } else if (n >= 8) {
        std::uint64_t head = load64(from), tail = load64(from + n - 8);
        std::memcpy(to + n - 8, &tail, 8);
        std::memcpy(to, &head, 8);
    } else if (n >= 4) {
        std::uint32_t head = load32(from), tail = load32(from + n - 4);
        std::memcpy(to + n - 4, &tail, 4);
        std::memcpy(to, &head, 4);
    } else if (n > 0) {
        std::uint8_t first = std::uint8_t(from[0]), middle = std::uint8_t(from[n / 2]),
                     last = std::uint8_t(from[n - 1]);
        to[n - 1] = last;
        to[n / 2] = middle;
        to[0] = first;
    }
}

// AMF stores doubles most significant byte first. Shifting gives that order on any machine: i = 0
// takes the top byte with a shift of 56, and i = 7 the lowest with a shift of 0.
void storeU64(std::uint8_t *at, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        at[i] = std::uint8_t(v >> (56 - 8 * i));
}

void storeDouble(std::uint8_t *at, double v)
{
    storeU64(at, std::bit_cast<std::uint64_t>(v));
}

} // namespace

// StringTable

// Strings of up to 16 bytes take two multiplications, read as overlapping words and bytes
// (never past their end); longer ones run four independent lanes, so that a long text costs
// about a multiplication per 32 bytes rather than one chained per 8.
inline std::uint64_t Writer::StringTable::hash(std::string_view text)
{
    const char *p = text.data();
    std::size_t n = text.size();
    if (n > 16)
        return hashLong(text);
    // The length is part of the seed because the overlapping reads below cannot show it. "a", "aa"
    // and "aaa" all give the same three bytes to the last branch and would otherwise have the same
    // hash.
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ (n * 0xC2B2AE3D27D4EB4Full);
    if (n >= 8)
        return mix(mix(h ^ load64(p)) ^ load64(p + n - 8));
    if (n >= 4)
        return mix(mix(h ^ (std::uint64_t(load32(p)) << 32 | load32(p + n - 4))));
    if (n == 0)
        return mix(h);
    std::uint64_t w = std::uint8_t(p[0]) | std::uint64_t(std::uint8_t(p[n / 2])) << 8 |
                      std::uint64_t(std::uint8_t(p[n - 1])) << 16;
    return mix(mix(h ^ w));
}

// Expects more than 16 bytes, as hash() ensures, so the final read of 8 bytes before the end stays
// inside the text.
std::uint64_t Writer::StringTable::hashLong(std::string_view text)
{
    const char *p = text.data();
    const char *end = p + text.size();
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ (text.size() * 0xC2B2AE3D27D4EB4Full);
    if (text.size() >= 32) {
        std::uint64_t a = h, b = h ^ 0x2545F4914F6CDD1Dull, c = h ^ 0x9FB21C651E98DF25ull,
                      d = h ^ 0xD6E8FEB86659FD93ull;
        while (end - p >= 32) {
            a = mix(a ^ load64(p));
            b = mix(b ^ load64(p + 8));
            c = mix(c ^ load64(p + 16));
            d = mix(d ^ load64(p + 24));
            p += 32;
        }
        // Each lane is rotated by a different amount before it is merged, so that equal lane
        // values do not cancel out and the position of a block within its 32 bytes still matters.
        h = mix(mix(mix(a ^ std::rotl(b, 16)) ^ std::rotl(c, 32)) ^ std::rotl(d, 48));
    }
    // Stops with at most 8 bytes left for the last word. A text of 20 bytes takes words at 0 and
    // 8, then the one at 12; a text of 40 bytes takes one round of lanes, skips this loop and ends
    // with the word at 32.
    while (end - p > 8) {
        h = mix(h ^ load64(p));
        p += 8;
    }
    // The last word overlaps what came before unless the text ends on a word.
    return mix(mix(h ^ load64(end - 8)));
}

void Writer::StringTable::clear()
{
    // A table grown for one large body should not stay with a writer that goes on to small ones.
    if (buckets.capacity() > (std::size_t(1) << 16)) {
        entries = {};
        buckets = {};
    }
    entries.clear();
    buckets.clear();
}

// Returns the index of text among the strings already written, or -1 with slot set to the free
// bucket where it belongs. That slot holds only until the table changes, so add() must follow with
// nothing in between that could rehash. The table keeps offsets into out instead of copies of the
// text, which stay right when the buffer moves.
inline std::int64_t Writer::StringTable::find(const std::vector<std::uint8_t> &out,
                                              std::string_view text, std::uint64_t hash,
                                              std::size_t &slot) const
{
    slot = 0;
    // No buckets means no strings yet. The slot of 0 is not used in this case, because add() sees
    // a full table and rehashes.
    if (buckets.empty())
        return -1;
    std::size_t mask = buckets.size() - 1;
    auto tag = static_cast<std::uint32_t>(hash >> 32);
    const auto *bytes = reinterpret_cast<const char *>(out.data());
    // The low bits of the hash choose where probing starts, and the upper 32 are the tag that
    // rejects most other strings without touching their text. The probe ends because at least half
    // of the buckets are free. Wrapping with mask needs a bucket count that is a power of two.
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        Bucket bucket = buckets[i];
        if (bucket.entry == 0) {
            slot = i;
            return -1;
        }
        if (bucket.tag == tag) {
            const Entry &entry = entries[bucket.entry - 1];
            if (entry.length == text.size() &&
                sameBytes(bytes + entry.offset, text.data(), text.size()))
                return bucket.entry - 1;
        }
    }
}

// Checks a guessed index without hashing. The guess may be stale or may not be an index at all, so
// an index past the entries is simply a miss, and a match is confirmed on the bytes.
inline bool Writer::StringTable::holds(const std::vector<std::uint8_t> &out, std::size_t index,
                                       std::string_view text) const
{
    if (index >= entries.size())
        return false;
    const Entry &entry = entries[index];
    return entry.length == text.size() &&
           sameBytes(reinterpret_cast<const char *>(out.data()) + entry.offset, text.data(),
                     text.size());
}

void Writer::StringTable::place(std::uint32_t index)
{
    std::size_t mask = buckets.size() - 1;
    std::uint64_t hash = entries[index].hash;
    std::size_t i = hash & mask;
    while (buckets[i].entry != 0)
        i = (i + 1) & mask;
    // Stored as index + 1, since 0 marks a free bucket. The string with index 0 is therefore entry
    // 1, and find() subtracts it again.
    buckets[i] = Bucket{static_cast<std::uint32_t>(hash >> 32), index + 1};
}

// The capacity must be a power of two with room for more than the present entries. Hashes are kept
// in the entries, so moving them to new buckets does not read the output again.
void Writer::StringTable::rehash(std::size_t capacity)
{
    buckets.assign(capacity, Bucket{0, 0});
    for (std::uint32_t i = 0; i < entries.size(); ++i)
        place(i);
}

void Writer::StringTable::reserve(std::size_t count)
{
    // Half full at most, as add() keeps it.
    std::size_t wanted = (entries.size() + count) * 2;
    // With 20 strings present and 50 expected, wanted is 140. A table of 64 buckets then grows to
    // 256 at once, where add() would have rehashed at 128 and again at 256.
    if (wanted <= buckets.size())
        return;
    entries.reserve(entries.size() + count);
    rehash(std::bit_ceil(std::max<std::size_t>(64, wanted)));
}

inline void Writer::StringTable::add(std::size_t offset, std::size_t length, std::uint64_t hash,
                                     std::size_t slot)
{
    entries.push_back(
        Entry{static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(length), hash});
    auto index = static_cast<std::uint32_t>(entries.size() - 1);
    // Keeps the table at most half full. With 64 buckets the 32nd string still fits, as 64 is not
    // more than 64; the 33rd makes 66 and doubles the table. rehash() places the new entry with
    // the others, so slot is used only when the buckets stay as find() saw them.
    if (entries.size() * 2 > buckets.size())
        rehash(std::max<std::size_t>(64, buckets.size() * 2));
    else
        buckets[slot] = Bucket{static_cast<std::uint32_t>(hash >> 32), index + 1};
}

void Writer::StringTable::truncate(std::size_t count)
{
    if (count >= entries.size())
        return;
    entries.resize(count);
    // Buckets cannot just be emptied one by one: a gap in a run of occupied ones would end the
    // probe for strings stored behind it. All survivors are placed anew in a table of the same
    // size.
    rehash(buckets.size());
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
    // A null payload stands for a value that cannot occur twice, so it is never found. It also
    // could not be stored, because null marks a free slot.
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

// Expects a payload that is not null. Growth happens before the insertion, so a free slot always
// exists for the probe. The nested add() calls do not grow again, because the doubled table has
// room for all the old entries.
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

// Ends each top-level value, whether it succeeded or not. The identities go but the object counts
// stay, because the numbering goes on: after a value with 3 objects the next object is number 3,
// though it cannot refer back to the earlier ones by address. Resetting hasFailed lets the writer
// go on after an error.
Result<void> Writer::finish(bool ok, const Checkpoint &before)
{
    // Identities are only trusted within one top-level value: once the caller lets a value go,
    // its address may come back for another one.
    settle();
    amf3Identities.clear();
    amf0Identities.clear();
    if (!emptyNames.empty())
        emptyNames.clear();
    if (ok)
        return {};
    rollBack(before);
    hasFailed = false;
    return failure;
}

// Takes back everything written since the checkpoint, and what refers to it. Identities are
// cleared entirely since some may name objects that no longer exist, and the tables do not record
// which came later.
void Writer::rollBack(const Checkpoint &before)
{
    amf3Identities.clear();
    amf0Identities.clear();
    // Only a body inside the discarded bytes is forgotten. One that ended at or before the
    // checkpoint is still in the output and still forbids anything after it.
    if (opaqueEnd != NoOpaque && opaqueEnd > before.bytes)
        opaqueEnd = NoOpaque;
    written = before.bytes;
    settle();
    strings.truncate(before.strings);
    // The remembered indices could point past the truncated string table, or at strings that later
    // take the same numbers.
    recentNames.clear();
    amf3ObjectCount = before.objects;
    if (traits.size() > before.traits) {
        traits.resize(before.traits);
        rebuildTraitsIndex();
        lastTraits = -1;
    }
    amf0ObjectCount = before.amf0Objects;
}

// Keeps the first error and its position, since failures met while unwinding say less about the
// cause. It returns false so that callers can write return fail(...).
inline bool Writer::fail(ErrorCode code)
{
    if (!hasFailed) {
        hasFailed = true;
        failure = Error{code, written};
    }
    return false;
}

// The outermost value has depth 0, so a limit of 2 admits compounds at depths 0 and 1 and refuses
// those at depth 2.
inline bool Writer::enterCompound(std::size_t depth)
{
    return depth < limits.maxNestingDepth || fail(ErrorCode::NestingTooDeep);
}

// The caller must have checked the kind: std::get throws if data holds another payload type.
template<typename Payload>
inline const Payload &Writer::payloadOf(const Value &value)
{
    return *std::get<std::shared_ptr<Payload>>(value.data);
}

namespace {

// Payload held by no other Value, so that it cannot occur twice within one value being written.
template<typename Payload>
const void *sharedPayload(const std::shared_ptr<Payload> &payload)
{
    return payload.use_count() == 1 ? nullptr : payload.get();
}

} // namespace

// The address used to recognize a repeated payload, or null when it cannot repeat. Strings, dates
// and XML fall to the default, so they are never written as object references, although dates and
// XML still take a number in the AMF3 object table.
inline const void *Writer::sharedIdentity(const Value &value)
{
    switch (value.kind) {
    case Value::Type::Array:
        return sharedPayload(std::get<std::shared_ptr<Value::Array>>(value.data));
    case Value::Type::Object:
        return sharedPayload(std::get<std::shared_ptr<Value::Object>>(value.data));
    case Value::Type::ByteArray:
        return sharedPayload(std::get<std::shared_ptr<Value::Bytes>>(value.data));
    case Value::Type::IntVector:
        return sharedPayload(std::get<std::shared_ptr<Value::IntVector>>(value.data));
    case Value::Type::UIntVector:
        return sharedPayload(std::get<std::shared_ptr<Value::UIntVector>>(value.data));
    case Value::Type::DoubleVector:
        return sharedPayload(std::get<std::shared_ptr<Value::DoubleVector>>(value.data));
    case Value::Type::ObjectVector:
        return sharedPayload(std::get<std::shared_ptr<Value::ObjectVector>>(value.data));
    case Value::Type::Dictionary:
        return sharedPayload(std::get<std::shared_ptr<Value::Dictionary>>(value.data));
    default:
        return nullptr;
    }
}

// Makes count bytes available at the end of the output without claiming them. The caller stores
// what it needs and advances written itself. The pointer is good only until the next call that may
// grow the buffer.
inline std::uint8_t *Writer::ahead(std::size_t count)
{
    if (out.size() - written < count)
        grow(count);
    return out.data() + written;
}

inline std::uint8_t *Writer::room(std::size_t count)
{
    std::uint8_t *at = ahead(count);
    written += count;
    return at;
}

void Writer::grow(std::size_t count)
{
    // Capacity doubles, but only a stretch past the end is zeroed each time, so that a body
    // built from many small writes does not clear its whole buffer for each of them, and the
    // stretch is still in cache when it is written.
    std::size_t needed = written + count;
    if (needed > out.capacity())
        out.reserve(std::max({needed, out.capacity() * 2, std::size_t(256)}));
    // With 10000 bytes of capacity, 100 written and 10 needed, the size becomes 4196. On an empty
    // buffer 256 bytes are reserved and the size is held to that. The capacity is at least needed
    // by now, so the minimum never cuts into the request.
    out.resize(std::min(out.capacity(), std::max(needed, written + 4096)));
}

// A rough size for reserving memory, not a bound: lengths are counted as four bytes, references
// are not foreseen and depth stops the descent. A wrong guess costs memory or a later growth,
// never correctness.
std::size_t Writer::estimateAmf3(const Value &value, int depth)
{
    // A few items stand for the rest: rows of a list look alike.
    static constexpr std::size_t Sample = 4;
    auto sampled = [depth](const auto &items, auto size) {
        std::size_t n = std::min(items.size(), Sample);
        std::size_t sum = 0;
        for (std::size_t i = 0; i < n; ++i)
            sum += size(items[i], depth - 1);
        // The average is taken first and rounds down. If 4 sampled items add up to 38, the average
        // is 9, and 1000 items are estimated at 9000 bytes.
        return n == 0 ? 0 : sum / n * items.size();
    };
    auto item = [](const Value &v, int d) { return estimateAmf3(v, d); };
    auto member = [](const Value::Member &m, int d) {
        return m.first.size() + 2 + estimateAmf3(m.second, d);
    };
    switch (value.kind) {
    case Value::Type::Integer:
        return 5;
    case Value::Type::Number:
    case Value::Type::Date:
        return 9;
    case Value::Type::String:
    case Value::Type::Xml:
    case Value::Type::XmlDocument:
        return 5 + std::get<std::string>(value.data).size();
    case Value::Type::ByteArray:
        return 5 + payloadOf<Value::Bytes>(value).size();
    case Value::Type::IntVector:
        return 6 + 4 * payloadOf<Value::IntVector>(value).items.size();
    case Value::Type::UIntVector:
        return 6 + 4 * payloadOf<Value::UIntVector>(value).items.size();
    case Value::Type::DoubleVector:
        return 6 + 8 * payloadOf<Value::DoubleVector>(value).items.size();
    case Value::Type::Array:
        // At the depth limit a container counts as a flat 16 bytes. This bounds the work, as each
        // level looks at no more than a few items per list, and also ends the walk on a payload
        // that contains itself.
        if (depth <= 0)
            return 16;
        return 6 + sampled(payloadOf<Value::Array>(value).dense, item) +
               sampled(payloadOf<Value::Array>(value).assoc, member);
    case Value::Type::Object:
        if (depth <= 0)
            return 16;
        return 6 + payloadOf<Value::Object>(value).className.size() +
               sampled(payloadOf<Value::Object>(value).members, member);
    case Value::Type::ObjectVector:
        if (depth <= 0)
            return 16;
        return 8 + sampled(payloadOf<Value::ObjectVector>(value).items, item);
    case Value::Type::Dictionary:
        if (depth <= 0)
            return 16;
        return 6 + sampled(payloadOf<Value::Dictionary>(value).entries,
                           [](const std::pair<Value, Value> &entry, int d) {
                               return estimateAmf3(entry.first, d) + estimateAmf3(entry.second, d);
                           });
    default:
        return 1;
    }
}

void Writer::reserveFor(const Value &value)
{
    // Small values grow the output as they go; a large one is sized once, up to a bound, so
    // that a guess gone wrong cannot claim much memory.
    constexpr std::size_t Worth = 4096;
    constexpr std::size_t Bound = 4u << 20;
    if (!value.isCompound())
        return;
    std::size_t guess = std::min(estimateAmf3(value, 3), Bound);
    // Only capacity is reserved; the size stays at written, so nothing is zeroed here and grow()
    // finds the space when it is needed.
    if (guess > Worth && written + guess > out.capacity())
        out.reserve(written + guess);
}

void Writer::settle()
{
    out.resize(written);
}

inline void Writer::put(const void *data, std::size_t size)
{
    // An empty string or vector may give a null pointer, which memcpy must not receive even for 0
    // bytes.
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
    storeDouble(room(8), v);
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
    // Tested before the length goes out, so a text of 65536 bytes or more leaves the output as it
    // was. No rollback is needed, and the error is returned without marking the writer as failed.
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

// A U29 takes at most 4 bytes. That many are made available, and storeU29() reports how many it
// used.
inline void Writer::u29(std::uint32_t v)
{
    written += storeU29(ahead(4), v);
}

std::vector<std::uint8_t> Writer::take()
{
    settle();
    // The output may have been sized from a guess that went far wrong.
    if (out.capacity() > 2 * out.size() + 4096)
        out.shrink_to_fit();
    std::vector<std::uint8_t> body = std::move(out);
    // The string table holds offsets into the buffer that has just left, so the tables must be
    // emptied with it. It also puts the moved-from vector back into a known state.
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

// Clears everything that gives AMF3 indices their meaning, so that the next string, object and
// traits count from 0 again. The bytes already written and the AMF0 object numbers are untouched.
// The tables belong together: resetting one alone would mix two numberings.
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

// A body that ends exactly at written is still the last thing in the output and does not count as
// followed.
bool Writer::opaqueFollowed() const
{
    return opaqueEnd != NoOpaque && written > opaqueEnd;
}

// opaqueEnd outlives a single value, so after such a body further top-level values fail too, until
// clear() or take() starts a new output.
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
    // The second test tells a body within this value from one left by an earlier value. Encoding
    // again as AMF3 helps only in the first case; in the other the check below fails the write.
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
    reserveFor(value);
    putU8(m0::SwitchToAmf3);
    bool ok = amf3(value, 0);
    return finish(ok && checkOpaque(), before);
}

Result<void> Writer::writeAmf3(const Value &value)
{
    Checkpoint before = checkpoint();
    reserveFor(value);
    bool ok = amf3(value, 0);
    return finish(ok && checkOpaque(), before);
}

Result<std::vector<std::uint8_t>> Writer::encodeAmf0(const Value &value, const Limits &limits)
{
    // A new writer starts with empty tables, so the result refers to nothing outside itself and
    // can be decoded alone.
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
    // Texts of up to 65535 bytes take the 16-bit length, longer ones the 32-bit form. A type that
    // has only the long form passes the same marker twice and skips the first branch, as
    // XmlDocument does.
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

// Decides whether AMF0 can carry this array or object without losing anything; if not, amf0()
// switches to AMF3 for it. Only the container itself is judged here, as its contents are asked
// again when they are written.
bool Writer::amf0Expressible(const Value &value, std::size_t depth)
{
    auto keysFit = [](const std::vector<Value::Member> &members) {
        return std::all_of(members.begin(), members.end(),
                           [](const Value::Member &m) { return m.first.size() <= U16Max; });
    };
    if (value.isArray()) {
        const auto &array = value.asArray();
        // AMF0 arrays are either a list of items or a list of named members, so one that holds
        // both has no AMF0 form.
        if (!array.dense.empty() && !array.assoc.empty())
            return false;
        return array.dense.size() <= U32Max && array.assoc.size() <= U32Max && keysFit(array.assoc);
    }
    if (value.isObject()) {
        const auto &object = value.asObject();
        if (object.externalizable || object.className.size() > U16Max || !keysFit(object.members))
            return false;
        // A typed object has no way to say which members are dynamic, so a named class qualifies
        // only if its members are all sealed. With sealedCount 2 and 3 members it goes as AMF3.
        bool sealedOnly = !object.dynamic && object.sealedCount == object.members.size();
        if (object.className.empty()) {
            // A typed object with an empty class name reads as sealed members without a class.
            // Such objects go as AMF3, which keeps them apart from anonymous ones, unless that
            // cannot carry what they hold; then they go back as they came.
            return (object.dynamic && object.sealedCount == 0) ||
                   (sealedOnly && needsEmptyName(value, depth));
        }
        return sealedOnly;
    }
    return false;
}

// Tells whether writing this value as AMF3 would fail on an empty member name, which there ends
// the member list. amf0Expressible() uses the answer to keep an object with an empty class name in
// AMF0.
bool Writer::needsEmptyName(const Value &value, std::size_t depth)
{
    if (!value.isCompound() || depth >= limits.maxNestingDepth)
        return false;
    // Payloads met again (a graph of references, nested objects each asking for their
    // contents) are looked at once per value written.
    auto [known, fresh] = emptyNames.try_emplace(value.identity(), false);
    if (!fresh)
        return known->second;
    auto holds = [&](const Value &inner) { return needsEmptyName(inner, depth + 1); };
    auto named = [&](const std::vector<Value::Member> &members, std::size_t first) {
        for (std::size_t i = 0; i < members.size(); ++i) {
            // Sealed names travel with the traits and may be empty, so names count only from first
            // on. The contents of all members are searched. With 3 members and first at 2, only
            // the last name is tested.
            if ((i >= first && members[i].first.empty()) || holds(members[i].second))
                return true;
        }
        return false;
    };
    bool found = false;
    switch (value.type()) {
    case Value::Type::Array:
        found = named(value.asArray().assoc, 0) ||
                std::any_of(value.asArray().dense.begin(), value.asArray().dense.end(), holds);
        break;
    case Value::Type::Object: {
        const auto &object = value.asObject();
        if (object.externalizable) {
            // Mirrors what amf3Object() writes of it: the wrapped value alone.
            if (markers::isWrapperClass(object.className))
                found = value.contains("source")
                            ? holds(value.get("source"))
                            : !object.members.empty() && holds(object.members.front().second);
        } else {
            found = named(object.members, std::min(object.sealedCount, object.members.size()));
        }
        break;
    }
    case Value::Type::ObjectVector: {
        const auto &items = value.asObjectVector().items;
        found = std::any_of(items.begin(), items.end(), holds);
        break;
    }
    case Value::Type::Dictionary:
        for (const auto &entry : value.asDictionary().entries)
            found = found || holds(entry.first) || holds(entry.second);
        break;
    default:
        break;
    }
    // The recursion may have added entries and so invalidated known, which is why the result is
    // stored by key again.
    emptyNames[value.identity()] = found;
    return found;
}

bool Writer::amf0Members(const std::vector<Value::Member> &members, std::size_t depth, bool ecma)
{
    for (const auto &member : members) {
        // The cast loses nothing, because amf0Expressible() has already refused names longer than
        // 65535 bytes.
        putU16(static_cast<std::uint16_t>(member.first.size()));
        put(member.first.data(), member.first.size());
        if (!amf0(member.second, depth + 1))
            return false;
    }
    // An ECMA array whose last member ends in an externalized body cannot have an end marker
    // after it; readers take the end of the body for the end of the array.
    if (ecma && opaqueEnd == written)
        return true;
    // The end is an empty name, two zero bytes of length, followed by the end marker.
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
        if (!amf0Expressible(value, depth))
            break;
        const void *identity = sharedIdentity(value);
        std::int64_t known = amf0Identities.find(identity);
        // A reference has only 16 bits for its index. An object with number 65536 or more is known
        // but cannot be named, so it is written out again.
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
        // Registered before its contents, as numbers follow the order in which objects begin: the
        // outer one gets 0 and the first inside it gets 1. A payload that contains itself thus
        // finds its own number and becomes a reference. Objects that are not shared are counted
        // too, or later references would be off.
        if (identity)
            amf0Identities.add(identity, static_cast<std::uint32_t>(amf0ObjectCount));
        ++amf0ObjectCount;
        if (value.isObject()) {
            const auto &object = value.asObject();
            if (object.className.empty() && object.dynamic) {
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
        // Named entries imply that there are no dense items, as amf0Expressible() refused a mix.
        // An array with neither goes out as a strict array of length 0.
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
    // Reached by types without an AMF0 form, such as byte arrays, vectors and dictionaries, and by
    // containers that amf0Expressible() refused. The depth is passed on, so the nesting limit
    // counts across both formats.
    putU8(m0::SwitchToAmf3);
    return amf3(value, depth);
}

// AMF3

// Scalars and strings, most of what a body holds, are written here without a call; the rest
// goes to amf3Object() and amf3Compound().
inline bool Writer::amf3(const Value &value, std::size_t depth)
{
    switch (value.kind) {
    case Value::Type::Number: {
        std::uint8_t *at = ahead(9);
        at[0] = m3::Double;
        storeDouble(at + 1, std::get<double>(value.data));
        written += 9;
        return true;
    }
    case Value::Type::Integer: {
        std::int32_t i = std::get<std::int32_t>(value.data);
        std::uint8_t *at = ahead(9);
        // AMF3 integers have 29 bits with the sign, so values outside that range travel as
        // doubles, which hold every 32-bit integer exactly. A reader then sees a Number. The 9
        // bytes made available suffice for either form.
        if (i >= m3::IntegerMin && i <= m3::IntegerMax) {
            at[0] = m3::Integer;
            written += 1 + storeU29(at + 1, static_cast<std::uint32_t>(i));
        } else {
            at[0] = m3::Double;
            storeDouble(at + 1, i);
            written += 9;
        }
        return true;
    }
    case Value::Type::String:
        putU8(m3::String);
        return amf3String(std::get<std::string>(value.data));
    case Value::Type::Boolean:
        putU8(std::get<bool>(value.data) ? m3::True : m3::False);
        return true;
    case Value::Type::Null:
        putU8(m3::Null);
        return true;
    case Value::Type::Undefined:
    case Value::Type::Unsupported:
        putU8(m3::Undefined);
        return true;
    case Value::Type::Object:
        return amf3Object(value, depth);
    default:
        return amf3Compound(value, depth);
    }
}

// Stores marker and value at a given place and returns the position after them, or null with
// nothing stored if the value is not a plain scalar. The caller must have 9 bytes free there and
// advance written itself. The encodings must stay the same as those in amf3().
inline std::uint8_t *Writer::storeScalar(std::uint8_t *at, const Value &value)
{
    switch (value.kind) {
    case Value::Type::Number:
        at[0] = m3::Double;
        storeDouble(at + 1, std::get<double>(value.data));
        return at + 9;
    case Value::Type::Integer: {
        std::int32_t i = std::get<std::int32_t>(value.data);
        if (i >= m3::IntegerMin && i <= m3::IntegerMax) {
            at[0] = m3::Integer;
            return at + 1 + storeU29(at + 1, static_cast<std::uint32_t>(i));
        }
        at[0] = m3::Double;
        storeDouble(at + 1, i);
        return at + 9;
    }
    case Value::Type::Boolean:
        at[0] = std::get<bool>(value.data) ? m3::True : m3::False;
        return at + 1;
    case Value::Type::Null:
        at[0] = m3::Null;
        return at + 1;
    case Value::Type::Undefined:
    case Value::Type::Unsupported:
        at[0] = m3::Undefined;
        return at + 1;
    default:
        return nullptr;
    }
}

const Value *Writer::amf3Scalars(const Value *item, const Value *end)
{
    // The run is stored through a local cursor, which stays in a register, rather than through
    // written, which every store could alias.
    static constexpr std::size_t Batch = 256;
    while (item != end) {
        const Value *stop = item + std::min<std::size_t>(std::size_t(end - item), Batch);
        // Room is claimed for the largest case, 9 bytes per item or 2304 for a full batch. Only
        // what was stored is added to written, and the rest serves the next batch.
        std::uint8_t *start = ahead(9 * std::size_t(stop - item));
        std::uint8_t *at = start;
        for (; item != stop; ++item) {
            std::uint8_t *next = storeScalar(at, *item);
            if (!next)
                break;
            at = next;
        }
        written += std::size_t(at - start);
        // Stopping short of the batch means a value that is not a scalar. It is returned as the
        // next item for the caller to write.
        if (item != stop)
            break;
    }
    return item;
}

bool Writer::amf3Items(const std::vector<Value> &items, std::size_t depth)
{
    const Value *item = items.data();
    const Value *end = item + items.size();
    while (item != end) {
        switch (item->kind) {
        case Value::Type::Number:
        case Value::Type::Integer:
        case Value::Type::Boolean:
        case Value::Type::Null:
            // storeScalar() takes each of these four kinds, so the run is at least one item long
            // and the loop always advances. Another kind goes through amf3() one at a time, unless
            // it is an Undefined or Unsupported inside a run.
            item = amf3Scalars(item, end);
            break;
        default:
            if (!amf3(*item, depth))
                return false;
            ++item;
            break;
        }
    }
    return true;
}

inline bool Writer::amf3String(std::string_view text, std::uint32_t &index)
{
    // The empty string is written as length 0 with the inline bit, 0x01. It never gets a table
    // index, here or in a reader, so adding it would shift all later references.
    if (text.empty()) {
        index = NoString;
        putU8(0x01);
        return true;
    }
    // One hash serves the lookup and, for a new string, the table entry.
    std::uint64_t hash = StringTable::hash(text);
    std::size_t slot = 0;
    std::int64_t known = strings.find(out, text, hash, slot);
    if (known < 0)
        return amf3NewString(text, hash, slot, index);
    index = static_cast<std::uint32_t>(known);
    // A low bit of 0 marks a reference: string 5 is written as 10.
    u29(index << 1);
    return true;
}

bool Writer::amf3NewString(std::string_view text, std::uint64_t hash, std::size_t slot,
                           std::uint32_t &index)
{
    index = NoString;
    // The second test keeps the offset within the 32 bits that the string table stores. The 4 is
    // the largest size of the length header.
    if (text.size() > m3::LengthMax || written + text.size() + 4 > U32Max)
        return fail(ErrorCode::NotEncodable);
    // A full table is an error even though the text itself could be written, because every inline
    // string takes an index.
    if (strings.size() >= limits.maxStringReferences)
        return fail(ErrorCode::ReferenceTableFull);
    std::uint8_t *at = ahead(text.size() + 4);
    // A low bit of 1 marks an inline string: "abc" has length 3 and gets the header 7. The
    // recorded offset is that of the text after the header, as find() compares against the text
    // alone.
    std::size_t header = storeU29(at, static_cast<std::uint32_t>(text.size() << 1) | 1);
    copyText(at + header, text.data(), text.size());
    std::size_t offset = written + header;
    written = offset + text.size();
    index = static_cast<std::uint32_t>(strings.size());
    strings.add(offset, text.size(), hash, slot);
    return true;
}

bool Writer::amf3String(std::string_view text)
{
    std::uint32_t index = NoString;
    return amf3String(text, index);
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

// Covers the same properties that sameTraits() compares. If a property counted there were left out
// of the hash, lookups would only collide more; one hashed but not compared could make equal
// traits miss each other. Multiplying by 31 makes the order of the names matter.
std::size_t Writer::traitsHash(const Value::Object &object, std::size_t sealed, bool dynamic)
{
    std::size_t h = StringTable::hash(object.className) ^ (sealed * 0x9E3779B97F4A7C15ull) ^
                    (dynamic ? 0x5bd1e995u : 0) ^ (object.externalizable ? 0x27d4eb2du : 0);
    for (std::size_t i = 0; i < sealed; ++i)
        h = h * 31 + StringTable::hash(object.members[i].first);
    return h;
}

// Expects sealed to be no more than the number of members. The flags, the count and the class name
// are compared before the member names, so different classes are usually told apart early.
inline bool Writer::sameTraits(const TraitsKey &key, const Value::Object &object,
                               std::size_t sealed, bool dynamic)
{
    if (key.externalizable != object.externalizable || key.dynamic != dynamic ||
        key.sealedNames.size() != sealed || !sameText(key.className, object.className))
        return false;
    for (std::size_t i = 0; i < sealed; ++i) {
        if (!sameText(key.sealedNames[i], object.members[i].first))
            return false;
    }
    return true;
}

// Used after traits have been cut back: entries for the removed ones would index past the end of
// the list.
void Writer::rebuildTraitsIndex()
{
    traitsByHash.clear();
    for (std::uint32_t i = 0; i < traits.size(); ++i)
        traitsByHash.emplace(traits[i].hash, i);
}

inline bool Writer::amf3Traits(const Value::Object &object, std::size_t sealed, bool dynamic)
{
    // Objects of one kind tend to come in runs (the rows of a list).
    if (lastTraits >= 0 && std::size_t(lastTraits) < traits.size() &&
        sameTraits(traits[std::size_t(lastTraits)], object, sealed, dynamic)) {
        // The two low bits 01 mean an inline object with traits already sent, and the index sits
        // above them. Traits number 3 give 13.
        u29((static_cast<std::uint32_t>(lastTraits) << 2) | 0x01);
        return true;
    }
    return amf3TraitsLookup(object, sealed, dynamic);
}

bool Writer::amf3TraitsLookup(const Value::Object &object, std::size_t sealed, bool dynamic)
{
    std::size_t hash = traitsHash(object, sealed, dynamic);
    auto [first, last] = traitsByHash.equal_range(hash);
    // Different traits can share a hash, so each candidate is compared in full.
    for (auto it = first; it != last; ++it) {
        if (sameTraits(traits[it->second], object, sealed, dynamic)) {
            lastTraits = it->second;
            u29((it->second << 2) | 0x01);
            return true;
        }
    }
    // The sealed count shares its U29 with four flag bits and has to fit into what is left above
    // them.
    if (sealed > (m3::U29Max >> 4))
        return fail(ErrorCode::NotEncodable);
    if (traits.size() >= limits.maxTraitReferences)
        return fail(ErrorCode::ReferenceTableFull);
    TraitsKey key;
    key.className = object.className;
    key.dynamic = dynamic;
    key.externalizable = object.externalizable;
    key.hash = hash;
    key.sealedNames.reserve(sealed);
    for (std::size_t i = 0; i < sealed; ++i)
        key.sealedNames.push_back(object.members[i].first);
    // Entered before the class and member names are written. If one of those fails, the whole
    // value fails and rollBack() removes the entry.
    traitsByHash.emplace(hash, static_cast<std::uint32_t>(traits.size()));
    lastTraits = std::int64_t(traits.size());
    traits.push_back(std::move(key));

    // An externalizable class sends no member names and no count, so its header is a constant. For
    // others, 2 sealed members and the dynamic flag give 0x03 | 0x08 | 0x20, or 0x2B.
    if (object.externalizable)
        u29(0x07);
    else
        u29(0x03 | (dynamic ? 0x08 : 0) | static_cast<std::uint32_t>(sealed << 4));
    if (!amf3String(object.className))
        return false;
    if (sealed > 8)
        strings.reserve(std::min(sealed, limits.maxStringReferences));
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
    const auto &payload = std::get<std::shared_ptr<Value::Object>>(value.data);
    if (const void *identity = sharedPayload(payload)) {
        std::int64_t known = amf3Identities.find(identity);
        if (known >= 0) {
            u29(static_cast<std::uint32_t>(known) << 1);
            return true;
        }
        // The limit is tested only after the lookup has missed, so a full table still allows
        // references to objects already in it.
        if (amf3ObjectCount >= limits.maxObjectReferences)
            return fail(ErrorCode::ReferenceTableFull);
        amf3Identities.add(identity, static_cast<std::uint32_t>(amf3ObjectCount));
    } else if (amf3ObjectCount >= limits.maxObjectReferences) {
        return fail(ErrorCode::ReferenceTableFull);
    }
    // The number is taken before any member is written, so nested objects get higher numbers, in
    // the order in which they begin.
    ++amf3ObjectCount;
    const Value::Object &object = *payload;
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
        // Set even if the body is empty, since a reader would still take whatever follows as part
        // of it.
        opaqueEnd = written;
        return true;
    }
    const auto &members = object.members;
    std::size_t sealed = std::min(object.sealedCount, members.size());
    // Members past the sealed ones can only travel as dynamic members.
    bool dynamic = object.dynamic || members.size() > sealed;
    if (!amf3Traits(object, sealed, dynamic))
        return false;
    for (std::size_t i = 0; i < sealed; ++i) {
        if (!amf3(members[i].second, depth + 1))
            return false;
    }
    if (!dynamic)
        return true;
    // Names of a large object are mostly new: the table is sized for them at once.
    if (members.size() - sealed > 8)
        strings.reserve(std::min(members.size() - sealed, limits.maxStringReferences));
    for (std::size_t i = sealed; i < members.size(); ++i) {
        const auto &member = members[i];
        // An empty name would end the member list.
        if (member.first.empty())
            return fail(ErrorCode::NotEncodable);
        std::size_t position = i - sealed;
        // The name at this position in an object written earlier is likely to be the same one
        // again. Nested objects share the list and may overwrite it between two members, which
        // does no harm: holds() checks the text, and a miss takes the normal path.
        std::uint32_t hint = position < recentNames.size() ? recentNames[position] : NoString;
        if (strings.holds(out, hint, member.first)) {
            // A row like the one before: its name by position and, if it is a scalar, its
            // value, stored in one go.
            std::uint8_t *at = ahead(4 + 9);
            std::uint8_t *name = at + storeU29(at, hint << 1);
            if (std::uint8_t *next = storeScalar(name, member.second)) {
                written += std::size_t(next - at);
                continue;
            }
            // The value was not a scalar and nothing was stored for it, so only the name reference
            // is claimed and amf3() below writes the value.
            written += std::size_t(name - at);
        } else {
            std::uint32_t index = NoString;
            if (!amf3String(member.first, index))
                return false;
            // Positions past the limit are not remembered, so the list stays small for an object
            // with very many members. Their names go through the hash lookup each time.
            if (position < MaxRecentNames) {
                if (position >= recentNames.size())
                    recentNames.resize(position + 1, NoString);
                recentNames[position] = index;
            }
        }
        if (!amf3(member.second, depth + 1))
            return false;
    }
    // An empty name closes the dynamic members. Objects without any returned earlier, because
    // their traits promise no such list.
    putU8(0x01);
    return true;
}

bool Writer::amf3Compound(const Value &value, std::size_t depth)
{
    // True if the value may go on: there is room for one more object, or the payload is already
    // known and will be a reference, which takes no number. Otherwise it records the error. It has
    // to run before amf3Reference(), which adds without a check.
    auto newSlot = [this, &value]() {
        return amf3ObjectCount < limits.maxObjectReferences ||
               amf3Identities.find(sharedIdentity(value)) >= 0 ||
               fail(ErrorCode::ReferenceTableFull);
    };
    // Writes a byte length or an item count with the inline bit, so 3 becomes 7. The test comes
    // first, as a larger number would lose its upper bits in the shift and cast.
    auto length = [this](std::size_t n) {
        if (n > m3::LengthMax)
            return fail(ErrorCode::NotEncodable);
        u29(static_cast<std::uint32_t>(n << 1) | 1);
        return true;
    };

    switch (value.kind) {
    case Value::Type::XmlDocument:
    case Value::Type::Xml: {
        putU8(value.kind == Value::Type::Xml ? m3::Xml : m3::XmlDocument);
        if (!newSlot())
            return false;
        // The result is ignored because XML has no shared identity here and is always written in
        // full. The call is needed for the number it takes in the object table.
        amf3Reference(value);
        const std::string &text = std::get<std::string>(value.data);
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
        // Just the inline bit: a date has no length, and the milliseconds follow directly.
        u29(1);
        putDouble(std::get<Value::Date>(value.data).milliseconds);
        return true;
    case Value::Type::ByteArray: {
        putU8(m3::ByteArray);
        if (!newSlot())
            return false;
        if (amf3Reference(value))
            return true;
        const auto &bytes = payloadOf<Value::Bytes>(value);
        if (!length(bytes.size()))
            return false;
        put(bytes.data(), bytes.size());
        return true;
    }
    case Value::Type::IntVector:
    case Value::Type::UIntVector: {
        bool isInt = value.kind == Value::Type::IntVector;
        putU8(isInt ? m3::IntVector : m3::UIntVector);
        if (!newSlot())
            return false;
        if (amf3Reference(value))
            return true;
        std::size_t count = isInt ? payloadOf<Value::IntVector>(value).items.size()
                                  : payloadOf<Value::UIntVector>(value).items.size();
        if (!length(count))
            return false;
        putU8((isInt ? payloadOf<Value::IntVector>(value).fixed
                     : payloadOf<Value::UIntVector>(value).fixed)
                  ? 1
                  : 0);
        // All items are claimed at once and written through one pointer. This holds because
        // nothing inside the loop writes to the output by another way, which could move the
        // buffer.
        std::uint8_t *at = room(4 * count);
        for (std::size_t i = 0; i < count; ++i, at += 4) {
            auto item =
                isInt ? static_cast<std::uint32_t>(payloadOf<Value::IntVector>(value).items[i])
                      : payloadOf<Value::UIntVector>(value).items[i];
            for (int b = 0; b < 4; ++b)
                at[b] = std::uint8_t(item >> (24 - 8 * b));
        }
        return true;
    }
    case Value::Type::DoubleVector: {
        putU8(m3::DoubleVector);
        if (!newSlot())
            return false;
        if (amf3Reference(value))
            return true;
        const auto &vector = payloadOf<Value::DoubleVector>(value);
        if (!length(vector.items.size()))
            return false;
        putU8(vector.fixed ? 1 : 0);
        std::uint8_t *at = room(8 * vector.items.size());
        for (double d : vector.items) {
            storeDouble(at, d);
            at += 8;
        }
        return true;
    }
    case Value::Type::ObjectVector: {
        putU8(m3::ObjectVector);
        if (!enterCompound(depth) || !newSlot())
            return false;
        if (amf3Reference(value))
            return true;
        const auto &vector = payloadOf<Value::ObjectVector>(value);
        if (!length(vector.items.size()))
            return false;
        putU8(vector.fixed ? 1 : 0);
        if (!amf3String(vector.typeName))
            return false;
        return amf3Items(vector.items, depth + 1);
    }
    case Value::Type::Dictionary: {
        putU8(m3::Dictionary);
        if (!enterCompound(depth) || !newSlot())
            return false;
        if (amf3Reference(value))
            return true;
        const auto &dictionary = payloadOf<Value::Dictionary>(value);
        if (!length(dictionary.entries.size()))
            return false;
        putU8(dictionary.weakKeys ? 1 : 0);
        // Each key is directly followed by its value, and the count above is one per pair. Keys
        // may be of any type and are written like other values, so a shared key becomes a
        // reference.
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
        const auto &array = payloadOf<Value::Array>(value);
        // The dense length goes out first, then the named entries with their end mark, and the
        // dense items last. ValueView finds them in that same order.
        if (!length(array.dense.size()))
            return false;
        if (array.assoc.size() > 8)
            strings.reserve(std::min(array.assoc.size(), limits.maxStringReferences));
        for (const auto &member : array.assoc) {
            // An empty name would read as the end of the named entries, and the rest would be
            // taken for dense items.
            if (member.first.empty())
                return fail(ErrorCode::NotEncodable);
            if (!amf3String(member.first) || !amf3(member.second, depth + 1))
                return false;
        }
        // The end mark is needed even without named entries, since a reader looks for a name
        // before the first dense item.
        putU8(0x01);
        return amf3Items(array.dense, depth + 1);
    }
    default:
        break;
    }
    // Scalars, strings and objects are handled by amf3() and do not come here. A kind that no case
    // above knows fails the write instead of producing bytes that cannot be read.
    return fail(ErrorCode::NotEncodable);
}

} // namespace rtmp::amf
