#include "rtmp/amf/Document.h"

#include "rtmp/amf/Markers.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace rtmp::amf {

namespace m3 = markers::amf3;

namespace {

constexpr std::uint16_t typeInfo(Value::Type type)
{
    return static_cast<std::uint16_t>(type);
}

std::uint64_t address(const void *p)
{
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p));
}

// A table in storage that only grows: size() of its slots are in use. An append writes the
// fields in place, where std::vector::push_back, left out of line, takes the new entry through
// memory and waits on the store just made.
template<typename T>
class Table
{
public:
    explicit Table(std::vector<T> &storage)
        : storage(storage), slots(storage.data()), capacity(storage.size())
    {}
    std::size_t size() const { return used; }
    T &operator[](std::size_t index) { return slots[index]; }
    [[gnu::always_inline]] void push(T entry)
    {
        if (used == capacity)
            grow();
        slots[used++] = entry;
    }

private:
    [[gnu::noinline]] void grow()
    {
        storage.resize(std::max<std::size_t>(64, capacity * 2));
        slots = storage.data();
        capacity = storage.size();
    }

    std::vector<T> &storage;
    T *slots;
    std::size_t capacity;
    std::size_t used = 0;
};

} // namespace

// The Reader's grammar and its checks in the Reader's order, so that both stop at the same byte
// with the same error; instead of building values it appends nodes. The node storage is held in
// locals while parsing and handed back at the end.
class Document::Parser
{
public:
    Parser(Document &document, std::span<const std::uint8_t> bytes)
        : doc(document), begin(bytes.data()), pos(bytes.data()), end(bytes.data() + bytes.size()),
          limits(document.limits), nodes(document.nodes.data()), capacity(document.nodes.size()),
          strings(document.strings), objects(document.objects)
    {}

    ~Parser() { doc.nodeCount = count; }

    bool value(std::size_t depth);
    bool atEnd() const { return pos == end; }
    bool failed() const { return hasFailed; }
    std::size_t offset() const { return static_cast<std::size_t>(pos - begin); }
    std::uint32_t nextNode() const { return static_cast<std::uint32_t>(count); }
    const Error &error() const { return failure; }

private:
    bool fail(ErrorCode code)
    {
        if (!hasFailed) {
            hasFailed = true;
            failure = Error{code, offset()};
        }
        return false;
    }
    bool need(std::size_t n)
    {
        return static_cast<std::size_t>(end - pos) >= n || fail(ErrorCode::Truncated);
    }
    bool countValue()
    {
        return ++valueCount <= limits.maxValuesPerMessage || fail(ErrorCode::TooManyValues);
    }
    bool chargeText(std::size_t bytes)
    {
        textBytes += bytes;
        return textBytes <= limits.maxStringBytesPerMessage || fail(ErrorCode::TooManyStringBytes);
    }
    bool enterCompound(std::size_t depth)
    {
        return depth < limits.maxNestingDepth || fail(ErrorCode::NestingTooDeep);
    }
    bool checkCount(std::size_t n, std::size_t minBytesEach, std::size_t valuesEach = 1)
    {
        if (n > limits.maxCollectionLength)
            return fail(ErrorCode::CollectionTooLong);
        if (minBytesEach && n > static_cast<std::size_t>(end - pos) / minBytesEach)
            return fail(ErrorCode::CollectionTooLong);
        if (valuesEach &&
            n > (limits.maxValuesPerMessage - std::min(valueCount, limits.maxValuesPerMessage)) /
                    valuesEach)
            return fail(ErrorCode::TooManyValues);
        return true;
    }

    bool u8(std::uint8_t &out)
    {
        if (!need(1))
            return false;
        out = *pos++;
        return true;
    }
    bool f64(std::uint64_t &bits)
    {
        if (!need(8))
            return false;
        std::uint64_t raw;
        std::memcpy(&raw, pos, 8);
        bits = std::endian::native == std::endian::little ? __builtin_bswap64(raw) : raw;
        pos += 8;
        return true;
    }
    bool u29(std::uint32_t &out)
    {
        if (pos < end && !(*pos & 0x80)) {
            out = *pos++;
            return true;
        }
        return u29Long(out);
    }
    bool u29Long(std::uint32_t &out);

    // Every node is at least one byte of input, so a span of fewer than 2^32 bytes never runs
    // out of 32-bit indices; the check is for larger ones.
    bool push(std::uint32_t &index)
    {
        if (count == capacity && !grow())
            return false;
        index = static_cast<std::uint32_t>(count++);
        return true;
    }
    bool grow();
    DocumentNode &node(std::uint32_t index) { return nodes[index]; }
    bool leaf(std::uint16_t info, std::uint32_t a, std::uint64_t b)
    {
        std::uint32_t index = 0;
        if (!push(index))
            return false;
        nodes[index] = DocumentNode{info, 0, a, b};
        return true;
    }

    bool string(std::string_view &out);
    bool keyNode(std::string_view key)
    {
        return leaf(typeInfo(Value::Type::String), static_cast<std::uint32_t>(key.size()),
                    address(key.data()));
    }
    bool reference(std::uint32_t header, std::size_t depth);
    bool registerObject(std::uint32_t nodeIndex, std::size_t &index)
    {
        if (objects.size() >= limits.maxObjectReferences)
            return fail(ErrorCode::ReferenceTableFull);
        index = objects.size();
        objects.push(TableEntry{nodeIndex, TableEntry::Open});
        return true;
    }
    void completeObject(std::size_t index, std::size_t height)
    {
        objects[index].height = static_cast<std::uint32_t>(height);
        lastHeight = height;
    }
    void close(std::uint32_t index, std::uint16_t info, std::uint32_t a, std::uint32_t extra,
               std::uint32_t flatSpan)
    {
        auto span = static_cast<std::uint32_t>(count - index);
        if (span == flatSpan)
            info |= DocumentNode::Flat;
        nodes[index] = DocumentNode{static_cast<std::uint16_t>(info | DocumentNode::Children), 0, a,
                                    span | (std::uint64_t(extra) << 32)};
    }

    // The cursor, the node count and the two budgets, kept in registers by the loops over
    // members and items and written back only around a call that needs them: through the
    // parser's fields every value would wait on the store of the one before.
    struct Hot
    {
        const std::uint8_t *pos;
        std::size_t count;
        std::size_t values;
        std::size_t text;
    };
    Hot load() const { return {pos, count, valueCount, textBytes}; }
    void store(const Hot &h)
    {
        pos = h.pos;
        count = h.count;
        valueCount = h.values;
        textBytes = h.text;
    }
    bool item(Hot &h, std::size_t depth, std::size_t &height);
    bool row(Hot &h, std::size_t depth, std::size_t &height);
    bool element(Hot &h, std::size_t depth, std::size_t &height);
    std::uint32_t elements(Hot &h, std::uint32_t most, std::size_t depth, std::size_t &height);
    bool replay(Hot &h, std::size_t depth, std::size_t &height);
    struct Run
    {
        Hot h;
        std::size_t height;
        std::uint32_t taken;
    };
    Run replayRun(Hot h, std::uint32_t most, std::size_t depth, std::size_t height);
    void learn(const std::uint8_t *start, std::size_t self, const std::uint8_t *stop,
               std::size_t count);
    bool key(Hot &h, std::string_view &out);
    enum class Step { Slow, Member, End };
    Step member(Hot &h, std::size_t members);
    bool dynamicMembers(Hot &h, std::size_t depth, std::size_t &height, std::size_t &members);
    [[gnu::always_inline]] bool keyNode(Hot &h, std::string_view name)
    {
        if (h.count < capacity) {
            nodes[h.count++] =
                DocumentNode{typeInfo(Value::Type::String), 0,
                             static_cast<std::uint32_t>(name.size()), address(name.data())};
            return true;
        }
        store(h);
        bool ok = keyNode(name);
        h = load();
        return ok;
    }
    bool failAt(Hot &h, ErrorCode code)
    {
        store(h);
        return fail(code);
    }

    bool text(std::uint8_t marker, std::size_t depth);
    bool date(std::size_t depth);
    bool array(std::size_t depth);
    bool object(std::size_t depth);
    bool numberVector(Value::Type type, std::size_t depth, std::size_t itemSize);
    bool objectVector(std::size_t depth);
    bool dictionary(std::size_t depth);

    Document &doc;
    const std::uint8_t *begin;
    const std::uint8_t *pos;
    const std::uint8_t *end;
    // A copy, one load away rather than two.
    const Limits limits;
    // doc.traits, as the rows read them.
    const Traits *knownTraits = nullptr;
    std::size_t traitsCount = 0;
    DocumentNode *nodes;
    std::size_t count = 0;
    std::size_t capacity;
    Table<std::string_view> strings;
    Table<TableEntry> objects;

    // The last row of numbers read under known traits, kept so that the rows after it that
    // differ from it only in their numbers are taken in one step: the row's bytes with the
    // numbers masked out, and the nodes it gave. A table of points is thousands of such rows.
    struct RowShape
    {
        static constexpr std::size_t MaxWords = 8; // rows of up to 64 bytes
        static constexpr std::size_t MaxNodes = 16;
        static constexpr std::size_t MaxNumbers = 8;
        std::uint32_t words = 0; // 0 while nothing is learnt
        std::uint32_t length = 0;
        std::uint32_t nodeCount = 0;
        std::uint32_t values = 0;
        std::uint32_t numbers = 0;
        std::size_t text = 0;
        std::uint64_t pattern[MaxWords];
        std::uint64_t mask[MaxWords];
        std::uint8_t numberAt[MaxNumbers];   // offset of each number's eight bytes in the row
        std::uint8_t numberNode[MaxNumbers]; // and its node, counted from the row's own
        DocumentNode nodes[MaxNodes];
    };
    RowShape shape;

    bool hasFailed = false;
    Error failure;
    std::size_t valueCount = 0;
    std::size_t textBytes = 0;
    std::size_t lastHeight = 0;
};

bool Document::Parser::u29Long(std::uint32_t &out)
{
    std::uint32_t v = 0;
    for (int i = 0; i < 3; ++i) {
        if (!need(1))
            return false;
        std::uint8_t b = *pos++;
        v = (v << 7) | (b & 0x7F);
        if (!(b & 0x80)) {
            out = v;
            return true;
        }
    }
    if (!need(1))
        return false;
    out = (v << 8) | *pos++;
    return true;
}

bool Document::Parser::grow()
{
    constexpr std::size_t most = std::numeric_limits<std::uint32_t>::max();
    if (capacity >= most)
        return fail(ErrorCode::TooManyValues);
    std::size_t wanted = std::min(most, std::max<std::size_t>(256, capacity * 2));
    doc.nodes.resize(wanted);
    nodes = doc.nodes.data();
    capacity = doc.nodes.size();
    return true;
}

inline bool Document::Parser::string(std::string_view &out)
{
    std::uint32_t header = 0;
    if (!u29(header))
        return false;
    if (!(header & 1)) {
        std::uint32_t index = header >> 1;
        if (index >= strings.size())
            return fail(ErrorCode::BadReference);
        out = strings[index];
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
        if (strings.size() >= limits.maxStringReferences)
            return fail(ErrorCode::ReferenceTableFull);
        strings.push(out);
    }
    return true;
}

bool Document::Parser::reference(std::uint32_t header, std::size_t depth)
{
    std::uint32_t index = header >> 1;
    if (index >= objects.size() || objects[index].height == TableEntry::Open)
        return fail(ErrorCode::BadReference);
    const TableEntry &entry = objects[index];
    if (depth + entry.height > limits.maxNestingDepth)
        return fail(ErrorCode::NestingTooDeep);
    lastHeight = entry.height;
    std::uint32_t self = 0;
    std::uint32_t target = entry.node;
    if (!push(self))
        return false;
    DocumentNode &named = nodes[target];
    named.info |= DocumentNode::Referenced;
    nodes[self] =
        DocumentNode{static_cast<std::uint16_t>(named.typeByte() | DocumentNode::Reference), 0, 0,
                     std::uint64_t(self - target)};
    return true;
}

// Scalars of the common kinds are read in place; anything else, and anything near a limit,
// goes through value() and string(), which repeat the same checks and report the error.
[[gnu::always_inline]] inline bool Document::Parser::item(Hot &h, std::size_t depth,
                                                          std::size_t &height)
{
    const std::uint8_t *p = h.pos;
    if (p < end && h.count < capacity && h.values < limits.maxValuesPerMessage) {
        DocumentNode &n = nodes[h.count];
        auto left = static_cast<std::size_t>(end - p);
        switch (*p) {
        case m3::Double:
            if (left >= 9) {
                std::uint64_t raw;
                std::memcpy(&raw, p + 1, 8);
                if constexpr (std::endian::native == std::endian::little)
                    raw = __builtin_bswap64(raw);
                n = DocumentNode{typeInfo(Value::Type::Number), 0, 0, raw};
                h.pos = p + 9;
                ++h.count;
                ++h.values;
                return true;
            }
            break;
        case m3::Integer:
            if (left >= 2 && !(p[1] & 0x80)) {
                n = DocumentNode{typeInfo(Value::Type::Integer), 0, p[1], 0};
                h.pos = p + 2;
                ++h.count;
                ++h.values;
                return true;
            }
            break;
        case m3::Undefined:
        case m3::Null:
            n = DocumentNode{typeInfo(*p == m3::Null ? Value::Type::Null : Value::Type::Undefined),
                             0, 0, 0};
            h.pos = p + 1;
            ++h.count;
            ++h.values;
            return true;
        case m3::False:
        case m3::True:
            n = DocumentNode{typeInfo(Value::Type::Boolean), 0, *p == m3::True, 0};
            h.pos = p + 1;
            ++h.count;
            ++h.values;
            return true;
        case m3::String: {
            if (left < 2)
                break;
            // Texts of 64 to 8191 bytes (a chat line) have a header of two bytes.
            std::uint32_t header = p[1];
            std::size_t headerBytes = 1;
            if (header & 0x80) {
                if (left < 3 || (p[2] & 0x80))
                    break;
                header = ((header & 0x7F) << 7) | p[2];
                headerBytes = 2;
            }
            const std::uint8_t *body = p + 1 + headerBytes;
            std::uint32_t length = header >> 1;
            if (!(header & 1)) {
                if (length >= strings.size())
                    break;
                std::string_view text = strings[length];
                if (h.text + text.size() > limits.maxStringBytesPerMessage)
                    break;
                h.text += text.size();
                n = DocumentNode{typeInfo(Value::Type::String), 0,
                                 static_cast<std::uint32_t>(text.size()), address(text.data())};
                h.pos = body;
            } else {
                if (length > limits.maxStringLength ||
                    static_cast<std::size_t>(end - body) < length ||
                    h.text + length > limits.maxStringBytesPerMessage ||
                    (length && strings.size() >= limits.maxStringReferences))
                    break;
                std::string_view text(reinterpret_cast<const char *>(body), length);
                if (length)
                    strings.push(text);
                h.text += length;
                n = DocumentNode{typeInfo(Value::Type::String), 0, length, address(body)};
                h.pos = body + length;
            }
            ++h.count;
            ++h.values;
            return true;
        }
        default:
            break;
        }
    }
    store(h);
    bool ok = value(depth);
    h = load();
    height = std::max(height, lastHeight);
    return ok;
}

[[gnu::always_inline]] inline bool Document::Parser::key(Hot &h, std::string_view &out)
{
    const std::uint8_t *p = h.pos;
    if (p < end && !(*p & 0x80)) {
        std::uint32_t header = *p;
        if (!(header & 1)) {
            std::uint32_t index = header >> 1;
            if (index < strings.size()) {
                std::string_view text = strings[index];
                if (h.text + text.size() <= limits.maxStringBytesPerMessage) {
                    h.text += text.size();
                    h.pos = p + 1;
                    out = text;
                    return true;
                }
            }
        } else {
            std::uint32_t length = header >> 1;
            if (length <= limits.maxStringLength &&
                static_cast<std::size_t>(end - p - 1) >= length &&
                h.text + length <= limits.maxStringBytesPerMessage &&
                (!length || strings.size() < limits.maxStringReferences)) {
                out = std::string_view(reinterpret_cast<const char *>(p + 1), length);
                if (length)
                    strings.push(out);
                h.text += length;
                h.pos = p + 1 + length;
                return true;
            }
        }
    }
    // Through a local, so that out stays in registers on the fast paths.
    std::string_view text;
    store(h);
    bool ok = string(text);
    h = load();
    out = text;
    return ok;
}

// A member of a dynamic object or an associative entry in one go, when its key is a reference or
// a new text and its value a number, an integer or a text: the common case of every record.
// Everything is checked before anything is kept, so Step::Slow leaves the member unread for
// key() and item(), which repeat the checks and report what fails.
[[gnu::always_inline]] inline Document::Parser::Step Document::Parser::member(Hot &h,
                                                                              std::size_t members)
{
    const std::uint8_t *p = h.pos;
    if (p >= end)
        return Step::Slow;
    const std::uint32_t header = *p;
    if (header == 0x01) {
        // The empty key that ends the members: never a table entry, nothing to charge.
        h.pos = p + 1;
        return Step::End;
    }
    if ((header & 0x80) || h.count + 2 > capacity || h.values >= limits.maxValuesPerMessage ||
        members >= limits.maxCollectionLength)
        return Step::Slow;
    std::string_view name;
    const std::uint8_t *q = nullptr;
    const bool newKey = (header & 1) != 0;
    if (!newKey) {
        std::uint32_t index = header >> 1;
        if (index >= strings.size())
            return Step::Slow;
        name = strings[index];
        q = p + 1;
    } else {
        std::uint32_t length = header >> 1;
        if (length > limits.maxStringLength || static_cast<std::size_t>(end - p - 1) < length ||
            strings.size() >= limits.maxStringReferences)
            return Step::Slow;
        name = std::string_view(reinterpret_cast<const char *>(p + 1), length);
        q = p + 1 + length;
    }
    std::size_t text = h.text + name.size();
    if (text > limits.maxStringBytesPerMessage || q >= end)
        return Step::Slow;

    const auto left = static_cast<std::size_t>(end - q);
    DocumentNode value;
    const std::uint8_t *next = nullptr;
    std::uint32_t newText = 0; // length of a value text that takes a table entry
    if (*q == m3::Double) {
        if (left < 9)
            return Step::Slow;
        std::uint64_t raw;
        std::memcpy(&raw, q + 1, 8);
        if constexpr (std::endian::native == std::endian::little)
            raw = __builtin_bswap64(raw);
        value = DocumentNode{typeInfo(Value::Type::Number), 0, 0, raw};
        next = q + 9;
    } else if (*q == m3::String) {
        if (left < 2)
            return Step::Slow;
        std::uint32_t valueHeader = q[1];
        std::size_t headerBytes = 1;
        if (valueHeader & 0x80) {
            if (left < 3 || (q[2] & 0x80))
                return Step::Slow;
            valueHeader = ((valueHeader & 0x7F) << 7) | q[2];
            headerBytes = 2;
        }
        const std::uint8_t *body = q + 1 + headerBytes;
        std::uint32_t length = valueHeader >> 1;
        if (!(valueHeader & 1)) {
            // A reference to the key just read is left to item().
            if (length >= strings.size())
                return Step::Slow;
            std::string_view shared = strings[length];
            text += shared.size();
            if (text > limits.maxStringBytesPerMessage)
                return Step::Slow;
            value = DocumentNode{typeInfo(Value::Type::String), 0,
                                 static_cast<std::uint32_t>(shared.size()), address(shared.data())};
            next = body;
        } else {
            text += length;
            if (length > limits.maxStringLength || static_cast<std::size_t>(end - body) < length ||
                text > limits.maxStringBytesPerMessage ||
                (length && strings.size() + newKey >= limits.maxStringReferences))
                return Step::Slow;
            value = DocumentNode{typeInfo(Value::Type::String), 0, length, address(body)};
            newText = length;
            next = body + length;
        }
    } else if (*q == m3::Integer) {
        if (left < 2 || (q[1] & 0x80))
            return Step::Slow;
        value = DocumentNode{typeInfo(Value::Type::Integer), 0, q[1], 0};
        next = q + 2;
    } else {
        return Step::Slow;
    }

    if (newKey)
        strings.push(name);
    if (newText)
        strings.push(std::string_view(reinterpret_cast<const char *>(value.b), newText));
    nodes[h.count] = DocumentNode{typeInfo(Value::Type::String), 0,
                                  static_cast<std::uint32_t>(name.size()), address(name.data())};
    nodes[h.count + 1] = value;
    h.count += 2;
    h.values += 1;
    h.text = text;
    h.pos = next;
    return Step::Member;
}

// Key and value pairs up to the empty key, of a dynamic object or an associative array part at
// depth: in one step each where member() can, else through key() and item(); members counts
// them on from what it holds.
[[gnu::always_inline]] inline bool Document::Parser::dynamicMembers(Hot &h, std::size_t depth,
                                                                    std::size_t &height,
                                                                    std::size_t &members)
{
    for (;;) {
        Step step = member(h, members);
        if (step == Step::Member) {
            ++members;
            continue;
        }
        if (step == Step::End)
            return true;
        std::string_view name;
        if (!key(h, name))
            return false;
        if (name.empty())
            return true;
        if (members >= limits.maxCollectionLength)
            return failAt(h, ErrorCode::CollectionTooLong);
        if (!keyNode(h, name) || !item(h, depth + 1, height))
            return false;
        ++members;
    }
}

// An object whose header names traits read before: every row of a table after the first. Taken
// only when every step object() makes before the first member would pass; otherwise object()
// takes it from the marker and reports what fails. The members are read by the same helpers as
// in object(), with the state kept in registers across the row.
[[gnu::always_inline]] inline bool Document::Parser::row(Hot &h, std::size_t depth,
                                                         std::size_t &height)
{
    const std::uint8_t *p = h.pos;
    if (end - p >= 2 && h.count < capacity && h.values < limits.maxValuesPerMessage &&
        (p[1] & 0x83) == 0x01 && (p[1] >> 2) < traitsCount && depth < limits.maxNestingDepth &&
        objects.size() < limits.maxObjectReferences) {
        const std::uint32_t traitsIndex = p[1] >> 2;
        const Traits &traits = knownTraits[traitsIndex];
        const std::uint32_t sealed = traits.sealedCount;
        const std::size_t valuesLeft = limits.maxValuesPerMessage - (h.values + 1);
        if (!traits.externalizable && sealed <= limits.maxCollectionLength &&
            sealed <= static_cast<std::size_t>(end - p - 2) && sealed <= valuesLeft &&
            h.text + traits.textBytes <= limits.maxStringBytesPerMessage) {
            const bool dynamic = traits.dynamic;
            const auto self = static_cast<std::uint32_t>(h.count);
            const std::size_t index = objects.size();
            objects.push(TableEntry{self, TableEntry::Open});
            h.text += traits.textBytes;
            h.pos = p + 2;
            ++h.count;
            ++h.values;
            std::size_t inner = 0;
            std::size_t members = sealed;
            for (std::uint32_t i = 0; i < sealed; ++i) {
                if (!item(h, depth + 1, inner))
                    return false;
            }
            if (dynamic && !dynamicMembers(h, depth, inner, members))
                return false;
            nodes[self] = DocumentNode{
                static_cast<std::uint16_t>(typeInfo(Value::Type::Object) | DocumentNode::Children),
                0, traitsIndex,
                static_cast<std::uint32_t>(h.count - self) | (std::uint64_t(members) << 32)};
            objects[index].height = static_cast<std::uint32_t>(inner + 1);
            height = std::max(height, inner + 1);
            return true;
        }
    }
    store(h);
    bool ok = value(depth);
    h = load();
    height = std::max(height, lastHeight);
    return ok;
}

// An item of a list (array, vector, dictionary), where rows of one class come one after another.
// Their members are read by item() alone, so that the row's code is not nested in itself.
[[gnu::always_inline]] inline bool Document::Parser::element(Hot &h, std::size_t depth,
                                                             std::size_t &height)
{
    if (h.pos < end && *h.pos == m3::Object) {
        const std::uint8_t *start = h.pos;
        const std::size_t self = h.count;
        if (!row(h, depth, height))
            return false;
        // Only a short row under a traits reference can be a shape; the rest skip the call,
        // which would take the loop's state out of registers.
        if (h.pos - start <= static_cast<std::ptrdiff_t>(RowShape::MaxWords * 8) &&
            (start[1] & 0x83) == 0x01)
            learn(start, self, h.pos, h.count);
        return true;
    }
    return item(h, depth, height);
}

// One item of a list, or a run of rows of the learnt shape: how many were read, 0 on failure.
[[gnu::always_inline]] inline std::uint32_t
Document::Parser::elements(Hot &h, std::uint32_t most, std::size_t depth, std::size_t &height)
{
    if (h.pos < end && *h.pos == m3::Object && shape.words) {
        // By value both ways: state whose address reached a call out of line would stay in
        // memory across the whole loop.
        Run run = replayRun(h, most, depth, height);
        if (run.taken) {
            h = run.h;
            height = run.height;
            return run.taken;
        }
    }
    return element(h, depth, height) ? 1 : 0;
}

// A row equal to the learnt one but for its numbers, taken only when none of the checks that
// row() makes along the way could fail: the budgets only grow, so a row that fits them at its
// end passes them at every step, and its keys and traits are references into tables that never
// lose an entry within a parse. Anything else is left to row().
[[gnu::always_inline]] inline bool Document::Parser::replay(Hot &h, std::size_t depth,
                                                            std::size_t &height)
{
    const std::uint8_t *p = h.pos;
    if (static_cast<std::size_t>(end - p) < shape.words * 8u)
        return false;
    for (std::uint32_t w = 0; w < shape.words; ++w) {
        std::uint64_t word;
        std::memcpy(&word, p + w * 8, 8);
        if ((word & shape.mask[w]) != shape.pattern[w])
            return false;
    }
    if (h.count + shape.nodeCount > capacity ||
        h.values + shape.values > limits.maxValuesPerMessage ||
        h.text + shape.text > limits.maxStringBytesPerMessage ||
        objects.size() >= limits.maxObjectReferences || depth >= limits.maxNestingDepth)
        return false;
    const auto self = static_cast<std::uint32_t>(h.count);
    DocumentNode *out = nodes + self;
    // Node by node: rows are a few nodes long, too short to be worth a call to memcpy.
    for (std::uint32_t i = 0; i < shape.nodeCount; ++i)
        out[i] = shape.nodes[i];
    for (std::uint32_t i = 0; i < shape.numbers; ++i) {
        std::uint64_t raw;
        std::memcpy(&raw, p + shape.numberAt[i], 8);
        if constexpr (std::endian::native == std::endian::little)
            raw = __builtin_bswap64(raw);
        out[shape.numberNode[i]].b = raw;
    }
    objects.push(TableEntry{self, 1});
    h.pos = p + shape.length;
    h.count += shape.nodeCount;
    h.values += shape.values;
    h.text += shape.text;
    height = std::max<std::size_t>(height, 1);
    return true;
}

// As many of the next rows as replay() takes, at most most of them. Out of line, so that the
// loops over items that never meet such rows keep their state in registers; a run of rows pays
// for the call once.
[[gnu::noinline]] Document::Parser::Run
Document::Parser::replayRun(Hot h, std::uint32_t most, std::size_t depth, std::size_t height)
{
    std::uint32_t taken = 0;
    while (taken < most && replay(h, depth, height))
        ++taken;
    return Run{h, height, taken};
}

// Keeps the row just read as the shape of the next ones when it is an object of known traits
// whose members are numbers under keys already in the table; otherwise the last shape stays.
void Document::Parser::learn(const std::uint8_t *start, std::size_t self, const std::uint8_t *stop,
                             std::size_t count)
{
    const auto length = static_cast<std::size_t>(stop - start);
    if (length > RowShape::MaxWords * 8 || length < 2 || start[0] != m3::Object ||
        (start[1] & 0x83) != 0x01 || (start[1] >> 2) >= traitsCount)
        return;
    const Traits &traits = knownTraits[start[1] >> 2];
    if (traits.externalizable)
        return;
    RowShape next;
    std::uint8_t keep[RowShape::MaxWords * 8] = {};
    std::size_t at = 2;
    std::size_t node = 1;
    std::size_t text = traits.textBytes;
    auto number = [&](std::size_t offset, std::size_t valueNode) {
        if (next.numbers == RowShape::MaxNumbers || offset + 9 > length ||
            start[offset] != m3::Double)
            return false;
        next.numberAt[next.numbers] = static_cast<std::uint8_t>(offset + 1);
        next.numberNode[next.numbers] = static_cast<std::uint8_t>(valueNode);
        ++next.numbers;
        return true;
    };
    for (std::uint32_t i = 0; i < traits.sealedCount; ++i) {
        if (!number(at, node))
            return;
        at += 9;
        node += 1;
    }
    if (traits.dynamic) {
        for (;;) {
            if (at >= length)
                return;
            const std::uint8_t header = start[at];
            if (header == 0x01) {
                ++at;
                break;
            }
            // A key by reference, which stands for the same text in every row.
            if ((header & 0x81) != 0 || (header >> 1) >= strings.size() ||
                !number(at + 1, node + 1))
                return;
            text += strings[header >> 1].size();
            at += 10;
            node += 2;
        }
    }
    if (at != length || node != count - self || node > RowShape::MaxNodes)
        return;
    for (std::size_t i = 0; i < length; ++i)
        keep[i] = 0xFF;
    for (std::uint32_t i = 0; i < next.numbers; ++i)
        std::memset(keep + next.numberAt[i], 0, 8);
    next.words = static_cast<std::uint32_t>((length + 7) / 8);
    for (std::uint32_t w = 0; w < next.words; ++w) {
        std::uint8_t bytes[8] = {};
        std::memcpy(bytes, start + w * 8, std::min<std::size_t>(8, length - w * 8));
        std::memcpy(&next.mask[w], keep + w * 8, 8);
        std::memcpy(&next.pattern[w], bytes, 8);
        next.pattern[w] &= next.mask[w];
    }
    next.length = static_cast<std::uint32_t>(length);
    next.nodeCount = static_cast<std::uint32_t>(node);
    next.values =
        static_cast<std::uint32_t>(1 + traits.sealedCount + (node - 1 - traits.sealedCount) / 2);
    next.text = text;
    std::memcpy(next.nodes, nodes + self, node * sizeof(DocumentNode));
    shape = next;
}

bool Document::Parser::value(std::size_t depth)
{
    if (!countValue())
        return false;
    std::uint8_t marker = 0;
    if (!u8(marker))
        return false;
    lastHeight = 0;
    switch (marker) {
    case m3::Undefined:
        return leaf(typeInfo(Value::Type::Undefined), 0, 0);
    case m3::Null:
        return leaf(typeInfo(Value::Type::Null), 0, 0);
    case m3::False:
    case m3::True:
        return leaf(typeInfo(Value::Type::Boolean), marker == m3::True, 0);
    case m3::Integer: {
        std::uint32_t raw = 0;
        if (!u29(raw))
            return false;
        // Sign-extend from 29 bits.
        return leaf(typeInfo(Value::Type::Integer),
                    static_cast<std::uint32_t>(static_cast<std::int32_t>(raw << 3) >> 3), 0);
    }
    case m3::Double: {
        std::uint64_t bits = 0;
        if (!f64(bits))
            return false;
        return leaf(typeInfo(Value::Type::Number), 0, bits);
    }
    case m3::String: {
        std::string_view s;
        if (!string(s))
            return false;
        return leaf(typeInfo(Value::Type::String), static_cast<std::uint32_t>(s.size()),
                    address(s.data()));
    }
    case m3::XmlDocument:
    case m3::Xml:
    case m3::ByteArray:
        return text(marker, depth);
    case m3::Date:
        return date(depth);
    case m3::Array:
        return array(depth);
    case m3::Object:
        return object(depth);
    case m3::IntVector:
        return numberVector(Value::Type::IntVector, depth, 4);
    case m3::UIntVector:
        return numberVector(Value::Type::UIntVector, depth, 4);
    case m3::DoubleVector:
        return numberVector(Value::Type::DoubleVector, depth, 8);
    case m3::ObjectVector:
        return objectVector(depth);
    case m3::Dictionary:
        return dictionary(depth);
    default:
        --pos;
        return fail(ErrorCode::UnknownMarker);
    }
}

bool Document::Parser::text(std::uint8_t marker, std::size_t depth)
{
    std::uint32_t header = 0;
    if (!u29(header))
        return false;
    if (!(header & 1))
        return reference(header, depth);
    std::uint32_t length = header >> 1;
    if (length > limits.maxStringLength)
        return fail(ErrorCode::StringTooLong);
    std::uint32_t self = 0;
    std::size_t index = 0;
    if (!need(length) || !push(self) || !registerObject(self, index))
        return false;
    if (marker != m3::ByteArray && !chargeText(length))
        return false;
    Value::Type type = marker == m3::ByteArray ? Value::Type::ByteArray
                       : marker == m3::Xml     ? Value::Type::Xml
                                               : Value::Type::XmlDocument;
    nodes[self] = DocumentNode{typeInfo(type), 0, length, address(pos)};
    pos += length;
    completeObject(index, 0);
    return true;
}

bool Document::Parser::date(std::size_t depth)
{
    std::uint32_t header = 0;
    if (!u29(header))
        return false;
    if (!(header & 1))
        return reference(header, depth);
    std::uint64_t bits = 0;
    std::uint32_t self = 0;
    std::size_t index = 0;
    if (!f64(bits) || !push(self) || !registerObject(self, index))
        return false;
    nodes[self] = DocumentNode{typeInfo(Value::Type::Date), 0, 0, bits};
    completeObject(index, 0);
    return true;
}

bool Document::Parser::array(std::size_t depth)
{
    std::uint32_t header = 0;
    if (!u29(header))
        return false;
    if (!(header & 1))
        return reference(header, depth);
    std::uint32_t dense = header >> 1;
    std::uint32_t self = 0;
    std::size_t index = 0;
    if (!enterCompound(depth) || !push(self) || !registerObject(self, index))
        return false;
    std::size_t height = 0;
    std::size_t assoc = 0;
    Hot h = load();
    if (!dynamicMembers(h, depth, height, assoc))
        return false;
    store(h);
    if (!checkCount(dense, 1))
        return false;
    for (std::uint32_t i = 0; i < dense;) {
        std::uint32_t taken = elements(h, dense - i, depth + 1, height);
        if (!taken)
            return false;
        i += taken;
    }
    store(h);
    close(self, typeInfo(Value::Type::Array), dense, static_cast<std::uint32_t>(assoc),
          static_cast<std::uint32_t>(1 + 2 * assoc + dense));
    completeObject(index, height + 1);
    return true;
}

bool Document::Parser::object(std::size_t depth)
{
    std::uint32_t header = 0;
    if (!u29(header))
        return false;
    if (!(header & 1))
        return reference(header, depth);

    std::size_t traitsIndex = 0;
    if (!(header & 2)) {
        traitsIndex = header >> 2;
        if (traitsIndex >= doc.traits.size())
            return fail(ErrorCode::BadReference);
    } else {
        Traits traits;
        if (header & 4) {
            traits.externalizable = true;
            if (!string(traits.className))
                return false;
            traits.wrapper = markers::isWrapperClass(traits.className);
        } else {
            traits.dynamic = (header & 8) != 0;
            std::uint32_t sealed = header >> 4;
            if (!checkCount(sealed, 1) || !string(traits.className))
                return false;
            traits.firstName = static_cast<std::uint32_t>(doc.sealedNames.size());
            traits.sealedCount = sealed;
            std::size_t names = 0;
            for (std::uint32_t i = 0; i < sealed; ++i) {
                std::string_view name;
                if (!string(name))
                    return false;
                doc.sealedNames.push_back(name);
                names += name.size();
            }
            traits.textBytes = names;
        }
        traits.textBytes += traits.className.size();
        if (doc.traits.size() >= limits.maxTraitReferences)
            return fail(ErrorCode::ReferenceTableFull);
        traitsIndex = doc.traits.size();
        doc.traits.push_back(traits);
        knownTraits = doc.traits.data();
        traitsCount = doc.traits.size();
    }

    std::uint32_t self = 0;
    std::size_t index = 0;
    if (!enterCompound(depth) || !push(self) || !registerObject(self, index))
        return false;

    // Reading members may grow the traits table, so the entry is not held across it.
    const Traits &traits = doc.traits[traitsIndex];
    const std::uint32_t sealed = traits.sealedCount;
    const bool dynamic = traits.dynamic;
    const bool externalizable = traits.externalizable;
    const bool wrapper = traits.wrapper;
    // The Reader charges the class name and then each sealed name at this one offset; their sum
    // fails exactly when one of those steps would.
    if (!checkCount(sealed, 1) || !chargeText(traits.textBytes))
        return false;
    std::size_t height = 0;
    std::size_t members = sealed;
    if (externalizable) {
        if (!wrapper) {
            // The body of any other class is private to it and carries no length: everything up
            // to the end of the input.
            nodes[self] = DocumentNode{static_cast<std::uint16_t>(typeInfo(Value::Type::Object) |
                                                                  DocumentNode::ExternalBytes),
                                       0, static_cast<std::uint32_t>(traitsIndex), address(pos)};
            pos = end;
            completeObject(index, 1);
            return true;
        }
        if (!value(depth + 1))
            return false;
        height = lastHeight;
        members = 1;
    } else {
        Hot h = load();
        for (std::uint32_t i = 0; i < sealed; ++i) {
            if (!item(h, depth + 1, height))
                return false;
        }
        // Member by member rather than through member(): for the first object of a kind and
        // for a single large one (a table of slots) this measures faster.
        if (dynamic) {
            for (;;) {
                std::string_view name;
                if (!key(h, name))
                    return false;
                if (name.empty())
                    break;
                if (members >= limits.maxCollectionLength)
                    return failAt(h, ErrorCode::CollectionTooLong);
                if (!keyNode(h, name) || !item(h, depth + 1, height))
                    return false;
                ++members;
            }
        }
        store(h);
    }
    close(self, typeInfo(Value::Type::Object), static_cast<std::uint32_t>(traitsIndex),
          static_cast<std::uint32_t>(members), 0);
    completeObject(index, height + 1);
    return true;
}

bool Document::Parser::numberVector(Value::Type type, std::size_t depth, std::size_t itemSize)
{
    std::uint32_t header = 0;
    if (!u29(header))
        return false;
    if (!(header & 1))
        return reference(header, depth);
    std::uint32_t items = header >> 1;
    std::uint8_t fixed = 0;
    std::uint32_t self = 0;
    std::size_t index = 0;
    if (!u8(fixed) || !checkCount(items, itemSize, 0) || !push(self) ||
        !registerObject(self, index))
        return false;
    auto info = static_cast<std::uint16_t>(typeInfo(type) | (fixed ? DocumentNode::Fixed : 0));
    nodes[self] = DocumentNode{info, 0, items, address(pos)};
    pos += std::size_t(items) * itemSize;
    completeObject(index, 0);
    return true;
}

bool Document::Parser::objectVector(std::size_t depth)
{
    std::uint32_t header = 0;
    if (!u29(header))
        return false;
    if (!(header & 1))
        return reference(header, depth);
    std::uint32_t items = header >> 1;
    std::uint8_t fixed = 0;
    std::string_view typeName;
    std::uint32_t self = 0;
    std::size_t index = 0;
    if (!u8(fixed) || !string(typeName) || !enterCompound(depth) || !checkCount(items, 1) ||
        !push(self) || !registerObject(self, index) || !keyNode(typeName))
        return false;
    std::size_t height = 0;
    Hot h = load();
    for (std::uint32_t i = 0; i < items;) {
        std::uint32_t taken = elements(h, items - i, depth + 1, height);
        if (!taken)
            return false;
        i += taken;
    }
    store(h);
    auto info = static_cast<std::uint16_t>(typeInfo(Value::Type::ObjectVector) |
                                           (fixed ? DocumentNode::Fixed : 0));
    close(self, info, items, 0, 2 + items);
    completeObject(index, height + 1);
    return true;
}

bool Document::Parser::dictionary(std::size_t depth)
{
    std::uint32_t header = 0;
    if (!u29(header))
        return false;
    if (!(header & 1))
        return reference(header, depth);
    std::uint32_t entries = header >> 1;
    std::uint8_t weakKeys = 0;
    std::uint32_t self = 0;
    std::size_t index = 0;
    if (!u8(weakKeys) || !enterCompound(depth) || !checkCount(entries, 2, 2) || !push(self) ||
        !registerObject(self, index))
        return false;
    std::size_t height = 0;
    Hot h = load();
    for (std::uint32_t i = 0; i < entries; ++i) {
        if (!item(h, depth + 1, height) || !element(h, depth + 1, height))
            return false;
    }
    store(h);
    auto info = static_cast<std::uint16_t>(typeInfo(Value::Type::Dictionary) |
                                           (weakKeys ? DocumentNode::WeakKeys : 0));
    close(self, info, entries, 0, 1 + 2 * entries);
    completeObject(index, height + 1);
    return true;
}

Document::Document(const Limits &limits) : limits(limits) {}

Result<void> Document::parseAmf3(std::span<const std::uint8_t> bytes)
{
    return parse(bytes, false);
}

Result<void> Document::parseAmf3Sequence(std::span<const std::uint8_t> bytes)
{
    return parse(bytes, true);
}

Result<void> Document::parse(std::span<const std::uint8_t> bytes, bool sequence)
{
    input = bytes;
    nodeCount = 0;
    tops.clear();
    traits.clear();
    sealedNames.clear();
    Error failure;
    bool failed = false;
    {
        Parser parser(*this, bytes);
        if (sequence) {
            while (!parser.failed() && !parser.atEnd()) {
                tops.push_back(parser.nextNode());
                if (!parser.value(0))
                    break;
            }
        } else {
            tops.push_back(parser.nextNode());
            if (parser.value(0) && !parser.atEnd()) {
                failed = true;
                failure = Error{ErrorCode::TrailingBytes, parser.offset()};
            }
        }
        if (parser.failed()) {
            failed = true;
            failure = parser.error();
        }
    }
    if (failed) {
        tops.clear();
        return failure;
    }
    return {};
}

} // namespace rtmp::amf
