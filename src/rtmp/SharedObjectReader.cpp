/*
 * Parses one shared-object message body into a flat list of events, with names and simple values
 * kept as views into the caller's bytes. parse() drops the earlier result, readHeader() takes the
 * fields in front, and a loop then cuts the rest into events by their length field. A slot change
 * is tried first as a one-step short slot, then by changeInline(), then by amf::Reader, which
 * decides on whatever the inline forms turn down. Values decoded by amf::Reader collect in trees,
 * and events refer to them by index until resolveTrees() sets the pointers that the accessors use.
 */
#include "rtmp/SharedObjectReader.h"

#include "rtmp/amf/Error.h"
#include "rtmp/amf/Markers.h"
#include "rtmp/amf/Reader.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace rtmp {

namespace {

namespace m0 = amf::markers::amf0;
namespace m3 = amf::markers::amf3;
using amf::Value;

// Joins the context, the reader's error text and its offset. The offset counts from where the
// failing reader began: the header for header errors, but the event's own data for errors inside
// an event.
std::string amfProblem(const char *what, const amf::Error &error)
{
    return std::string(what) + ": " + amf::errorText(error.code) + " at byte " +
           std::to_string(error.offset);
}

// Big-endian, so the bytes 01 02 give 258. The load functions check no bounds; the caller has to
// know that the bytes are there.
inline std::uint16_t loadU16(const std::uint8_t *p)
{
    return std::uint16_t((p[0] << 8) | p[1]);
}

inline std::uint32_t loadU32(const std::uint8_t *p)
{
    // Each byte becomes unsigned before the shift, so a first byte of 0x80 or more never passes
    // through a negative int.
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           std::uint32_t(p[3]);
}

inline double loadDouble(const std::uint8_t *p)
{
    // The first four bytes are the high half of the IEEE 754 pattern: 3F F0 followed by six zero
    // bytes gives 1.0.
    return std::bit_cast<double>((std::uint64_t(loadU32(p)) << 32) | loadU32(p + 4));
}

inline std::string_view view(const std::uint8_t *p, std::size_t length)
{
    return {reinterpret_cast<const char *>(p), length};
}

// A U29 as amf::Reader reads it: up to three bytes of seven bits, then one of eight.
inline bool loadU29(const std::uint8_t *&pos, const std::uint8_t *end, std::uint32_t &out)
{
    std::uint32_t value = 0;
    for (int i = 0; i < 3; ++i) {
        if (pos == end)
            return false;
        const std::uint8_t b = *pos++;
        // Seven more bits come in from the right: 81 00 gives 1 after the first byte and 128 after
        // the second, whose clear top bit ends the number.
        value = (value << 7) | (b & 0x7F);
        if (!(b & 0x80)) {
            out = value;
            return true;
        }
    }
    if (pos == end)
        return false;
    // The fourth byte has no continuation bit and gives all eight bits, for 29 in total, so the
    // result is at most 0x1FFFFFFF.
    out = (value << 8) | *pos++;
    return true;
}

// The budgets that one amf::Reader keeps for its input, here for one event's data.
struct Budget
{
    const Limits &limits;
    std::size_t values = 0;
    std::size_t textBytes = 0;
    std::size_t strings = 0;

    // Counts before comparing, so exactly maxValuesPerMessage values pass and the next one fails.
    bool value() { return ++values <= limits.maxValuesPerMessage; }
    bool text(std::size_t length)
    {
        // The sum is raised even when the text is then refused. That does no harm because a
        // refusal ends the inline attempt, and the next attempt starts with a new Budget.
        textBytes += length;
        return length <= limits.maxStringLength && textBytes <= limits.maxStringBytesPerMessage;
    }
};

// A u16-length text with the checks of amf::Reader::readUtf8().
inline bool untypedText(const std::uint8_t *&pos, const std::uint8_t *end, Budget &budget,
                        std::string_view &out)
{
    if (end - pos < 2)
        return false;
    const std::size_t length = loadU16(pos);
    pos += 2;
    // The bytes left are compared before the budget is charged, so a length that runs past the end
    // costs nothing. A length of zero passes and gives an empty view.
    if (std::size_t(end - pos) < length || !budget.text(length))
        return false;
    out = view(pos, length);
    pos += length;
    return true;
}

} // namespace

std::string_view SharedObjectReader::Event::textValue() const
{
    // A kept tree takes precedence in all the accessors, since kind stays Undefined for events
    // that hold one.
    if (tree)
        return tree->asString();
    // The test of kind is needed because text also holds the level of a status event, whose kind
    // is Undefined; there the result is empty.
    return kind == Value::Type::String ? text : std::string_view();
}

double SharedObjectReader::Event::number() const
{
    if (tree)
        return tree->asNumber();
    return kind == Value::Type::Number || kind == Value::Type::Integer ? numeric : 0.0;
}

std::int32_t SharedObjectReader::Event::integer() const
{
    if (tree)
        return tree->asInteger();
    // An inline integer has at most 29 bits, so it went into the double exactly and comes back
    // unchanged. A Number gives 0 here even when it is whole.
    return kind == Value::Type::Integer ? std::int32_t(numeric) : 0;
}

bool SharedObjectReader::Event::boolean() const
{
    if (tree)
        return tree->asBool();
    return kind == Value::Type::Boolean && flag;
}

Value SharedObjectReader::Event::value() const
{
    if (tree)
        return *tree;
    switch (kind) {
    case Value::Type::Null:
        return Value::null();
    case Value::Type::Boolean:
        return Value(flag);
    case Value::Type::Integer:
        return Value::integer(std::int32_t(numeric));
    case Value::Type::Number:
        return Value(numeric);
    case Value::Type::String:
        return Value(text);
    // Only Undefined arrives here: inline reading sets no kind other than those above.
    default:
        return Value();
    }
}

SharedObjectEvent SharedObjectReader::Event::toEvent() const
{
    // Key, level and arguments are copied out of the views, so they no longer depend on the parsed
    // bytes or on this reader. Events that are not in the switch carry just their type and key.
    SharedObjectEvent event{eventType, std::string(keyText), {}, {}, {}};
    switch (eventType) {
    case SharedObjectEventType::Change:
    case SharedObjectEventType::RequestChange:
        event.value = value();
        break;
    case SharedObjectEventType::SendMessage:
        event.arguments.assign(args, args + argumentCount);
        break;
    case SharedObjectEventType::Status:
        event.level = std::string(text);
        break;
    default:
        break;
    }
    return event;
}

// Works out once whether the Limits can ever refuse a short slot. The largest has a 63-byte key
// and a 63-byte text, so it needs 126 bytes of text, one value and one string reference. If any
// limit is lower, shortSlots stays false and slots go through changeInline(), which counts them
// one by one.
SharedObjectReader::SharedObjectReader(const Limits &limits)
    : limits(limits), shortSlots(limits.maxStringLength >= ShortText &&
                                 limits.maxStringBytesPerMessage >= 2 * ShortText &&
                                 limits.maxValuesPerMessage >= 1 && limits.maxStringReferences >= 1)
{}

// Moving the vectors hands over their buffers, so the pointers from events into trees stay right
// without another resolveTrees(). The source keeps its limits and can parse again.
SharedObjectReader::SharedObjectReader(SharedObjectReader &&other) noexcept
    : limits(other.limits), shortSlots(other.shortSlots), amf3(other.amf3),
      objectName(std::exchange(other.objectName, {})),
      objectVersion(std::exchange(other.objectVersion, 0)),
      objectPersistent(std::exchange(other.objectPersistent, false)),
      eventList(std::move(other.eventList)), eventCount(std::exchange(other.eventCount, 0)),
      trees(std::move(other.trees)), error(std::move(other.error))
{
    other.eventList.clear();
    other.trees.clear();
    other.error.clear();
}

SharedObjectReader &SharedObjectReader::operator=(SharedObjectReader &&other) noexcept
{
    // Without this test a self-move would reach the clear() calls below and wipe the reader's own
    // events.
    if (this == &other)
        return *this;
    limits = other.limits;
    shortSlots = other.shortSlots;
    amf3 = other.amf3;
    objectName = std::exchange(other.objectName, {});
    objectVersion = std::exchange(other.objectVersion, 0);
    objectPersistent = std::exchange(other.objectPersistent, false);
    eventList = std::move(other.eventList);
    eventCount = std::exchange(other.eventCount, 0);
    trees = std::move(other.trees);
    error = std::move(other.error);
    // Brings the source's containers in line with its eventCount of 0, and the empty error makes
    // its ok() true.
    other.eventList.clear();
    other.trees.clear();
    other.error.clear();
    return *this;
}

void SharedObjectReader::growEvents()
{
    // Goes from 0 to 64, then 128, 256 and so on. The resize may move the events, so a reference
    // from nextEvent() must not be used after the next call to it.
    eventList.resize(std::max<std::size_t>(64, eventList.size() * 2));
}

// Drops everything read so far, so a failure halfway through leaves no partial message. Returns
// false so that callers can return its result directly.
bool SharedObjectReader::failWith(std::string text)
{
    eventCount = 0;
    trees.clear();
    objectName = {};
    objectVersion = 0;
    objectPersistent = false;
    error = std::move(text);
    // ok() looks only at whether error is empty, so a failure must never leave it so.
    if (error.empty())
        error = "bad shared object message";
    return false;
}

bool SharedObjectReader::parse(const RawMessage &message)
{
    return parse(message.type, message.payload);
}

bool SharedObjectReader::parse(std::uint8_t messageType, std::span<const std::uint8_t> body)
{
    // The event storage keeps its size and only the count restarts. Name, version and persistence
    // need no reset here: readHeader() sets all three or failWith() clears them.
    eventCount = 0;
    trees.clear();
    error.clear();
    amf3 = messageType == std::uint8_t(MessageType::SharedObjectAmf3);
    if (!amf3 && messageType != std::uint8_t(MessageType::SharedObjectAmf0))
        return failWith("not a shared object message");
    if (amf3) {
        if (body.empty())
            return failWith("empty AMF3 shared object message");
        // The leading byte is dropped without a look at its value. Offsets in later errors
        // therefore count from the byte after it.
        body = body.subspan(1);
    }
    const std::uint8_t *const begin = body.data();
    const std::uint8_t *const end = begin + body.size();
    const std::uint8_t *pos = begin;
    if (!readHeader(pos, end))
        return false;

    const bool fast = shortSlots;
    while (pos != end) {
        // An event header is one type byte and a four-byte length. The loop condition ensures at
        // least one byte, so the reported offset, just after the type, never lies past the end.
        if (end - pos < 5)
            return failWith(amfProblem("shared object event header",
                                       {amf::ErrorCode::Truncated, std::size_t(pos + 1 - begin)}));
        const auto type = SharedObjectEventType(pos[0]);
        const std::size_t length = loadU32(pos + 1);
        pos += 5;
        const std::size_t left = std::size_t(end - pos);
        // Comparing with what is left, rather than adding length to pos, keeps a huge length from
        // overflowing the pointer.
        if (length > left)
            return failWith("shared object event of " + std::to_string(length) + " bytes with " +
                            std::to_string(left) + " left in the message");
        const std::uint8_t *const dataEnd = pos + length;
        // The shape of nearly every slot of type 16: one short key and one short text filling
        // the event. The Limits were found to allow any such slot when the reader was made.
        if (std::uint8_t(std::uint8_t(type) - std::uint8_t(SharedObjectEventType::RequestChange)) <=
                1 &&
            fast && length >= 5) {
            const std::size_t keyLength = loadU16(pos);
            const std::uint8_t *value = pos + 2 + keyLength;
            // keyLength + 5 <= length must come before the reads of value, as it ensures that
            // three bytes follow the key. The mask 0x81 wants the top bit clear, for a one-byte
            // header, and the low bit set, for text in place rather than a reference. Example: a
            // 3-byte key and a 2-byte text have the header byte 5, and 3 + 5 + 2 equals the event
            // length of 10.
            if (keyLength <= ShortText && keyLength + 5 <= length && value[0] == m0::SwitchToAmf3 &&
                value[1] == m3::String && (value[2] & 0x81) == 0x01 &&
                keyLength + 5 + (value[2] >> 1) == length) {
                Event &event = nextEvent();
                event.eventType = type;
                event.kind = Value::Type::String;
                event.keyText = view(pos + 2, keyLength);
                event.text = view(value + 3, value[2] >> 1);
                pos = dataEnd;
                continue;
            }
        }
        // An inline form may have added several events before it gives up; this count lets them be
        // taken back.
        const std::size_t first = eventCount;
        bool read = false;
        switch (type) {
        // These carry nothing to read; any data they do have is skipped by the step to dataEnd.
        case SharedObjectEventType::Use:
        case SharedObjectEventType::Release:
        case SharedObjectEventType::Clear:
        case SharedObjectEventType::UseSuccess:
            nextEvent().eventType = type;
            read = true;
            break;
        case SharedObjectEventType::RequestChange:
        case SharedObjectEventType::Change:
            read = changeInline(type, pos, dataEnd);
            break;
        case SharedObjectEventType::Success:
        case SharedObjectEventType::Remove:
        case SharedObjectEventType::RequestRemove:
            read = keyInline(type, pos, dataEnd);
            break;
        case SharedObjectEventType::Status:
            read = statusInline(pos, dataEnd);
            break;
        // Leaves read false, so this type goes straight to amf::Reader.
        case SharedObjectEventType::SendMessage:
            break;
        default:
            return failWith("unknown shared object event type " + std::to_string(int(type)));
        }
        if (!read) {
            // Without this, slots added by the failed inline attempt would show up twice once
            // readWithReader() adds them again.
            eventCount = first;
            if (!readWithReader(type, {pos, length}))
                return false;
        }
        // The helpers get pos by value, so the loop itself moves on by the declared length,
        // whatever they used of it.
        pos = dataEnd;
    }
    if (!trees.empty())
        resolveTrees();
    return true;
}

bool SharedObjectReader::readHeader(const std::uint8_t *&pos, const std::uint8_t *end)
{
    const std::uint8_t *const start = pos;
    Budget budget{limits};
    std::string_view name;
    // After the name come 12 bytes: version, persistence flag and four bytes that are skipped. Any
    // nonzero flag counts as persistent.
    if (untypedText(pos, end, budget, name) && end - pos >= 12) {
        objectName = name;
        objectVersion = loadU32(pos);
        objectPersistent = loadU32(pos + 4) != 0;
        pos += 12;
        return true;
    }
    // The reader says what is wrong, as decodeSharedObject() would.
    amf::Reader reader({start, end}, limits);
    // Reads again from the start only to get an error text. Even if all four reads succeed the
    // outcome is still failure, with the bare text.
    reader.readUtf8();
    reader.readU32();
    reader.readU32();
    auto reserved = reader.readBytes(4);
    return failWith(reserved ? std::string("shared object header")
                             : amfProblem("shared object header", reserved.error()));
}

bool SharedObjectReader::changeInline(SharedObjectEventType type, const std::uint8_t *pos,
                                      const std::uint8_t *end)
{
    Budget budget{limits};
    // The body runs once even for empty data, where reading the key fails, so a change without any
    // slot is not accepted here.
    do {
        std::string_view key;
        if (!untypedText(pos, end, budget, key))
            return false;
        // Added before its value is known to be readable; when a later step returns false, parse()
        // removes it again.
        Event &event = nextEvent();
        event.eventType = type;
        event.keyText = key;
        if (pos == end)
            return true; // a slot without value: undefined
        // One value either way: the switch marker itself is not counted.
        if (!budget.value())
            return false;
        const std::uint8_t marker = *pos++;
        if (marker == m0::SwitchToAmf3) {
            if (pos == end)
                return false;
            switch (*pos++) {
            case m3::Undefined:
                break;
            case m3::Null:
                event.kind = Value::Type::Null;
                break;
            case m3::False:
            case m3::True:
                event.kind = Value::Type::Boolean;
                event.flag = pos[-1] == m3::True;
                break;
            case m3::Integer: {
                std::uint32_t raw = 0;
                if (!loadU29(pos, end, raw))
                    return false;
                event.kind = Value::Type::Integer;
                // Sign-extends 29 bits by moving bit 28 up to the sign bit and back: 0x1FFFFFFF
                // becomes 0xFFFFFFF8, which is -8, and then -1.
                event.numeric = double(std::int32_t(raw << 3) >> 3);
                break;
            }
            case m3::Double:
                if (end - pos < 8)
                    return false;
                event.kind = Value::Type::Number;
                event.numeric = loadDouble(pos);
                pos += 8;
                break;
            case m3::String: {
                std::uint32_t header = 0;
                // A reference can only point at a string of an earlier slot of this event;
                // the reader resolves it.
                if (!loadU29(pos, end, header) || !(header & 1))
                    return false;
                const std::size_t length = header >> 1;
                if (std::size_t(end - pos) < length || !budget.text(length))
                    return false;
                // Empty strings take no entry in the AMF3 reference table, so they are not
                // counted. With a limit of 1 the first non-empty string passes and the second
                // fails.
                if (length > 0 && budget.strings++ >= limits.maxStringReferences)
                    return false;
                event.kind = Value::Type::String;
                event.text = view(pos, length);
                pos += length;
                break;
            }
            default:
                return false;
            }
        } else {
            switch (marker) {
            case m0::Number:
                if (end - pos < 8)
                    return false;
                event.kind = Value::Type::Number;
                event.numeric = loadDouble(pos);
                pos += 8;
                break;
            case m0::Boolean:
                if (pos == end)
                    return false;
                event.kind = Value::Type::Boolean;
                event.flag = *pos++ != 0;
                break;
            case m0::String: {
                std::string_view text;
                if (!untypedText(pos, end, budget, text))
                    return false;
                event.kind = Value::Type::String;
                event.text = text;
                break;
            }
            case m0::Null:
                event.kind = Value::Type::Null;
                break;
            case m0::Undefined:
                break;
            // Anything compound or rare ends the attempt for the whole event, including slots
            // already read, and amf::Reader starts again at its first byte.
            default:
                return false;
            }
        }
    } while (pos != end);
    return true;
}

bool SharedObjectReader::keyInline(SharedObjectEventType type, const std::uint8_t *pos,
                                   const std::uint8_t *end)
{
    Budget budget{limits};
    std::string_view key;
    if (!untypedText(pos, end, budget, key))
        return false;
    Event &event = nextEvent();
    event.eventType = type;
    event.keyText = key;
    // Bytes after the key are not looked at; readWithReader() ignores them for these types as
    // well.
    return true;
}

bool SharedObjectReader::statusInline(const std::uint8_t *pos, const std::uint8_t *end)
{
    Budget budget{limits};
    std::string_view code;
    std::string_view level;
    // Both texts are charged to the same budget, and the event is added only after both were read.
    if (!untypedText(pos, end, budget, code) || !untypedText(pos, end, budget, level))
        return false;
    Event &event = nextEvent();
    event.eventType = SharedObjectEventType::Status;
    event.keyText = code;
    event.text = level;
    return true;
}

// Decodes an event from its first byte with a new reader, so the Limits count for each event
// separately. A failure here fails the whole parse().
bool SharedObjectReader::readWithReader(SharedObjectEventType type,
                                        std::span<const std::uint8_t> data)
{
    amf::Reader reader(data, limits);
    auto fail = [&](const amf::Error &e) {
        return failWith(amfProblem(sharedObjectEventName(type), e));
    };
    switch (type) {
    case SharedObjectEventType::RequestChange:
    case SharedObjectEventType::Change:
        do {
            // Taken before the read because the key's text starts two bytes later, after its u16
            // length.
            const std::size_t at = reader.offset();
            auto key = reader.readUtf8();
            if (!key)
                return fail(key.error());
            Event &event = nextEvent();
            event.eventType = type;
            // Views into the bytes rather than into the reader's copy of the key.
            event.keyText = view(data.data() + at + 2, key->size());
            if (!reader.atEnd()) {
                auto v = reader.readAmf0();
                if (!v)
                    return fail(v.error());
                // An index rather than a pointer, since a later push_back may move every tree.
                event.treeIndex = std::uint32_t(trees.size());
                trees.push_back(std::move(v.value()));
            } else {
                event.treeIndex = NoTree;
            }
        } while (!reader.atEnd());
        return true;
    case SharedObjectEventType::Success:
    case SharedObjectEventType::Remove:
    case SharedObjectEventType::RequestRemove: {
        auto key = reader.readUtf8();
        if (!key)
            return fail(key.error());
        Event &event = nextEvent();
        event.eventType = type;
        event.keyText = view(data.data() + 2, key->size());
        return true;
    }
    case SharedObjectEventType::Status: {
        auto code = reader.readUtf8();
        if (!code)
            return fail(code.error());
        const std::size_t levelAt = reader.offset();
        auto level = reader.readUtf8();
        if (!level)
            return fail(level.error());
        Event &event = nextEvent();
        event.eventType = type;
        event.keyText = view(data.data() + 2, code->size());
        // With a code of 4 bytes, levelAt is 6 and the level's text begins at byte 8.
        event.text = view(data.data() + levelAt + 2, level->size());
        return true;
    }
    case SharedObjectEventType::SendMessage: {
        auto values = reader.readAmf0Sequence();
        if (!values)
            return fail(values.error());
        auto &v = values.value();
        // The first value names the handler, so it must exist and be a string; resolveTrees()
        // relies on this when it takes the key from it.
        if (v.empty() || !v[0].isString())
            return failWith("shared object message without a handler name");
        Event &event = nextEvent();
        event.eventType = type;
        // Marks the handler's place, with the arguments directly behind it. With 5 trees already
        // kept and 3 values read, the index is 5, argumentCount is 2 and the arguments are trees 6
        // and 7.
        event.treeIndex = std::uint32_t(trees.size());
        event.argumentCount = v.size() - 1;
        for (auto &value : v)
            trees.push_back(std::move(value));
        return true;
    }
    default:
        // Events without data never come here.
        return failWith("unknown shared object event type " + std::to_string(int(type)));
    }
}

// Turns indexes into pointers, so it must run after the last push_back. It covers only the first
// eventCount entries, as those beyond are left from earlier parses.
void SharedObjectReader::resolveTrees()
{
    // Only now that the trees stand still can events point into them.
    for (Event &event : std::span<Event>(eventList.data(), eventCount)) {
        if (event.eventType == SharedObjectEventType::SendMessage) {
            const Value *handler = trees.data() + event.treeIndex;
            // This key is a view into the kept tree, not into the message bytes as other keys are.
            event.keyText = handler->asString();
            event.args = handler + 1;
        } else if ((event.eventType == SharedObjectEventType::Change ||
                    event.eventType == SharedObjectEventType::RequestChange) &&
                   event.treeIndex != NoTree) {
            event.tree = trees.data() + event.treeIndex;
        }
    }
}

// Builds a message that owns its name and event texts. After a failed parse it has an empty name,
// version 0 and no events.
SharedObjectMessage SharedObjectReader::toMessage() const
{
    SharedObjectMessage message;
    message.name = std::string(objectName);
    message.version = objectVersion;
    message.persistent = objectPersistent;
    message.events.reserve(eventCount);
    for (const Event &event : events())
        message.events.push_back(event.toEvent());
    return message;
}

} // namespace rtmp
