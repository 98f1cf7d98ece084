#pragma once

#include "rtmp/Limits.h"
#include "rtmp/amf/Error.h"
#include "rtmp/amf/Markers.h"
#include "rtmp/amf/Result.h"
#include "rtmp/amf/U29.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace rtmp::amf {

// Writes AMF3 values piece by piece, straight from the caller's own records, into one message
// body. Records that the client builds itself (an annotation stroke from its point list, a chat
// history, a table of slots) go out without a Value tree in between, and the bytes equal what
// Writer::encodeAmf3 makes of the equivalent Value: strings inline the first time and by
// reference after, one traits entry per kind of object, integers outside 29 bits as doubles.
// The reference tables last for the whole body, as the Writer's do.
//
// Rows of a list repeat their member names and a few values; Name handles, prepared once per
// writer, remember their string index within the body, so that a repeated name costs a byte
// store instead of a lookup. uniqueString() and uniqueKey() take a text that the caller knows
// is not written anywhere else in the body: it gets its index but is never looked up, which is
// valid AMF3 in any case and the Writer's bytes when the text is indeed unique.
//
// Every call returns false once the body has failed: a limit was crossed (string length, members
// of an object and items of an array, nesting depth, the reference tables; the same Limits a
// reader applies) or a call came out of order (a key outside an object, an end without its
// begin, more or fewer array items than announced). The first error sticks until clear() or
// take(); the bytes of a failed body are never handed out.
//
// For loops over many rows, run() gives a Run, which holds the cursor in the caller's frame
// and takes the same calls.
class StreamWriter
{
public:
    // A text prepared for use as member name or string value (client ids, states, the names of
    // a row's members). Valid with the writer that made it, for as long as that writer lives;
    // made before a Run opens (one asked for while a Run is open is refused when used).
    class Name
    {
    public:
        Name() = default;

    private:
        friend class StreamWriter;
        Name(std::uint32_t owner, std::uint32_t slot) : owner(owner), slot(slot) {}
        std::uint32_t owner = 0;
        std::uint32_t slot = 0;
    };

    // Class name, sealed member names and dynamic flag of typed objects, prepared once.
    class Traits
    {
    public:
        Traits() = default;

    private:
        friend class StreamWriter;
        Traits(std::uint32_t owner, std::uint32_t slot) : owner(owner), slot(slot) {}
        std::uint32_t owner = 0;
        std::uint32_t slot = 0;
    };

    // A number's decimal digits, made once for the numbered keys of one entry ("to - 7",
    // "user - 7", "chatMessage - 7"). Below 10^8 they are made in registers, without a loop.
    class Decimal
    {
    public:
        [[gnu::always_inline]] explicit Decimal(std::uint64_t number);
        // The next number: its last digit raised in place, or made anew when it carries.
        [[gnu::always_inline]] Decimal &operator++();
        std::uint64_t number() const { return value; }
        std::size_t size() const { return digits; }

    private:
        friend class StreamWriter;
        std::uint64_t value;
        // Room for the digits past a key: the words they are stored in, whatever the number.
        static constexpr std::size_t Room = 24;
        // Written out word by word, as they were made (a wide load of words just stored in
        // parts would wait for the stores to reach the cache), and the second and third only
        // for a number of more than eight digits: a row's stores are what it waits on.
        [[gnu::always_inline]] void store(std::uint8_t *at) const
        {
            std::memcpy(at, &low, 8);
            if (digits > 8) [[unlikely]] {
                std::memcpy(at + 8, &middle, 8);
                std::memcpy(at + 16, &high, 8);
            }
        }
        // The digits in order from the lowest byte of low up.
        std::uint64_t low = 0, middle = 0, high = 0;
        std::size_t digits = 1;
    };

    // A text the caller knows is written nowhere else in the body, as a member's value.
    struct Unique
    {
        std::string_view text;
    };

    class Run;

    explicit StreamWriter(const Limits &limits = {});
    // Writes after the bytes already in buffer (a message header, say), in its capacity.
    explicit StreamWriter(std::vector<std::uint8_t> buffer, const Limits &limits = {});
    StreamWriter(const StreamWriter &) = delete;
    StreamWriter &operator=(const StreamWriter &) = delete;

    // The same text gives the same handle. An empty name is refused when written as a key.
    Name name(std::string_view text);
    Traits traits(std::string_view className, std::span<const std::string_view> sealedNames,
                  bool dynamic);
    Traits traits(std::string_view className, std::initializer_list<std::string_view> sealedNames,
                  bool dynamic);

    bool undefined() { return marker(markers::amf3::Undefined); }
    bool null() { return marker(markers::amf3::Null); }
    bool boolean(bool b) { return marker(b ? markers::amf3::True : markers::amf3::False); }
    // 29-bit integers as such, anything wider as a double.
    bool integer(std::int64_t v);
    bool number(double v);
    bool string(std::string_view text);
    bool string(Name name);
    bool uniqueString(std::string_view text);
    bool date(double milliseconds);
    bool byteArray(std::span<const std::uint8_t> bytes);
    bool doubleVector(std::span<const double> items, bool fixed = false);

    // Anonymous dynamic object: key and value pairs up to endObject().
    bool beginObject();
    // Typed object: one value for each sealed member, in the order of the traits, then (if the
    // traits are dynamic) key and value pairs.
    bool beginObject(Traits traits);
    bool key(std::string_view text);
    bool key(Name name);
    bool uniqueKey(std::string_view text);
    // A unique key made of a head and a number in decimal ("chatMessage - 137"), as the numbered
    // entries of a record go; the text is made in the output itself.
    bool uniqueKey(std::string_view head, std::uint64_t number);
    bool uniqueKey(std::string_view head, const Decimal &number)
    {
        return uniqueKey(head, number.number());
    }
    // A key and its value in one call, as the members of a row go.
    bool member(Name key, double value) { return this->key(key) && number(value); }
    bool member(Name key, Name value) { return this->key(key) && string(value); }
    bool member(Name key, Unique value) { return this->key(key) && uniqueString(value.text); }
    bool uniqueMember(std::string_view key, Name value) { return uniqueKey(key) && string(value); }
    // A numbered key and its value, as the entries of a record go ("user - 7" and a person).
    bool uniqueMember(std::string_view head, const Decimal &number, Name value)
    {
        return uniqueKey(head, number) && string(value);
    }
    bool uniqueMember(std::string_view head, const Decimal &number, Unique value)
    {
        return uniqueKey(head, number) && uniqueString(value.text);
    }
    bool endObject();
    // Dense array of exactly count items.
    bool beginArray(std::size_t count);
    bool endArray();
    // A whole dense array of anonymous objects whose members are numbers under the same names,
    // keys.size() values to a row, row after row: a stroke's points from its flat list of
    // coordinates. The same bytes as beginArray() and a row of key() and number() per object.
    bool numberRows(std::span<const Name> keys, std::span<const double> values);

    // Bytes between top-level values (a shared-object event header, the 0x11 marker).
    bool writeBytes(std::span<const std::uint8_t> bytes);

    // Writes through a cursor held by the caller (see Run), for loops over many rows.
    [[gnu::always_inline]] Run run();

    // Room for this many more bytes, so that a large record is stored without growing on the
    // way. Arrays of many items size the output themselves from their first item.
    void reserve(std::size_t bytes);

    bool ok() const { return expect() != Expect::Failed; }
    // The body so far: ok when nothing failed and no object or array is open.
    Result<void> status() const;
    Result<std::span<const std::uint8_t>> body() const;
    // Hands the body over (or its error) and starts a new one, with fresh reference tables.
    Result<std::vector<std::uint8_t>> take();
    // Starts a new body, keeping the buffer and the handles.
    void clear();
    // New reference tables within the same body.
    void resetReferences();
    std::size_t size() const { return offset(); }

private:
    // What the next piece may be; each goes by a count, remaining(). The first three take a
    // value with the state word alone.
    enum class Expect : std::uint32_t {
        MemberValue, // a value, after its key
        Items,       // remaining array items
        TopLevel,
        Key,        // a key (remaining: members still allowed) or the end of the object
        ObjectFull, // the end of a sealed object, nothing else
        ArrayFull,  // the end of an array, nothing else
        Failed,
        InRun, // a Run holds the state; the writer takes no calls of its own
        // The states that read the rest of the open value's description (Open).
        Sealed, // remaining sealed values of a typed object
        Sample, // the first two of many array items: the rest is sized from them
    };
    // The state and its count share one word, so that the pieces of a row update it with
    // whole-word loads and stores: a wide load of bytes just stored in parts would wait for
    // them to reach the cache.
    static constexpr std::uint64_t pack(Expect expect, std::uint32_t remaining)
    {
        return std::uint64_t(expect) << 32 | remaining;
    }
    Expect expect() const { return Expect(state >> 32); }
    std::uint32_t remaining() const { return std::uint32_t(state); }
    static bool readsOpen(std::uint64_t state) { return Expect(state >> 32) >= Expect::Sealed; }
    // Of the innermost open value, for the states that need it.
    struct Open
    {
        std::uint32_t count = 0; // array items or sealed members
        bool dynamic = false;
        std::size_t start = 0; // offset of the first sampled array item
    };
    // An enclosing value. Its Open is kept only when its state reads it, so that the values
    // of a row open and close without touching it.
    struct Frame
    {
        std::uint64_t state;
        Open open;
    };
    // A handle's index in the string or traits table, stamped with the epoch of the body it
    // holds for: epoch in the upper half, index in the lower, so that one subtraction of
    // epochBase gives the index, or a huge number when it stems from another body.
    using Cached = std::uint64_t;
    static constexpr std::uint64_t OneEpoch = std::uint64_t(1) << 32;
    struct NameSlot
    {
        std::string text;
        std::uint64_t hash = 0;
    };
    struct TraitsSlot
    {
        std::string className;
        std::vector<std::string> sealedNames;
        bool dynamic = false;
    };
    // Strings of the body. Long ones are found by their bytes in the output itself; texts of up
    // to 16 bytes (member names, states, people's names: most lookups) are kept apart, as the
    // two words that hold them, so that finding one reads one bucket and neither an entry nor
    // the output.
    class StringTable
    {
    public:
        static constexpr std::size_t ShortText = 16;
        // The words of a short text; with its length they determine it.
        struct ShortKey
        {
            std::uint64_t a, b;
        };
        static ShortKey shortKey(const char *p, std::size_t n);
        static std::uint64_t shortHash(ShortKey key, std::size_t n);
        static std::uint64_t hash(std::string_view text);
        void clear();
        // Index of the text, or -1; then slot is where add() of it goes.
        std::int64_t find(const std::uint8_t *out, std::string_view text, std::uint64_t hash,
                          std::size_t &slot) const;
        std::int64_t findShort(ShortKey key, std::size_t n, std::uint64_t hash,
                               std::size_t &slot) const;
        // The text stands at offset in the output.
        void add(std::string_view text, std::uint32_t offset, std::uint32_t index,
                 std::uint64_t hash, std::size_t slot);

    private:
        struct ShortBucket
        {
            std::uint64_t a = 0, b = 0;
            std::uint32_t length = 0; // 0 for free: the empty text is never in the table
            std::uint32_t index = 0;
        };
        void rehashShort(std::size_t capacity);
        std::vector<ShortBucket> shortBuckets;
        std::size_t shortCount = 0;

        struct Entry
        {
            std::uint32_t offset;
            std::uint32_t length;
            std::uint32_t index;
            std::uint64_t hash;
        };
        struct Bucket
        {
            std::uint32_t tag;   // upper half of the hash
            std::uint32_t entry; // entry + 1, 0 for free
        };
        void rehash(std::size_t capacity);

        std::vector<Entry> entries;
        std::vector<Bucket> buckets;
    };

    // What a Run holds: the writer's cursor and state, and what its pieces read of the
    // writer, copied so that they need not load it again after every store of the output.
    // This part changes when the writer takes a piece on the Run's behalf.
    struct RunState
    {
        std::uint8_t *cursor = nullptr;
        std::uint8_t *limit = nullptr;
        std::uint64_t state = pack(Expect::Failed, 0);
        std::size_t depth = 0;
        std::uint32_t stringCount = 0;
        std::uint32_t objectCount = 0;
        const Cached *names = nullptr;
        std::uint64_t anonymousTraits = 0; // its index in this body, or a huge number
        Frame *frames = nullptr;
        std::size_t frameRoom = 0;
    };
    // And this part stays as it is for as long as the Run is open.
    struct RunFixed
    {
        std::uint32_t id = 0;
        std::uint64_t epochBase = 0;
        std::size_t maxStrings = 0;
        std::size_t maxObjects = 0;
        std::uint32_t memberBudget = 0;
        std::size_t shortText = 0;
        std::size_t inlineText = 0;
    };
    // Field by field, in place: a copy of the whole record just stored in parts would wait for
    // the parts to reach the cache.
    [[gnu::always_inline]] static void openRun(StreamWriter &w, RunState &run);
    [[gnu::always_inline]] static void fixRun(const StreamWriter &w, RunFixed &run);
    [[gnu::always_inline]] static void closeRun(StreamWriter &w, const RunState &run);

    static constexpr std::uint32_t AnonymousTraits = 0;
    // Whether every check holds, found without a branch for each: the pieces of a row are
    // many, and their branches cost more than the comparisons.
    template<typename... Checks>
    [[gnu::always_inline]] static bool allOf(Checks... checks)
    {
        return (unsigned(checks) & ...) != 0;
    }
    // References and lengths below this take one byte; a string reference below TwoByteIndex
    // takes two.
    static constexpr std::uint32_t ShortIndex = 64;
    static constexpr std::uint32_t TwoByteIndex = 0x2000;
    // A string reference below TwoByteIndex in the two bytes at at: how many it takes.
    [[gnu::always_inline]] static std::size_t storeReference(std::uint8_t *at, std::uint32_t index)
    {
        return storeShortU29(at, index << 1);
    }
    // The header of an inline string of fewer than TwoByteIndex bytes.
    [[gnu::always_inline]] static std::size_t storeInlineHeader(std::uint8_t *at, std::size_t n)
    {
        return storeShortU29(at, std::uint32_t(n << 1 | 1));
    }
    // A U29 below 0x4000, in the two bytes at at: how many it takes.
    [[gnu::always_inline]] static std::size_t storeShortU29(std::uint8_t *at, std::uint32_t v)
    {
        // A branch rather than a select: the cursor would wait on whatever v was loaded from.
        if (v < 0x80) {
            at[0] = std::uint8_t(v);
            return 1;
        }
        at[0] = std::uint8_t((v >> 7) | 0x80);
        at[1] = std::uint8_t(v & 0x7F);
        return 2;
    }

    // Inline wherever they are used: a call in a Run's loop would push its cursor and state out
    // of the registers around it.
    [[gnu::always_inline]] static void storeDouble(std::uint8_t *at, double v);
    [[gnu::always_inline]] static void copyShort(std::uint8_t *to, const char *from, std::size_t n);
    // Chat lines and the like: up to 128 bytes in 16-byte pieces, the last overlapping the one
    // before, instead of through a call.
    [[gnu::always_inline]] static void copyText(std::uint8_t *to, const char *from, std::size_t n);

    std::size_t offset() const { return std::size_t(cursor - out.data()); }
    bool room(std::size_t count) { return std::size_t(limit - cursor) >= count || grow(count); }
    bool grow(std::size_t count);
    bool fail(ErrorCode code);
    // Takes the next value's place in the enclosing object or array; false if none is open to
    // it.
    bool accept();
    bool acceptSlow();
    bool acceptKey();
    static std::uint64_t afterKey(std::uint64_t state);
    static constexpr std::uint64_t NoKey = 0xFFFFFFFFu;
    // The error of a key that acceptKey() did not take.
    bool refuseKey();
    bool marker(std::uint8_t m);
    bool push(Expect expect, std::uint32_t remaining);
    void pop();
    bool newObjectSlot();
    // Members one object may have.
    std::uint32_t memberBudget() const
    {
        return std::uint32_t(std::min<std::size_t>(limits.maxCollectionLength, 0xFFFFFFFFu));
    }
    bool validName(Name name) const;

    // Text behind the marker or as a key: by reference if known, else inline and remembered.
    bool text(std::string_view text, std::uint64_t hash, std::uint32_t &index);
    bool uniqueText(std::string_view text);
    // A non-empty text inline, with its table index and the offset of its bytes in the output.
    bool storeNewText(std::string_view text, std::uint32_t &index, std::size_t &at);
    bool nameSlow(Name name, bool asKey);
    bool beginObjectSlow(std::uint32_t traits);
    bool writeTraits(std::uint32_t traits);
    bool refuseInRun();

    Limits limits;
    std::uint32_t id;
    std::vector<std::uint8_t> out; // its size is the room written into, zeroed once
    std::uint8_t *cursor = nullptr;
    std::uint8_t *limit = nullptr;
    std::uint64_t state = pack(Expect::TopLevel, 0);
    Open open;
    std::vector<Frame> frames; // frames[0, depth) enclose the value being written
    std::size_t depth = 0;
    std::size_t frameRoom = 0; // frames.size(), which is never more than the depth allowed
    // A Run holds the cursor, which must stay where it points; false while the Run hands a
    // piece to the writer.
    bool inRun = false;
    Error failure;

    std::uint64_t epochBase = OneEpoch; // the epoch of this body, shifted as in Cached
    StringTable strings;
    std::uint32_t stringCount = 0;
    std::uint32_t objectCount = 0;
    std::uint32_t traitsCount = 0;
    // The longest unique string stored without the length checks (one header byte, two words).
    std::size_t shortText = 0;
    // The longest unique string a Run stores itself (a header of at most two bytes).
    std::size_t inlineText = 0;

    std::vector<Cached> nameCache;
    std::vector<NameSlot> names;
    std::unordered_map<std::string, std::uint32_t> nameIndex;
    std::vector<Cached> traitsCache;
    std::vector<TraitsSlot> traitsSlots;
};

// The writer's pieces with its cursor and state held here, in the caller's frame, where they
// stay in registers: stores of the output cannot alias them as they may alias the writer's
// own members, which makes every piece wait for the one before it to store its cursor. The
// pieces give the same bytes and checks as the writer's; whatever they do not take inline
// goes to the writer itself. While a Run is open, every call of the writer's own fails the
// body, and clear() and take() are refused; the Run gives the writer back its state when it
// closes. It must not outlive the writer.
class StreamWriter::Run : private StreamWriter::RunState, private StreamWriter::RunFixed
{
public:
    // Every piece is inlined, cleanups included, whatever the size of the caller: one call that
    // took the Run's address would leave its cursor in memory for every piece.
    [[gnu::always_inline]] ~Run() { close(); }
    Run(const Run &) = delete;
    Run &operator=(const Run &) = delete;

    [[gnu::always_inline]] void close();

    [[gnu::always_inline]] bool undefined() { return marker(markers::amf3::Undefined); }
    [[gnu::always_inline]] bool null() { return marker(markers::amf3::Null); }
    [[gnu::always_inline]] bool boolean(bool b)
    {
        return marker(b ? markers::amf3::True : markers::amf3::False);
    }
    [[gnu::always_inline]] bool integer(std::int64_t v);
    [[gnu::always_inline]] bool number(double v);
    [[gnu::always_inline]] bool string(std::string_view text);
    [[gnu::always_inline]] bool string(Name name);
    [[gnu::always_inline]] bool uniqueString(std::string_view text);
    [[gnu::always_inline]] bool beginObject();
    [[gnu::always_inline]] bool beginObject(Traits traits)
    {
        return slow([traits](StreamWriter &w) { return w.beginObject(traits); });
    }
    [[gnu::always_inline]] bool key(std::string_view text);
    [[gnu::always_inline]] bool key(Name name);
    [[gnu::always_inline]] bool uniqueKey(std::string_view text);
    [[gnu::always_inline]] bool uniqueKey(std::string_view head, std::uint64_t number)
    {
        return uniqueKey(head, Decimal(number));
    }
    [[gnu::always_inline]] bool uniqueKey(std::string_view head, const Decimal &number);
    [[gnu::always_inline]] bool member(Name key, double value);
    [[gnu::always_inline]] bool member(Name key, Name value);
    [[gnu::always_inline]] bool member(Name key, Unique value);
    [[gnu::always_inline]] bool uniqueMember(std::string_view key, Name value);
    [[gnu::always_inline]] bool uniqueMember(std::string_view head, const Decimal &number,
                                             Name value);
    [[gnu::always_inline]] bool uniqueMember(std::string_view head, const Decimal &number,
                                             Unique value);
    [[gnu::always_inline]] bool endObject();
    [[gnu::always_inline]] bool beginArray(std::size_t count)
    {
        return slow([count](StreamWriter &w) { return w.beginArray(count); });
    }
    [[gnu::always_inline]] bool endArray();
    [[gnu::always_inline]] bool date(double milliseconds)
    {
        return slow([milliseconds](StreamWriter &w) { return w.date(milliseconds); });
    }
    [[gnu::always_inline]] bool byteArray(std::span<const std::uint8_t> bytes)
    {
        return slow([bytes](StreamWriter &w) { return w.byteArray(bytes); });
    }
    [[gnu::always_inline]] bool doubleVector(std::span<const double> items, bool fixed = false)
    {
        return slow([items, fixed](StreamWriter &w) { return w.doubleVector(items, fixed); });
    }
    void reserve(std::size_t bytes)
    {
        slow([bytes](StreamWriter &w) {
            w.reserve(bytes);
            return true;
        });
    }

private:
    friend class StreamWriter;
    [[gnu::always_inline]] explicit Run(StreamWriter &writer);

    Expect expect() const { return Expect(state >> 32); }
    // Takes a value's place in the innermost object or array, for the states that need
    // nothing but the state word; false (and nothing changed) for any other.
    [[gnu::always_inline]] bool accept();
    [[gnu::always_inline]] bool acceptKey();
    [[gnu::always_inline]] bool marker(std::uint8_t m);
    [[gnu::always_inline]] bool pop();
    // Anything a piece does not take inline goes to the writer, out of line and with a copy
    // of the state, so that the loop of pieces stays small and the Run's own state is never
    // seen by another function.
    template<typename Call>
    [[gnu::always_inline]] bool slow(Call call)
    {
        if (!writer)
            return false;
        RunState copy = *this;
        bool ok = viaWriter(*writer, copy, call);
        static_cast<RunState &>(*this) = copy;
        return ok;
    }
    template<typename Call>
    [[gnu::noinline]] static bool viaWriter(StreamWriter &w, RunState &state, Call &call)
    {
        closeRun(w, state);
        bool ok = call(w);
        openRun(w, state);
        return ok;
    }

    StreamWriter *writer;
};

// The pieces that rows of a list are made of are written here without a call; anything out of
// the ordinary (a first use in the body, a limit, a call out of order) goes to the source file.

inline StreamWriter::StringTable::ShortKey StreamWriter::StringTable::shortKey(const char *p,
                                                                               std::size_t n)
{
    // Overlapping words, never reading past the text.
    if (n >= 8) {
        ShortKey key;
        std::memcpy(&key.a, p, 8);
        std::memcpy(&key.b, p + n - 8, 8);
        return key;
    }
    if (n >= 4) {
        std::uint32_t head, tail;
        std::memcpy(&head, p, 4);
        std::memcpy(&tail, p + n - 4, 4);
        return ShortKey{head, tail};
    }
    if (n == 0)
        return ShortKey{0, 0};
    return ShortKey{std::uint8_t(p[0]) | std::uint64_t(std::uint8_t(p[n / 2])) << 8 |
                        std::uint64_t(std::uint8_t(p[n - 1])) << 16,
                    0};
}

inline std::uint64_t StreamWriter::StringTable::shortHash(ShortKey key, std::size_t n)
{
    std::uint64_t seed = 0x9E3779B97F4A7C15ull ^ (n * 0xC2B2AE3D27D4EB4Full);
    std::uint64_t x = (key.a ^ seed) * 0xFF51AFD7ED558CCDull;
    std::uint64_t y = (key.b ^ std::rotl(seed, 32)) * 0xC4CEB9FE1A85EC53ull;
    std::uint64_t h = x ^ std::rotl(y, 27);
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93ull;
    return h ^ (h >> 29);
}

inline std::int64_t StreamWriter::StringTable::findShort(ShortKey key, std::size_t n,
                                                         std::uint64_t hash,
                                                         std::size_t &slot) const
{
    slot = 0;
    if (shortBuckets.empty())
        return -1;
    std::size_t mask = shortBuckets.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const ShortBucket &bucket = shortBuckets[i];
        if (bucket.length == n && bucket.a == key.a && bucket.b == key.b)
            return bucket.index;
        if (bucket.length == 0) {
            slot = i;
            return -1;
        }
    }
}

inline void StreamWriter::storeDouble(std::uint8_t *at, double v)
{
    auto bits = std::bit_cast<std::uint64_t>(v);
    for (int i = 0; i < 8; ++i)
        at[i] = std::uint8_t(bits >> (56 - 8 * i));
}

inline void StreamWriter::copyShort(std::uint8_t *to, const char *from, std::size_t n)
{
    // Up to 16 bytes as two overlapping words, never reading past the text.
    if (n >= 8) {
        std::uint64_t head, tail;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + n - 8, 8);
        std::memcpy(to + n - 8, &tail, 8);
        std::memcpy(to, &head, 8);
    } else if (n >= 4) {
        std::uint32_t head, tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + n - 4, 4);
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

inline StreamWriter::Decimal::Decimal(std::uint64_t number) : value(number)
{
    static constexpr auto pairs = [] {
        std::array<std::uint16_t, 100> table{};
        for (unsigned i = 0; i < 100; ++i)
            table[i] = std::uint16_t(('0' + i / 10) | ('0' + i % 10) << 8);
        return table;
    }();
    // The words are stored as they are, so the fast way needs the lowest byte first.
    if (std::endian::native == std::endian::little && number < 100000000) {
        auto four = [](std::uint32_t v) {
            return std::uint64_t(pairs[v / 100]) | std::uint64_t(pairs[v % 100]) << 16;
        };
        std::uint32_t v = std::uint32_t(number);
        digits = 1 + (v >= 10) + (v >= 100) + (v >= 1000) + (v >= 10000) + (v >= 100000) +
                 (v >= 1000000) + (v >= 10000000);
        std::uint64_t eight = four(v / 10000) | four(v % 10000) << 32;
        // Without the leading zeros of the eight.
        low = eight >> (8 * (8 - digits));
        return;
    }
    char text[Room] = {};
    digits = std::size_t(std::to_chars(text, text + sizeof text, number).ptr - text);
    std::memcpy(&low, text, 8);
    std::memcpy(&middle, text + 8, 8);
    std::memcpy(&high, text + 16, 8);
}

inline StreamWriter::Decimal &StreamWriter::Decimal::operator++()
{
    if (std::endian::native == std::endian::little && digits <= 8) {
        unsigned last = unsigned(8 * (digits - 1));
        if (((low >> last) & 0xFF) != '9') {
            low += std::uint64_t(1) << last;
            ++value;
            return *this;
        }
    }
    *this = Decimal(value + 1);
    return *this;
}

inline void StreamWriter::copyText(std::uint8_t *to, const char *from, std::size_t n)
{
    if (n <= 16) {
        copyShort(to, from, n);
        return;
    }
    if (n > 128) {
        std::memcpy(to, from, n);
        return;
    }
    // By the size class, the head and the tail of the text in 16-byte pieces, the tail
    // overlapping the head: no loop and nothing read or written past the text.
    auto piece = [&](std::ptrdiff_t at) {
        std::uint8_t bytes[16];
        std::memcpy(bytes, from + at, 16);
        std::memcpy(to + at, bytes, 16);
    };
    if (n > 64) {
        piece(0);
        piece(16);
        piece(32);
        piece(48);
        n -= 64;
        from += 64;
        to += 64;
        if (n <= 16) {
            // Back into the bytes just copied.
            piece(std::ptrdiff_t(n) - 16);
            return;
        }
    }
    if (n > 32) {
        piece(0);
        piece(16);
        piece(std::ptrdiff_t(n) - 32);
        piece(std::ptrdiff_t(n) - 16);
        return;
    }
    piece(0);
    piece(std::ptrdiff_t(n) - 16);
}

inline bool StreamWriter::accept()
{
    // By the order of Expect: MemberValue, Items, TopLevel.
    std::uint64_t s = state;
    if (s < pack(Expect::Items, 0)) {
        state = s + pack(Expect::Key, 0);
        return true;
    }
    if (s < pack(Expect::TopLevel, 0)) {
        state = std::uint32_t(s) == 1 ? pack(Expect::ArrayFull, 0) : s - 1;
        return true;
    }
    return s < pack(Expect::Key, 0) || acceptSlow();
}

inline std::uint64_t StreamWriter::afterKey(std::uint64_t state)
{
    // Key with a member left becomes MemberValue with one less; anything else comes out at
    // NoKey or above.
    return state - pack(Expect::Key, 1) + pack(Expect::MemberValue, 0);
}

inline bool StreamWriter::acceptKey()
{
    std::uint64_t next = afterKey(state);
    if (next >= NoKey)
        return false;
    state = next;
    return true;
}

inline void StreamWriter::pop()
{
    const Frame &frame = frames[--depth];
    state = frame.state;
    if (readsOpen(frame.state))
        open = frame.open;
}

inline bool StreamWriter::marker(std::uint8_t m)
{
    if (!accept() || !room(1))
        return false;
    *cursor++ = m;
    return true;
}

inline bool StreamWriter::integer(std::int64_t v)
{
    if (v < markers::amf3::IntegerMin || v > markers::amf3::IntegerMax)
        return number(double(v));
    if (!accept() || !room(5))
        return false;
    cursor[0] = markers::amf3::Integer;
    cursor += 1 + storeU29(cursor + 1, std::uint32_t(v));
    return true;
}

inline bool StreamWriter::number(double v)
{
    if (!accept() || !room(9))
        return false;
    cursor[0] = markers::amf3::Double;
    storeDouble(cursor + 1, v);
    cursor += 9;
    return true;
}

inline bool StreamWriter::validName(Name name) const
{
    // Only this writer makes handles that carry its id, and it never forgets one.
    return name.owner == id;
}

inline bool StreamWriter::key(Name name)
{
    if (validName(name)) {
        std::uint64_t index = nameCache[name.slot] - epochBase;
        if (index < ShortIndex && cursor != limit && acceptKey()) {
            *cursor++ = std::uint8_t(index << 1);
            return true;
        }
    }
    if (!acceptKey())
        return refuseKey();
    return nameSlow(name, true);
}

inline bool StreamWriter::string(Name name)
{
    if (!accept())
        return false;
    if (validName(name)) {
        std::uint64_t index = nameCache[name.slot] - epochBase;
        if (index < ShortIndex && room(2)) {
            cursor[0] = markers::amf3::String;
            cursor[1] = std::uint8_t(index << 1);
            cursor += 2;
            return true;
        }
    }
    if (!room(1))
        return false;
    *cursor++ = markers::amf3::String;
    return nameSlow(name, false);
}

inline bool StreamWriter::uniqueKey(std::string_view text)
{
    std::size_t n = text.size();
    if (afterKey(state) < NoKey && n - 1 < shortText && stringCount < limits.maxStringReferences &&
        room(1 + 16) && acceptKey()) {
        cursor[0] = std::uint8_t(n << 1 | 1);
        copyShort(cursor + 1, text.data(), n);
        cursor += 1 + n;
        ++stringCount;
        return true;
    }
    if (!acceptKey())
        return refuseKey();
    if (text.empty())
        return fail(ErrorCode::NotEncodable); // an empty name would end the members
    return uniqueText(text);
}

inline bool StreamWriter::uniqueString(std::string_view text)
{
    if (!accept() || !room(1))
        return false;
    *cursor++ = markers::amf3::String;
    return uniqueText(text);
}

inline bool StreamWriter::beginObject()
{
    if (!accept())
        return false;
    std::uint64_t index = traitsCache[AnonymousTraits] - epochBase;
    if (index < 32 && objectCount < limits.maxObjectReferences && depth < frameRoom &&
        !readsOpen(state) && room(2)) {
        frames[depth++].state = state;
        state = pack(Expect::Key, memberBudget());
        ++objectCount;
        cursor[0] = markers::amf3::Object;
        cursor[1] = std::uint8_t(index << 2 | 1);
        cursor += 2;
        return true;
    }
    return beginObjectSlow(AnonymousTraits);
}

inline bool StreamWriter::endObject()
{
    if (expect() == Expect::Key && room(1)) {
        *cursor++ = 0x01;
        pop();
        return true;
    }
    if (expect() == Expect::ObjectFull) {
        pop();
        return true;
    }
    return fail(ErrorCode::NotEncodable);
}

inline bool StreamWriter::endArray()
{
    if (expect() == Expect::ArrayFull) {
        pop();
        return true;
    }
    return fail(ErrorCode::NotEncodable);
}

// Every part of a Run is inline: a call that took its address would let the stores of the
// output alias it again.

inline StreamWriter::Run StreamWriter::run()
{
    return Run(*this);
}

inline StreamWriter::Run::Run(StreamWriter &writer) : writer(&writer)
{
    if (writer.inRun) {
        // A second Run of one writer: this one stays idle and the body fails.
        writer.refuseInRun();
        this->writer = nullptr;
        return;
    }
    fixRun(writer, *this);
    openRun(writer, *this);
}

inline void StreamWriter::openRun(StreamWriter &w, RunState &run)
{
    run.cursor = w.cursor;
    run.limit = w.limit;
    run.state = w.state;
    run.depth = w.depth;
    run.stringCount = w.stringCount;
    run.objectCount = w.objectCount;
    run.names = w.nameCache.data();
    run.anonymousTraits = w.traitsCache[AnonymousTraits] - w.epochBase;
    run.frames = w.frames.data();
    run.frameRoom = w.frameRoom;
    w.state = pack(Expect::InRun, 0);
    w.inRun = true;
}

inline void StreamWriter::fixRun(const StreamWriter &w, RunFixed &run)
{
    run.id = w.id;
    run.epochBase = w.epochBase;
    run.maxStrings = w.limits.maxStringReferences;
    run.maxObjects = w.limits.maxObjectReferences;
    run.memberBudget = w.memberBudget();
    run.shortText = w.shortText;
    run.inlineText = w.inlineText;
}

inline void StreamWriter::closeRun(StreamWriter &w, const RunState &run)
{
    // Anything but InRun means the writer was called directly meanwhile, which failed it.
    bool bypassed = w.state != pack(Expect::InRun, 0);
    w.cursor = run.cursor;
    w.limit = run.limit;
    w.depth = run.depth;
    w.stringCount = run.stringCount;
    w.objectCount = run.objectCount;
    w.state = bypassed ? pack(Expect::Failed, 0) : run.state;
    w.inRun = false;
}

inline void StreamWriter::Run::close()
{
    if (!writer)
        return;
    closeRun(*writer, *this);
    writer = nullptr;
    state = pack(Expect::Failed, 0);
}

inline bool StreamWriter::Run::accept()
{
    std::uint64_t s = state;
    if (s < pack(Expect::Items, 0)) {
        state = s + pack(Expect::Key, 0);
        return true;
    }
    if (s < pack(Expect::TopLevel, 0)) {
        state = std::uint32_t(s) == 1 ? pack(Expect::ArrayFull, 0) : s - 1;
        return true;
    }
    return s < pack(Expect::Key, 0);
}

inline bool StreamWriter::Run::acceptKey()
{
    std::uint64_t next = afterKey(state);
    if (next >= NoKey)
        return false;
    state = next;
    return true;
}

inline bool StreamWriter::Run::marker(std::uint8_t m)
{
    if (cursor != limit && accept()) [[likely]] {
        *cursor++ = m;
        return true;
    }
    return slow([m](StreamWriter &w) { return w.marker(m); });
}

inline bool StreamWriter::Run::integer(std::int64_t v)
{
    if (v >= markers::amf3::IntegerMin && v <= markers::amf3::IntegerMax &&
        std::size_t(limit - cursor) >= 5 && accept()) [[likely]] {
        cursor[0] = markers::amf3::Integer;
        cursor += 1 + storeU29(cursor + 1, std::uint32_t(v));
        return true;
    }
    return slow([v](StreamWriter &w) { return w.integer(v); });
}

inline bool StreamWriter::Run::number(double v)
{
    if (std::size_t(limit - cursor) >= 9 && accept()) [[likely]] {
        cursor[0] = markers::amf3::Double;
        storeDouble(cursor + 1, v);
        cursor += 9;
        return true;
    }
    return slow([v](StreamWriter &w) { return w.number(v); });
}

inline bool StreamWriter::Run::key(Name name)
{
    // The state first: an idle Run has no writer to look at.
    if (afterKey(state) < NoKey && std::size_t(limit - cursor) >= 2 && name.owner == id)
        [[likely]] {
        std::uint64_t index = names[name.slot] - epochBase;
        if (index < TwoByteIndex && acceptKey()) {
            cursor += storeReference(cursor, std::uint32_t(index));
            return true;
        }
    }
    return slow([name](StreamWriter &w) { return w.key(name); });
}

inline bool StreamWriter::Run::string(Name name)
{
    if (allOf(state < pack(Expect::Key, 0), std::size_t(limit - cursor) >= 3, name.owner == id))
        [[likely]] {
        std::uint64_t index = names[name.slot] - epochBase;
        if (index < TwoByteIndex && accept()) {
            cursor[0] = markers::amf3::String;
            cursor += 1 + storeReference(cursor + 1, std::uint32_t(index));
            return true;
        }
    }
    return slow([name](StreamWriter &w) { return w.string(name); });
}

inline bool StreamWriter::Run::uniqueKey(std::string_view text)
{
    // Numbered keys ("chatMessage - 137") run past the two words of a short text.
    std::size_t n = text.size();
    if (afterKey(state) < NoKey && n - 1 < inlineText &&
        std::size_t(limit - cursor) >= 2 + std::max<std::size_t>(n, 16) &&
        stringCount < maxStrings && acceptKey()) [[likely]] {
        std::size_t header = storeInlineHeader(cursor, n);
        copyText(cursor + header, text.data(), n);
        cursor += header + n;
        ++stringCount;
        return true;
    }
    return slow([text](StreamWriter &w) { return w.uniqueKey(text); });
}

inline bool StreamWriter::Run::uniqueKey(std::string_view head, const Decimal &number)
{
    std::size_t n = head.size() + number.digits;
    std::uint64_t next = afterKey(state);
    // The checks in one: a row's pieces are many, and each branch costs more than the
    // comparisons together. The room covers the words of the digits past the key.
    if (allOf(next < NoKey, n - 1 < inlineText,
              std::size_t(limit - cursor) >= 2 + head.size() + Decimal::Room,
              stringCount < maxStrings)) [[likely]] {
        state = next;
        std::size_t header = storeInlineHeader(cursor, n);
        std::uint8_t *at = cursor + header;
        copyText(at, head.data(), head.size());
        number.store(at + head.size());
        cursor += header + n;
        ++stringCount;
        return true;
    }
    return slow([head, value = number.value](StreamWriter &w) { return w.uniqueKey(head, value); });
}

inline bool StreamWriter::Run::string(std::string_view text)
{
    // A short text met before, found inline; anything else through the writer.
    std::size_t n = text.size();
    if (n - 1 < StringTable::ShortText && state < pack(Expect::Key, 0) &&
        std::size_t(limit - cursor) >= 5) [[likely]] {
        auto key = StringTable::shortKey(text.data(), n);
        std::size_t slot;
        std::int64_t index =
            writer->strings.findShort(key, n, StringTable::shortHash(key, n), slot);
        if (index >= 0 && accept()) {
            cursor[0] = markers::amf3::String;
            cursor += 1 + storeU29(cursor + 1, std::uint32_t(index) << 1);
            return true;
        }
    }
    return slow([text](StreamWriter &w) { return w.string(text); });
}

inline bool StreamWriter::Run::key(std::string_view text)
{
    std::size_t n = text.size();
    if (n - 1 < StringTable::ShortText && afterKey(state) < NoKey &&
        std::size_t(limit - cursor) >= 4) [[likely]] {
        auto key = StringTable::shortKey(text.data(), n);
        std::size_t slot;
        std::int64_t index =
            writer->strings.findShort(key, n, StringTable::shortHash(key, n), slot);
        if (index >= 0 && acceptKey()) {
            cursor += storeU29(cursor, std::uint32_t(index) << 1);
            return true;
        }
    }
    return slow([text](StreamWriter &w) { return w.key(text); });
}

inline bool StreamWriter::Run::uniqueString(std::string_view text)
{
    std::size_t n = text.size();
    if (allOf(state < pack(Expect::Key, 0), n - 1 < inlineText,
              std::size_t(limit - cursor) >= 3 + std::max<std::size_t>(n, 16),
              stringCount < maxStrings) &&
        accept()) [[likely]] {
        cursor[0] = markers::amf3::String;
        std::size_t header = 1 + storeInlineHeader(cursor + 1, n);
        copyText(cursor + header, text.data(), n);
        cursor += header + n;
        ++stringCount;
        return true;
    }
    return slow([text](StreamWriter &w) { return w.uniqueString(text); });
}

inline bool StreamWriter::Run::beginObject()
{
    if (state < pack(Expect::Key, 0) && std::size_t(limit - cursor) >= 2 && depth < frameRoom &&
        objectCount < maxObjects) [[likely]] {
        std::uint64_t index = anonymousTraits;
        if (index < 32 && accept()) {
            // accept() took none of the states that read the open value's description.
            frames[depth++].state = state;
            state = pack(Expect::Key, memberBudget);
            ++objectCount;
            cursor[0] = markers::amf3::Object;
            cursor[1] = std::uint8_t(index << 2 | 1);
            cursor += 2;
            return true;
        }
    }
    return slow([](StreamWriter &w) { return w.beginObject(); });
}

inline bool StreamWriter::Run::pop()
{
    const Frame &frame = frames[--depth];
    state = frame.state;
    if (readsOpen(frame.state))
        writer->open = frame.open;
    return true;
}

inline bool StreamWriter::Run::endObject()
{
    if (expect() == Expect::Key && cursor != limit) [[likely]] {
        *cursor++ = 0x01;
        return pop();
    }
    return slow([](StreamWriter &w) { return w.endObject(); });
}

inline bool StreamWriter::Run::endArray()
{
    if (expect() == Expect::ArrayFull)
        return pop();
    return slow([](StreamWriter &w) { return w.endArray(); });
}

// A member costs one check of the state, the room and the handles, and its bytes.

inline bool StreamWriter::Run::member(Name key, double value)
{
    if (afterKey(state) < NoKey && std::size_t(limit - cursor) >= 10 && key.owner == id) {
        std::uint64_t index = names[key.slot] - epochBase;
        if (index < ShortIndex) {
            --state; // one member less, still at a key
            cursor[0] = std::uint8_t(index << 1);
            cursor[1] = markers::amf3::Double;
            storeDouble(cursor + 2, value);
            cursor += 10;
            return true;
        }
    }
    return this->key(key) && number(value);
}

inline bool StreamWriter::Run::member(Name key, Name value)
{
    if (allOf(afterKey(state) < NoKey, std::size_t(limit - cursor) >= 4, key.owner == id,
              value.owner == id)) [[likely]] {
        std::uint64_t index = names[key.slot] - epochBase;
        std::uint64_t valueIndex = names[value.slot] - epochBase;
        // Member names come early in a body; values (people, states) may come late.
        if (allOf(index < ShortIndex, valueIndex < TwoByteIndex)) [[likely]] {
            --state;
            cursor[0] = std::uint8_t(index << 1);
            cursor[1] = markers::amf3::String;
            cursor += 2 + storeReference(cursor + 2, std::uint32_t(valueIndex));
            return true;
        }
    }
    return this->key(key) && string(value);
}

inline bool StreamWriter::Run::member(Name key, Unique value)
{
    std::size_t n = value.text.size();
    if (allOf(afterKey(state) < NoKey, n - 1 < inlineText,
              std::size_t(limit - cursor) >= 4 + std::max<std::size_t>(n, 16),
              stringCount < maxStrings, key.owner == id)) [[likely]] {
        std::uint64_t index = names[key.slot] - epochBase;
        if (index < ShortIndex) [[likely]] {
            --state;
            cursor[0] = std::uint8_t(index << 1);
            cursor[1] = markers::amf3::String;
            std::size_t header = 2 + storeInlineHeader(cursor + 2, n);
            copyText(cursor + header, value.text.data(), n);
            cursor += header + n;
            ++stringCount;
            return true;
        }
    }
    return this->key(key) && uniqueString(value.text);
}

inline bool StreamWriter::Run::uniqueMember(std::string_view key, Name value)
{
    std::size_t n = key.size();
    if (afterKey(state) < NoKey && std::size_t(limit - cursor) >= 1 + 16 + 2 && n - 1 < shortText &&
        stringCount < maxStrings && value.owner == id) {
        std::uint64_t valueIndex = names[value.slot] - epochBase;
        if (valueIndex < ShortIndex) {
            --state;
            cursor[0] = std::uint8_t(n << 1 | 1);
            copyShort(cursor + 1, key.data(), n);
            cursor[1 + n] = markers::amf3::String;
            cursor[2 + n] = std::uint8_t(valueIndex << 1);
            cursor += 3 + n;
            ++stringCount;
            return true;
        }
    }
    return uniqueKey(key) && string(value);
}

// A numbered member takes the checks of its key and its value at once.

inline bool StreamWriter::Run::uniqueMember(std::string_view head, const Decimal &number,
                                            Name value)
{
    std::size_t n = head.size() + number.digits;
    // The key's room covers the words of its digits; the value's, a marker and a reference.
    if (allOf(afterKey(state) < NoKey, n - 1 < inlineText,
              std::size_t(limit - cursor) >= 2 + head.size() + Decimal::Room + 3,
              stringCount < maxStrings, value.owner == id)) [[likely]] {
        std::uint64_t index = names[value.slot] - epochBase;
        if (index < TwoByteIndex) [[likely]] {
            --state; // one member less, still at a key
            std::size_t header = storeInlineHeader(cursor, n);
            std::uint8_t *at = cursor + header;
            copyText(at, head.data(), head.size());
            number.store(at + head.size());
            at += n;
            ++stringCount;
            at[0] = markers::amf3::String;
            cursor = at + 1 + storeReference(at + 1, std::uint32_t(index));
            return true;
        }
    }
    return uniqueKey(head, number) && string(value);
}

inline bool StreamWriter::Run::uniqueMember(std::string_view head, const Decimal &number,
                                            Unique value)
{
    std::size_t n = head.size() + number.digits;
    std::size_t length = value.text.size();
    // Both texts inline, each with a header of up to two bytes, the value behind its marker;
    // the key's room covers the words of its digits.
    if (allOf(afterKey(state) < NoKey, n - 1 < inlineText, length - 1 < inlineText,
              std::size_t(limit - cursor) >= 2 + head.size() + Decimal::Room + 3 + length,
              std::size_t(stringCount) + 1 < maxStrings)) [[likely]] {
        --state;
        std::size_t header = storeInlineHeader(cursor, n);
        std::uint8_t *at = cursor + header;
        copyText(at, head.data(), head.size());
        number.store(at + head.size());
        at += n;
        at[0] = markers::amf3::String;
        at += 1 + storeInlineHeader(at + 1, length);
        copyText(at, value.text.data(), length);
        cursor = at + length;
        stringCount += 2;
        return true;
    }
    return uniqueKey(head, number) && uniqueString(value.text);
}

} // namespace rtmp::amf
