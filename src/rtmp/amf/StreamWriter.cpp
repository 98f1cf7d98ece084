/*
 * Encodes AMF3 values straight into a byte buffer, without building a tree of values first. A
 * write first asks the state whether a value or key may stand here, then makes room and moves the
 * cursor; opening an object or array saves the surrounding state in a frame. Repeated strings and
 * traits become references, through a table of strings that looks into the bytes already written
 * and through indices cached per handle. The first failure sticks and makes body() and take()
 * return an error, until clear() starts a new body with fresh reference numbers.
 */
#include "rtmp/amf/StreamWriter.h"

#include <algorithm>
#include <atomic>

namespace rtmp::amf {

namespace m3 = markers::amf3;

namespace {

// Offsets into the body are kept in 32 bits, as the table of strings found in it does.
constexpr std::size_t MaxBody = 0xFFFFFFFFu;
// A guess from an array's first item sizes the output at most this far ahead, so that an
// unusual first item cannot claim much memory.
constexpr std::size_t MaxGuess = 4u << 20;
// Arrays whose guessed remainder is this many bytes or fewer are left to the normal growth of the
// buffer.
constexpr std::size_t WorthGuessing = 4096;
// Arrays with fewer items than this are not sampled at all.
constexpr std::size_t SampledArray = 16;
// Stands for the index of the empty string, which has none.
constexpr std::uint32_t NoIndex = 0xFFFFFFFFu;
// Handles are meant for the few texts and kinds of object that rows repeat; a writer asked
// for more hands out ones that every write refuses.
constexpr std::size_t MaxHandles = 1u << 16;

// Copying through memcpy permits any alignment. The result depends on the byte order of the
// machine, which does no harm because hashes and comparisons stay in memory and are not written to
// the body.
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

// Spreads the input over the whole word: tables pick a bucket by the low bits, and the table of
// long texts also keeps the high 32 bits as a tag.
inline std::uint64_t fold(std::uint64_t h)
{
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93ull;
    return h ^ (h >> 29);
}

// Short lengths are compared with two loads that may overlap, which avoids a loop. With n = 11 the
// loads cover bytes 0 to 7 and 3 to 10. For one to three bytes the first, middle and last are
// enough: n = 2 looks at bytes 0, 1 and 1.
inline bool sameBytes(const char *a, const char *b, std::size_t n)
{
    if (n > 16)
        return std::memcmp(a, b, n) == 0;
    if (n >= 8)
        return ((load64(a) ^ load64(b)) | (load64(a + n - 8) ^ load64(b + n - 8))) == 0;
    if (n >= 4)
        return ((load32(a) ^ load32(b)) | (load32(a + n - 4) ^ load32(b + n - 4))) == 0;
    return n == 0 || (a[0] == b[0] && a[n / 2] == b[n / 2] && a[n - 1] == b[n - 1]);
}

// Writers are told apart so that a handle of one is refused by another.
std::uint32_t nextWriterId()
{
    // The counter is shared by all threads, hence atomic. When it wraps, zero is skipped, so no
    // writer gets id 0.
    static std::atomic<std::uint32_t> last{0};
    std::uint32_t id;
    do {
        id = ++last;
    } while (id == 0);
    return id;
}

} // namespace

// StringTable

std::uint64_t StreamWriter::StringTable::hash(std::string_view text)
{
    const char *p = text.data();
    std::size_t n = text.size();
    if (n <= ShortText)
        return shortHash(shortKey(p, n), n);
    // Two lanes, so that a long text costs about one multiplication per 16 bytes.
    std::uint64_t seed = 0x9E3779B97F4A7C15ull ^ (n * 0xC2B2AE3D27D4EB4Full);
    std::uint64_t x = seed, y = ~seed;
    const char *end = p + n;
    // Stops with 1 to 16 bytes left, which the two loads after the loop take from the end. For n =
    // 40 the loop consumes 32 bytes and the tail reads bytes 24 to 39.
    while (end - p > 16) {
        x = (x ^ load64(p)) * 0xFF51AFD7ED558CCDull;
        y = (y ^ load64(p + 8)) * 0xC4CEB9FE1A85EC53ull;
        x ^= x >> 31;
        y ^= y >> 29;
        p += 16;
    }
    // The last 16 bytes overlap what came before unless the text ends on them.
    x = (load64(end - 16) ^ x ^ seed) * 0xFF51AFD7ED558CCDull;
    y = (load64(end - 8) ^ y ^ std::rotl(seed, 32)) * 0xC4CEB9FE1A85EC53ull;
    return fold(x ^ std::rotl(y, 27));
}

void StreamWriter::StringTable::clear()
{
    // A table grown for one large body should not make every later small one pay for it.
    if (buckets.size() > (std::size_t(1) << 16)) {
        entries = {};
        buckets = {};
        return;
    }
    entries.clear();
    std::fill(buckets.begin(), buckets.end(), Bucket{0, 0});
    if (shortBuckets.size() > (std::size_t(1) << 16))
        shortBuckets = {};
    std::fill(shortBuckets.begin(), shortBuckets.end(), ShortBucket{});
    shortCount = 0;
}

// Returns the string's reference index, or -1 with slot set to the free bucket where add() may put
// it. Long texts are compared with the body itself, so the table stores offsets rather than
// pointers and survives a move of the buffer.
std::int64_t StreamWriter::StringTable::find(const std::uint8_t *out, std::string_view text,
                                             std::uint64_t hash, std::size_t &slot) const
{
    if (text.size() <= ShortText)
        return findShort(shortKey(text.data(), text.size()), text.size(), hash, slot);
    slot = 0;
    if (buckets.empty())
        return -1;
    // Capacities start at 64 and double, so they stay powers of two and the mask replaces a
    // division. The probe loop ends because at least half of the buckets are free.
    std::size_t mask = buckets.size() - 1;
    auto tag = std::uint32_t(hash >> 32);
    const auto *bytes = reinterpret_cast<const char *>(out);
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        Bucket bucket = buckets[i];
        // Entry numbers are stored plus one, which leaves zero to mark a free bucket.
        if (bucket.entry == 0) {
            slot = i;
            return -1;
        }
        if (bucket.tag == tag) {
            const Entry &entry = entries[bucket.entry - 1];
            if (entry.length == text.size() &&
                sameBytes(bytes + entry.offset, text.data(), text.size()))
                return entry.index;
        }
    }
}

// The slot must come from a find() of the same text with no other add() in between. For a long
// text the bytes must already stand in the body at offset, since later lookups read them there.
void StreamWriter::StringTable::add(std::string_view text, std::uint32_t offset,
                                    std::uint32_t index, std::uint64_t hash, std::size_t slot)
{
    auto length = std::uint32_t(text.size());
    if (length <= ShortText) {
        ShortKey key = shortKey(text.data(), length);
        // Grows before the table would be more than half full: with 64 buckets the 33rd text makes
        // 66 > 64 and doubles it to 128. The slot found earlier belongs to the old layout, so it
        // is looked up again.
        if ((shortCount + 1) * 2 > shortBuckets.size()) {
            rehashShort(std::max<std::size_t>(64, shortBuckets.size() * 2));
            findShort(key, length, hash, slot);
        }
        shortBuckets[slot] = ShortBucket{key.a, key.b, length, index};
        ++shortCount;
        return;
    }
    // The entry goes in first, so that a rehash places it together with the others and the slot is
    // needed only when the table keeps its size.
    entries.push_back(Entry{offset, length, index, hash});
    if (entries.size() * 2 > buckets.size())
        rehash(std::max<std::size_t>(64, buckets.size() * 2));
    else
        buckets[slot] = Bucket{std::uint32_t(hash >> 32), std::uint32_t(entries.size())};
}

void StreamWriter::StringTable::rehashShort(std::size_t capacity)
{
    std::vector<ShortBucket> old = std::move(shortBuckets);
    shortBuckets.assign(capacity, ShortBucket{});
    std::size_t mask = capacity - 1;
    for (const ShortBucket &bucket : old) {
        if (bucket.length == 0)
            continue;
        // Short texts keep their bytes in the bucket but not their hash, so it is computed again.
        // Length zero can mark a free bucket because empty strings are written without consulting
        // the table.
        std::size_t i = shortHash(ShortKey{bucket.a, bucket.b}, bucket.length) & mask;
        while (shortBuckets[i].length != 0)
            i = (i + 1) & mask;
        shortBuckets[i] = bucket;
    }
}

// Rebuilds the buckets from the entries. Their stored hashes spare reading the texts again, and no
// comparison is needed because the entries differ from each other.
void StreamWriter::StringTable::rehash(std::size_t capacity)
{
    buckets.assign(capacity, Bucket{0, 0});
    std::size_t mask = capacity - 1;
    for (std::uint32_t e = 0; e < entries.size(); ++e) {
        std::size_t i = entries[e].hash & mask;
        while (buckets[i].entry != 0)
            i = (i + 1) & mask;
        buckets[i] = Bucket{std::uint32_t(entries[e].hash >> 32), e + 1};
    }
}

// StreamWriter

StreamWriter::StreamWriter(const Limits &limits) : StreamWriter({}, limits) {}

// Takes over a buffer and appends after the bytes it already holds; they become part of the body.
// The vector is stretched to its capacity, so from here on its size means available space and the
// cursor marks how much is written.
StreamWriter::StreamWriter(std::vector<std::uint8_t> buffer, const Limits &limits)
    : limits(limits), id(nextWriterId()), out(std::move(buffer))
{
    std::size_t used = out.size();
    out.resize(out.capacity());
    cursor = out.data() + used;
    limit = out.data() + out.size();
    shortText = std::min<std::size_t>(16, limits.maxStringLength);
    inlineText = std::min<std::size_t>(m3::LengthMax >> 15, limits.maxStringLength);
    // Starts with at most 64 frames; push() adds more up to the nesting limit.
    frames.resize(std::min<std::size_t>(limits.maxNestingDepth, 64));
    frameRoom = frames.size();
    // Slot 0 describes the anonymous dynamic object: no class name, no sealed names. It exists
    // before any call of traits(), and a request for the same description gets this slot.
    traitsSlots.push_back(TraitsSlot{std::string(), {}, true});
    traitsCache.push_back(0);
}

// Gives the same handle for the same text, and hashes that text once for all later writes. A full
// table still returns the names it already knows.
StreamWriter::Name StreamWriter::name(std::string_view text)
{
    // A Run reads the handles' indices where they stand; a new handle could move them.
    if (inRun)
        return Name();
    auto known = nameIndex.find(std::string(text));
    if (known != nameIndex.end())
        return Name(id, known->second);
    if (names.size() >= MaxHandles)
        return Name();
    auto slot = std::uint32_t(names.size());
    names.push_back(NameSlot{std::string(text), StringTable::hash(text)});
    // The cache runs parallel to the names. Zero lies outside the current epoch, so the first use
    // writes the text or finds it in the string table.
    nameCache.push_back(0);
    nameIndex.emplace(std::string(text), slot);
    return Name(id, slot);
}

// Searches the known slots one by one and compares names in order, so callers should keep the
// handle rather than ask again for each object.
StreamWriter::Traits StreamWriter::traits(std::string_view className,
                                          std::span<const std::string_view> sealedNames,
                                          bool dynamic)
{
    if (inRun)
        return Traits();
    // Equal traits share a slot, so that they share one entry of the body's traits table, as
    // the Writer's objects of one kind do.
    for (std::uint32_t i = 0; i < traitsSlots.size(); ++i) {
        const TraitsSlot &slot = traitsSlots[i];
        if (slot.dynamic == dynamic && slot.className == className &&
            std::equal(slot.sealedNames.begin(), slot.sealedNames.end(), sealedNames.begin(),
                       sealedNames.end()))
            return Traits(id, i);
    }
    if (traitsSlots.size() >= MaxHandles)
        return Traits();
    TraitsSlot slot;
    slot.className = std::string(className);
    slot.sealedNames.assign(sealedNames.begin(), sealedNames.end());
    slot.dynamic = dynamic;
    traitsSlots.push_back(std::move(slot));
    traitsCache.push_back(0);
    return Traits(id, std::uint32_t(traitsSlots.size() - 1));
}

StreamWriter::Traits StreamWriter::traits(std::string_view className,
                                          std::initializer_list<std::string_view> sealedNames,
                                          bool dynamic)
{
    return traits(className,
                  std::span<const std::string_view>(sealedNames.begin(), sealedNames.size()),
                  dynamic);
}

// Makes room for count more bytes by at least doubling: with 4090 of 4096 bytes used, a request
// for 10 gives 8192. The cap keeps offsets within 32 bits.
bool StreamWriter::grow(std::size_t count)
{
    std::size_t used = offset();
    if (count > MaxBody - used)
        return fail(ErrorCode::NotEncodable);
    std::size_t needed = used + count;
    out.resize(std::min(MaxBody, std::max({needed, out.size() * 2, std::size_t(256)})));
    // Resizing may move the storage, so both pointers are derived again. Callers must not keep a
    // pointer into the buffer across a call that may grow it.
    cursor = out.data() + used;
    limit = out.data() + out.size();
    return true;
}

// Only a hint: a request beyond the largest body is ignored without failing, and the buffer grows
// to exactly the size asked for.
void StreamWriter::reserve(std::size_t bytes)
{
    if (inRun) {
        refuseInRun();
        return;
    }
    std::size_t used = offset();
    if (bytes <= MaxBody - used && std::size_t(limit - cursor) < bytes) {
        out.resize(used + bytes);
        cursor = out.data() + used;
        limit = out.data() + out.size();
    }
}

// Keeps the first error and its offset, and ignores later ones. It returns false so that a caller
// can report and leave in one statement.
bool StreamWriter::fail(ErrorCode code)
{
    if (expect() != Expect::Failed) {
        failure = Error{code, offset()};
        state = pack(Expect::Failed, 0);
    }
    return false;
}

// Moves the state on by one value before that value is written. Once the last sealed value is
// accepted, a dynamic object goes on to keys, with its sealed members deducted from the member
// budget, and any other object can only be ended.
bool StreamWriter::acceptSlow()
{
    std::uint32_t left = remaining();
    switch (expect()) {
    case Expect::Sealed:
        if (left > 1)
            state = pack(Expect::Sealed, left - 1);
        else if (open.dynamic)
            state = pack(Expect::Key, memberBudget() - open.count);
        else
            state = pack(Expect::ObjectFull, 0);
        return true;
    case Expect::Sample:
        // The first item arrives with left equal to the count and is merely counted. At the
        // second, the bytes since open.start are the first item's size: for 100 items and a first
        // one of 50 bytes, the guess is 50 * 99 = 4950 bytes.
        if (left != open.count) {
            // The first item stands for the rest: rows of a list look alike.
            std::size_t guess = (offset() - open.start) * left;
            if (guess > WorthGuessing)
                reserve(std::min(guess, MaxGuess));
            state = pack(Expect::Items, left - 1);
        } else {
            state = pack(Expect::Sample, left - 1);
        }
        return true;
    case Expect::Failed:
        return false;
    default:
        // A value where a key, an end or nothing more belongs.
        return fail(ErrorCode::NotEncodable);
    }
}

bool StreamWriter::refuseKey()
{
    // A key was allowed here, so the refusal means that the member budget is used up.
    if (expect() == Expect::Key)
        return fail(ErrorCode::CollectionTooLong);
    return fail(ErrorCode::NotEncodable); // no object open, or its value still missing
}

// Saves the enclosing state, which already counts the value being opened, so that writing can
// resume after it. Callers that set fields of open must do so afterwards, because it is reset
// here.
bool StreamWriter::push(Expect expect, std::uint32_t remaining)
{
    if (depth >= limits.maxNestingDepth)
        return fail(ErrorCode::NestingTooDeep);
    if (depth == frames.size()) {
        frames.resize(std::min(limits.maxNestingDepth, frames.size() * 2 + 1));
        frameRoom = frames.size();
    }
    frames[depth++] = Frame{state, open};
    state = pack(expect, remaining);
    open = Open{remaining, false, 0};
    return true;
}

// Objects, arrays, dates, byte arrays and vectors each take an index, even though they are written
// inline, because a reader of AMF3 numbers them all.
bool StreamWriter::newObjectSlot()
{
    if (objectCount >= limits.maxObjectReferences)
        return fail(ErrorCode::ReferenceTableFull);
    ++objectCount;
    return true;
}

// Writes a string as a reference if the body already has it, otherwise inline, and reports its
// index. The hash must be that of the same text.
bool StreamWriter::text(std::string_view text, std::uint64_t hash, std::uint32_t &index)
{
    index = NoIndex;
    if (text.empty()) {
        // The empty string is never a reference and takes no index.
        if (!room(1))
            return false;
        *cursor++ = 0x01;
        return true;
    }
    std::size_t slot = 0;
    std::int64_t known = strings.find(out.data(), text, hash, slot);
    if (known >= 0) {
        if (!room(4))
            return false;
        index = std::uint32_t(known);
        // A clear low bit marks a reference: index 5 is written as 10. Four bytes are the most a
        // U29 can take.
        cursor += storeU29(cursor, index << 1);
        return true;
    }
    std::size_t at = 0;
    if (!storeNewText(text, index, at))
        return false;
    strings.add(text, std::uint32_t(at), index, hash, slot);
    return true;
}

// Checks the limits before it writes, so a refused text leaves no partial bytes of its own. A full
// reference table is an error, since an inline string takes an index in the reader whether wanted
// or not.
bool StreamWriter::storeNewText(std::string_view text, std::uint32_t &index, std::size_t &at)
{
    if (text.size() > limits.maxStringLength)
        return fail(ErrorCode::StringTooLong);
    if (text.size() > m3::LengthMax)
        return fail(ErrorCode::NotEncodable);
    if (stringCount >= limits.maxStringReferences)
        return fail(ErrorCode::ReferenceTableFull);
    if (!room(4 + text.size()))
        return false;
    // A set low bit marks inline text: 5 bytes of text give the header 11.
    cursor += storeU29(cursor, std::uint32_t(text.size() << 1) | 1);
    // Taken after the header, so that the offset points at the first character, as the table's
    // comparison expects.
    at = offset();
    std::memcpy(cursor, text.data(), text.size());
    cursor += text.size();
    index = stringCount++;
    return true;
}

// Skips the lookup and the table for text that is not expected again. The index is still used up,
// which keeps later references right; a repeat is simply written inline once more.
bool StreamWriter::uniqueText(std::string_view text)
{
    if (text.empty()) {
        if (!room(1))
            return false;
        *cursor++ = 0x01;
        return true;
    }
    std::uint32_t index = 0;
    std::size_t at = 0;
    return storeNewText(text, index, at);
}

bool StreamWriter::nameSlow(Name name, bool asKey)
{
    if (!validName(name))
        return fail(ErrorCode::NotEncodable);
    const NameSlot &slot = names[name.slot];
    if (asKey && slot.text.empty())
        return fail(ErrorCode::NotEncodable); // an empty name would end the members
    Cached &cached = nameCache[name.slot];
    // A cached value is the epoch's base plus an index. Values from before the last reset lie
    // below the base, so the unsigned subtraction wraps to a huge number and the test fails.
    if (cached - epochBase < OneEpoch) {
        if (!room(4))
            return false;
        cursor += storeU29(cursor, std::uint32_t(cached) << 1);
        return true;
    }
    std::uint32_t index = NoIndex;
    if (!text(slot.text, slot.hash, index))
        return false;
    // The index may come from an equal string written without this handle; either way later uses
    // skip the lookup. An empty text has no index to cache.
    if (index != NoIndex)
        cached = epochBase | index;
    return true;
}

// A failure after the marker leaves that byte in the buffer, but the failed state keeps body() and
// take() from handing it out.
bool StreamWriter::string(std::string_view text)
{
    if (!accept() || !room(1))
        return false;
    *cursor++ = m3::String;
    std::uint32_t index;
    return this->text(text, StringTable::hash(text), index);
}

// Joins the two parts into one key, so "item" and 7 become "item7".
bool StreamWriter::uniqueKey(std::string_view head, std::uint64_t number)
{
    std::string text(head);
    text += std::to_string(number);
    return uniqueKey(std::string_view(text));
}

bool StreamWriter::key(std::string_view text)
{
    if (!acceptKey())
        return refuseKey();
    if (text.empty())
        return fail(ErrorCode::NotEncodable); // an empty name would end the members
    std::uint32_t index;
    return this->text(text, StringTable::hash(text), index);
}

bool StreamWriter::date(double milliseconds)
{
    // One check covers the marker, the inline flag and the eight bytes of the number.
    if (!accept() || !room(10))
        return false;
    *cursor++ = m3::Date;
    if (!newObjectSlot())
        return false;
    *cursor++ = 0x01;
    storeDouble(cursor, milliseconds);
    cursor += 8;
    return true;
}

bool StreamWriter::byteArray(std::span<const std::uint8_t> bytes)
{
    if (!accept() || !room(1))
        return false;
    *cursor++ = m3::ByteArray;
    if (!newObjectSlot())
        return false;
    if (bytes.size() > limits.maxStringLength)
        return fail(ErrorCode::StringTooLong);
    if (bytes.size() > m3::LengthMax)
        return fail(ErrorCode::NotEncodable);
    if (!room(4 + bytes.size()))
        return false;
    cursor += storeU29(cursor, std::uint32_t(bytes.size() << 1) | 1);
    // An empty span may hold a null pointer, which memcpy does not accept even for zero bytes.
    if (!bytes.empty())
        std::memcpy(cursor, bytes.data(), bytes.size());
    cursor += bytes.size();
    return true;
}

bool StreamWriter::doubleVector(std::span<const double> items, bool fixed)
{
    if (!accept() || !room(1))
        return false;
    *cursor++ = m3::DoubleVector;
    if (!newObjectSlot())
        return false;
    if (items.size() > limits.maxCollectionLength)
        return fail(ErrorCode::CollectionTooLong);
    if (items.size() > m3::LengthMax)
        return fail(ErrorCode::NotEncodable);
    // Up to four bytes of length, one for the fixed flag, and eight for each number.
    if (!room(5 + 8 * items.size()))
        return false;
    std::uint8_t *at = cursor;
    at += storeU29(at, std::uint32_t(items.size() << 1) | 1);
    *at++ = fixed ? 1 : 0;
    for (double d : items) {
        storeDouble(at, d);
        at += 8;
    }
    cursor = at;
    return true;
}

bool StreamWriter::beginObject(Traits traits)
{
    if (!accept())
        return false;
    // Refuses a handle that another writer made, whose slot number would mean something else here.
    if (traits.owner != id)
        return fail(ErrorCode::NotEncodable);
    return beginObjectSlow(traits.slot);
}

bool StreamWriter::beginObjectSlow(std::uint32_t traits)
{
    if (!room(1))
        return false;
    *cursor++ = m3::Object;
    // Checked before the traits are written, and nothing in between changes the depth, so the
    // push() calls below cannot fail and their results are ignored.
    if (depth >= limits.maxNestingDepth)
        return fail(ErrorCode::NestingTooDeep);
    if (!newObjectSlot())
        return false;
    const TraitsSlot &slot = traitsSlots[traits];
    std::size_t sealed = slot.sealedNames.size();
    if (sealed > limits.maxCollectionLength)
        return fail(ErrorCode::CollectionTooLong);
    if (!writeTraits(traits))
        return false;
    // Sealed values come first, in the order of their names and without keys. Without any, the
    // object starts at its keys or, if it is not dynamic, can only be ended.
    if (sealed > 0)
        push(Expect::Sealed, std::uint32_t(sealed));
    else if (slot.dynamic)
        push(Expect::Key, memberBudget());
    else
        push(Expect::ObjectFull, 0);
    open.dynamic = slot.dynamic;
    return true;
}

bool StreamWriter::writeTraits(std::uint32_t traits)
{
    Cached &cached = traitsCache[traits];
    if (cached - epochBase < OneEpoch) {
        if (!room(4))
            return false;
        // The low bits 01 mean an inline object with referenced traits: index 2 is written as 9.
        cursor += storeU29(cursor, std::uint32_t(cached) << 2 | 1);
        return true;
    }
    const TraitsSlot &slot = traitsSlots[traits];
    std::size_t sealed = slot.sealedNames.size();
    if (sealed > (m3::U29Max >> 4))
        return fail(ErrorCode::NotEncodable);
    if (traitsCount >= limits.maxTraitReferences)
        return fail(ErrorCode::ReferenceTableFull);
    // Caching before the rest is written does no harm: if a later step fails, the body is lost,
    // and clear() opens a new epoch in which this entry no longer counts.
    cached = epochBase | traitsCount++;
    if (!room(4))
        return false;
    // Low bits 11 announce inline traits, bit 3 says dynamic, and the count of sealed names starts
    // at bit 4. Two sealed names on a dynamic class give 0x2B.
    cursor += storeU29(cursor, 0x03 | (slot.dynamic ? 0x08 : 0) | std::uint32_t(sealed << 4));
    std::uint32_t index;
    if (!text(slot.className, StringTable::hash(slot.className), index))
        return false;
    for (const std::string &name : slot.sealedNames) {
        if (!text(name, StringTable::hash(name), index))
            return false;
    }
    return true;
}

bool StreamWriter::beginArray(std::size_t count)
{
    if (!accept() || !room(1))
        return false;
    *cursor++ = m3::Array;
    if (depth >= limits.maxNestingDepth)
        return fail(ErrorCode::NestingTooDeep);
    if (!newObjectSlot())
        return false;
    if (count > limits.maxCollectionLength)
        return fail(ErrorCode::CollectionTooLong);
    if (count > m3::LengthMax)
        return fail(ErrorCode::NotEncodable);
    if (!room(5))
        return false;
    cursor += storeU29(cursor, std::uint32_t(count << 1) | 1);
    *cursor++ = 0x01; // no associative members
    auto n = std::uint32_t(count);
    if (n == 0)
        return push(Expect::ArrayFull, 0);
    if (n < SampledArray)
        return push(Expect::Items, n);
    push(Expect::Sample, n);
    // Set after the header and after push(), so that the sample measures just the first item.
    open.start = offset();
    return true;
}

// Writes an array of objects with the same keys, taking the values row by row: column k of row r
// is values[r * columns + k]. The value count must be a multiple of the key count; no values give
// an empty array.
bool StreamWriter::numberRows(std::span<const Name> keys, std::span<const double> values)
{
    if (keys.empty() || values.size() % keys.size())
        return accept() && fail(ErrorCode::NotEncodable);
    const std::size_t rows = values.size() / keys.size();
    const std::size_t columns = keys.size();
    if (!beginArray(rows))
        return false;
    // The first row may bring the traits and the names inline; from the second on, a row is
    // references and numbers only, and the rows after it differ from it in the numbers alone.
    constexpr std::size_t MaxRow = 256;
    // A column takes at least ten bytes: a key reference, a marker and a double. A row within
    // MaxRow therefore has at most 25 columns.
    std::size_t numberAt[MaxRow / 10];
    std::size_t rowStart = 0;
    auto row = [&](std::size_t r, bool note) {
        if (!beginObject())
            return false;
        for (std::size_t k = 0; k < columns; ++k) {
            if (!key(keys[k]))
                return false;
            // Notes where the double itself starts, one byte past its marker. With three columns
            // and one-byte references the positions are 4, 14 and 24 in a row of 33 bytes.
            if (note && k < std::size(numberAt))
                numberAt[k] = offset() + 1 - rowStart;
            if (!number(values[r * columns + k]))
                return false;
        }
        return endObject();
    };
    std::size_t r = 0;
    if (rows > 0 && !row(r++, false))
        return false;
    if (rows > 1) {
        rowStart = offset();
        if (!row(r++, true))
            return false;
    }
    const std::size_t length = offset() - rowStart;
    const std::size_t left = rows - r;
    // What the second row passed, the others pass too, but for the object table and the
    // output's size; past either, the rows go one by one and fail where a row fails.
    if (left > 0 && expect() == Expect::Items && remaining() == left && length <= MaxRow &&
        columns <= std::size(numberAt) && left <= limits.maxObjectReferences - objectCount &&
        left <= (MaxBody - offset()) / length && room(length * left)) {
        std::uint8_t pattern[MaxRow];
        // Copied after room() has run, because that call may have moved the buffer and the cursor
        // with it.
        std::memcpy(pattern, cursor - length, length);
        const double *from = values.data() + r * columns;
        std::uint8_t *at = cursor;
        for (std::size_t i = 0; i < left; ++i) {
            std::memcpy(at, pattern, length);
            for (std::size_t k = 0; k < columns; ++k)
                storeDouble(at + numberAt[k], *from++);
            at += length;
        }
        cursor = at;
        // The copied rows bypass beginObject() and accept(), so their object indices and the
        // array's state are brought up to date by hand. Without this endArray() would find items
        // missing.
        objectCount += std::uint32_t(left);
        state = pack(Expect::ArrayFull, 0);
        r = rows;
    }
    for (; r < rows; ++r) {
        if (!row(r, false))
            return false;
    }
    return endArray();
}

// Appends raw bytes between top-level values. They take no string, object or traits index here, so
// references inside them are the caller's concern.
bool StreamWriter::writeBytes(std::span<const std::uint8_t> bytes)
{
    if (expect() != Expect::TopLevel)
        return fail(ErrorCode::NotEncodable);
    if (!room(bytes.size()))
        return false;
    if (!bytes.empty())
        std::memcpy(cursor, bytes.data(), bytes.size());
    cursor += bytes.size();
    return true;
}

Result<void> StreamWriter::status() const
{
    if (expect() == Expect::Failed)
        return failure;
    if (expect() != Expect::TopLevel)
        return Error{ErrorCode::NotEncodable, offset()}; // an object or array is still open
    return {};
}

// The span points into the writer's buffer, so it holds only until the next write, reservation,
// clear() or take().
Result<std::span<const std::uint8_t>> StreamWriter::body() const
{
    Result<void> state = status();
    if (!state)
        return state.error();
    return std::span<const std::uint8_t>(out.data(), offset());
}

// Hands the buffer over, cut to the written length, and leaves the writer ready for a new body
// with no storage. After a failure, or with a value still open, the bytes are dropped but the
// buffer is kept for reuse.
Result<std::vector<std::uint8_t>> StreamWriter::take()
{
    if (inRun) {
        refuseInRun();
        return failure;
    }
    Result<void> state = status();
    if (!state) {
        clear();
        return state.error();
    }
    out.resize(offset());
    std::vector<std::uint8_t> taken = std::move(out);
    out = {};
    cursor = limit = nullptr;
    clear();
    return taken;
}

// Drops the written bytes, including those the constructor was given, but keeps the buffer's
// storage. Name and traits handles remain valid.
void StreamWriter::clear()
{
    if (inRun) {
        refuseInRun();
        return;
    }
    cursor = out.data();
    limit = out.data() + out.size();
    // Must come before resetReferences(), which refuses any state but the top level.
    state = pack(Expect::TopLevel, 0);
    open = Open{};
    depth = 0;
    failure = Error{};
    resetReferences();
}

void StreamWriter::resetReferences()
{
    if (expect() != Expect::TopLevel) {
        // References already written inside the open value would point into the old tables.
        fail(ErrorCode::NotEncodable);
        return;
    }
    strings.clear();
    stringCount = 0;
    objectCount = 0;
    traitsCount = 0;
    // One addition expires the cached indices of all names and traits, however many handles exist.
    epochBase += OneEpoch;
    // After the base wraps to zero, old values could look current again, so the caches are wiped.
    // Starting at OneEpoch keeps zero outside the valid range.
    if (epochBase == 0) {
        std::fill(nameCache.begin(), nameCache.end(), 0);
        std::fill(traitsCache.begin(), traitsCache.end(), 0);
        epochBase = OneEpoch;
    }
}

bool StreamWriter::refuseInRun()
{
    // The Run finds the body failed when it next hands the state back; until then it keeps
    // writing into the buffer, which therefore stays where it is.
    return fail(ErrorCode::NotEncodable);
}

} // namespace rtmp::amf
