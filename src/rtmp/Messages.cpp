/*
 * Turns RawMessage payloads into command, data and shared-object structures and back, and splits
 * or builds aggregate messages. Each AMF decoder checks the type, drops the leading byte of the
 * AMF3 form and runs an amf::Reader over the rest; each AMF encoder fills an amf::Writer and moves
 * its bytes into a new RawMessage. Reader and writer errors become text inside a MessageResult, so
 * a failure yields no partly decoded message. Aggregates are handled at byte level with the wire
 * helpers, and their sub-message bodies are copied without being decoded. No state is kept between
 * calls.
 */
#include "rtmp/Messages.h"

#include "rtmp/Wire.h"
#include "rtmp/amf/Reader.h"
#include "rtmp/amf/Writer.h"

namespace rtmp {

namespace {

using amf::Value;

// Gives texts of the form "command: <reason> at byte 12". For a decode error the offset counts
// within the span the reader was given, so it leaves out the leading byte of an AMF3 form, and for
// a shared-object event it starts at that event's data.
std::string amfProblem(const char *what, const amf::Error &error)
{
    return std::string(what) + ": " + amf::errorText(error.code) + " at byte " +
           std::to_string(error.offset);
}

// The body after the leading byte of the AMF3 forms.
std::span<const uint8_t> amfBody(const RawMessage &message, bool leadingByte)
{
    // The result is a view into the message's payload and is valid only while that payload lives
    // unchanged. An empty payload stays empty even when a leading byte is expected, since
    // subspan(1) on an empty span would be undefined.
    std::span<const uint8_t> body(message.payload);
    return leadingByte && !body.empty() ? body.subspan(1) : body;
}

// Compound values go as AMF3 in the AMF3 forms; scalars stay AMF0 so that servers that read
// only AMF0 (nginx's RTMP module among them) still understand names, numbers and strings.
amf::Result<void> writeValue(amf::Writer &writer, const Value &value, AmfEncoding encoding)
{
    if (encoding == AmfEncoding::Amf3 && value.isCompound())
        return writer.writeSwitchedAmf3(value);
    return writer.writeAmf0(value);
}

// T appears only in the return type, so callers have to name it, as in encodeFailure<RawMessage>.
template<typename T>
MessageResult<T> encodeFailure(const char *what, const amf::Error &error)
{
    return MessageResult<T>::failure(amfProblem(what, error));
}

} // namespace

std::string DataMessage::handler() const
{
    if (!values.empty() && values.front().isString())
        return values.front().asString();
    return {};
}

// Also used in error texts, where the type may be a raw byte cast to the enum; such values fall
// out of the switch and give "unknown". The strings are literals, so the pointer stays valid.
const char *sharedObjectEventName(SharedObjectEventType type)
{
    switch (type) {
    case SharedObjectEventType::Use:
        return "use";
    case SharedObjectEventType::Release:
        return "release";
    case SharedObjectEventType::RequestChange:
        return "request change";
    case SharedObjectEventType::Change:
        return "change";
    case SharedObjectEventType::Success:
        return "success";
    case SharedObjectEventType::SendMessage:
        return "send message";
    case SharedObjectEventType::Status:
        return "status";
    case SharedObjectEventType::Clear:
        return "clear";
    case SharedObjectEventType::Remove:
        return "remove";
    case SharedObjectEventType::RequestRemove:
        return "request remove";
    case SharedObjectEventType::UseSuccess:
        return "use success";
    }
    return "unknown";
}

MessageResult<CommandMessage> decodeCommand(const RawMessage &message, const Limits &limits)
{
    // message.type is a raw byte, hence the cast of the enumerator for each comparison.
    const bool amf3 = message.type == uint8_t(MessageType::CommandAmf3);
    if (!amf3 && message.type != uint8_t(MessageType::CommandAmf0))
        return MessageResult<CommandMessage>::failure("not a command message");
    // amfBody would pass an empty payload through, so the missing leading byte is reported here
    // with a text of its own.
    if (amf3 && message.payload.empty())
        return MessageResult<CommandMessage>::failure("empty AMF3 command message");
    amf::Reader reader(amfBody(message, amf3), limits);
    auto values = reader.readAmf0Sequence();
    if (!values)
        return MessageResult<CommandMessage>::failure(amfProblem("command", values.error()));
    // A reference, so that the moves below take the values out of the sequence instead of copying
    // them.
    auto &v = values.value();
    if (v.empty() || !v[0].isString())
        return MessageResult<CommandMessage>::failure("command without a method name");
    CommandMessage command;
    command.name = v[0].asString();
    // Everything after the name is optional. A body holding just a name keeps transaction id 0, a
    // null command object and no arguments.
    if (v.size() > 1) {
        if (!v[1].isNumeric())
            return MessageResult<CommandMessage>::failure("command \"" + command.name +
                                                          "\" with a transaction id of type " +
                                                          Value::typeName(v[1].type()));
        command.transactionId = v[1].asNumber();
    }
    if (v.size() > 2)
        command.commandObject = std::move(v[2]);
    // Positions are fixed: 0 name, 1 transaction id, 2 command object, 3 onwards arguments. A body
    // of five values therefore gives two arguments. The command object is counted even when it is
    // null, otherwise the arguments would shift by one.
    for (size_t i = 3; i < v.size(); ++i)
        command.arguments.push_back(std::move(v[i]));
    return command;
}

MessageResult<RawMessage> encodeCommand(const CommandMessage &command, AmfEncoding encoding,
                                        const Limits &limits)
{
    amf::Writer writer(limits);
    // The leading byte that amfBody strips on decoding. It has to come before any value.
    if (encoding == AmfEncoding::Amf3)
        writer.writeU8(0);
    // Name and transaction id bypass writeValue, so their encoding does not depend on the form
    // chosen.
    if (auto r = writer.writeAmf0(Value(command.name)); !r)
        return encodeFailure<RawMessage>("command name", r.error());
    if (auto r = writer.writeAmf0(Value(command.transactionId)); !r)
        return encodeFailure<RawMessage>("transaction id", r.error());
    if (auto r = writeValue(writer, command.commandObject, encoding); !r)
        return encodeFailure<RawMessage>("command object", r.error());
    for (const auto &argument : command.arguments) {
        if (auto r = writeValue(writer, argument, encoding); !r)
            return encodeFailure<RawMessage>("command argument", r.error());
    }
    // Type and payload are set here; stream id, chunk stream id and timestamp keep the defaults of
    // RawMessage, so a caller that needs others must set them afterwards.
    RawMessage message;
    message.type = uint8_t(encoding == AmfEncoding::Amf3 ? MessageType::CommandAmf3
                                                         : MessageType::CommandAmf0);
    message.payload = writer.take();
    return message;
}

MessageResult<DataMessage> decodeData(const RawMessage &message, const Limits &limits)
{
    const bool amf3 = message.type == uint8_t(MessageType::DataAmf3);
    if (!amf3 && message.type != uint8_t(MessageType::DataAmf0))
        return MessageResult<DataMessage>::failure("not a data message");
    // Unlike decodeCommand, there is no separate test for an empty AMF3 payload or for a leading
    // string: DataMessage may hold any values, and handler() copes with an empty list.
    amf::Reader reader(amfBody(message, amf3), limits);
    auto values = reader.readAmf0Sequence();
    if (!values)
        return MessageResult<DataMessage>::failure(amfProblem("data message", values.error()));
    return DataMessage{std::move(values.value())};
}

MessageResult<RawMessage> encodeData(const DataMessage &data, AmfEncoding encoding,
                                     const Limits &limits)
{
    amf::Writer writer(limits);
    if (encoding == AmfEncoding::Amf3)
        writer.writeU8(0);
    for (const auto &value : data.values) {
        if (auto r = writeValue(writer, value, encoding); !r)
            return encodeFailure<RawMessage>("data value", r.error());
    }
    RawMessage message;
    message.type =
        uint8_t(encoding == AmfEncoding::Amf3 ? MessageType::DataAmf3 : MessageType::DataAmf0);
    message.payload = writer.take();
    return message;
}

namespace {

using SoResult = MessageResult<SharedObjectMessage>;

// Reads the data of one event; a change may carry more than one slot.
bool readSharedObjectEvent(SharedObjectEventType type, std::span<const uint8_t> data,
                           const Limits &limits, std::vector<SharedObjectEvent> &out,
                           std::string &error)
{
    // The reader covers the data of this event alone, so a malformed value cannot read on into the
    // next event.
    amf::Reader reader(data, limits);
    // Fills the caller's error text and returns false, so that a case can leave with a single
    // return statement.
    auto fail = [&](const amf::Error &e) {
        error = amfProblem(sharedObjectEventName(type), e);
        return false;
    };
    switch (type) {
    case SharedObjectEventType::Use:
    case SharedObjectEventType::Release:
    case SharedObjectEventType::Clear:
    case SharedObjectEventType::UseSuccess:
        // These events carry nothing, so data bytes sent with them are ignored.
        out.push_back(SharedObjectEvent{type, {}, {}, {}, {}});
        return true;
    case SharedObjectEventType::RequestChange:
    case SharedObjectEventType::Change:
        // The key is read before atEnd() is tested, so an event without data goes through readUtf8
        // instead of passing as a change of nothing. Each further slot becomes an event of its own
        // with the same type: one wire event with slots "a" and "b" adds two entries to out, and
        // encodeSharedObject would write them back as two events.
        do {
            auto key = reader.readUtf8();
            if (!key)
                return fail(key.error());
            // A key with no bytes after it keeps the default Value. This can only happen for the
            // last slot, because bytes that follow a key are read as its value.
            Value value;
            if (!reader.atEnd()) {
                auto v = reader.readAmf0();
                if (!v)
                    return fail(v.error());
                value = std::move(v.value());
            }
            out.push_back(
                SharedObjectEvent{type, std::move(key.value()), std::move(value), {}, {}});
        } while (!reader.atEnd());
        return true;
    case SharedObjectEventType::Success:
    case SharedObjectEventType::Remove:
    case SharedObjectEventType::RequestRemove: {
        auto key = reader.readUtf8();
        if (!key)
            return fail(key.error());
        out.push_back(SharedObjectEvent{type, std::move(key.value()), {}, {}, {}});
        return true;
    }
    case SharedObjectEventType::SendMessage: {
        // The handler name is an AMF0 string value at the front of the sequence, not a bare UTF-8
        // field like the slot keys above.
        auto values = reader.readAmf0Sequence();
        if (!values)
            return fail(values.error());
        auto &v = values.value();
        if (v.empty() || !v[0].isString()) {
            error = "shared object message without a handler name";
            return false;
        }
        SharedObjectEvent event{type, v[0].asString(), {}, {}, {}};
        for (size_t i = 1; i < v.size(); ++i)
            event.arguments.push_back(std::move(v[i]));
        out.push_back(std::move(event));
        return true;
    }
    case SharedObjectEventType::Status: {
        auto code = reader.readUtf8();
        if (!code)
            return fail(code.error());
        auto level = reader.readUtf8();
        if (!level)
            return fail(level.error());
        out.push_back(
            SharedObjectEvent{type, std::move(code.value()), {}, {}, std::move(level.value())});
        return true;
    }
    }
    // Reached because the type is cast from a wire byte, which may hold a number with no
    // enumerator, such as 12. The caller then rejects the whole message.
    error = "unknown shared object event type " + std::to_string(int(type));
    return false;
}

} // namespace

MessageResult<SharedObjectMessage> decodeSharedObject(const RawMessage &message,
                                                      const Limits &limits)
{
    const bool amf3 = message.type == uint8_t(MessageType::SharedObjectAmf3);
    if (!amf3 && message.type != uint8_t(MessageType::SharedObjectAmf0))
        return SoResult::failure("not a shared object message");
    if (amf3 && message.payload.empty())
        return SoResult::failure("empty AMF3 shared object message");
    amf::Reader reader(amfBody(message, amf3), limits);
    SharedObjectMessage so;
    auto name = reader.readUtf8();
    auto version = reader.readU32();
    auto flags = reader.readU32();
    auto reserved = reader.readBytes(4);
    // Only the last of the four header reads is tested. This relies on the reader continuing to
    // fail once a read has failed; without that, name, version and flags would each need a test
    // before value() is called.
    if (!reserved)
        return SoResult::failure(amfProblem("shared object header", reserved.error()));
    so.name = std::move(name.value());
    so.version = version.value();
    so.persistent = flags.value() != 0;
    while (!reader.atEnd()) {
        // The loop condition guarantees at least one byte, so the type is there; the four length
        // bytes may not be, and they are tested.
        auto type = reader.readU8();
        auto length = reader.readU32();
        if (!length)
            return SoResult::failure(amfProblem("shared object event header", length.error()));
        // Has to come before the read below, whose result is used without a test. With 10 bytes
        // left, a claimed length of 11 is refused here.
        if (length.value() > reader.remaining())
            return SoResult::failure("shared object event of " + std::to_string(length.value()) +
                                     " bytes with " + std::to_string(reader.remaining()) +
                                     " left in the message");
        auto data = reader.readBytes(length.value());
        std::string error;
        if (!readSharedObjectEvent(SharedObjectEventType(type.value()), data.value(), limits,
                                   so.events, error))
            return SoResult::failure(error);
    }
    return so;
}

MessageResult<RawMessage> encodeSharedObject(const SharedObjectMessage &so, AmfEncoding encoding,
                                             const Limits &limits)
{
    amf::Writer writer(limits);
    if (encoding == AmfEncoding::Amf3)
        writer.writeU8(0);
    if (auto r = writer.writeUtf8(so.name); !r)
        return encodeFailure<RawMessage>("shared object name", r.error());
    writer.writeU32(so.version);
    writer.writeU32(so.persistent ? 2 : 0);
    // Fills the four reserved bytes that decodeSharedObject reads and ignores.
    writer.writeU32(0);
    for (const auto &event : so.events) {
        // The length precedes the data on the wire, so each event is first written to a buffer of
        // its own and copied across once its size is known.
        amf::Writer data(limits);
        // Unlike writeValue, this sends scalars as AMF3 too when that form is chosen.
        auto value = [&](const Value &v) {
            return encoding == AmfEncoding::Amf3 ? data.writeSwitchedAmf3(v) : data.writeAmf0(v);
        };
        // Events without data leave this untouched and must still pass the test after the switch,
        // so a default-constructed result has to count as success.
        amf::Result<void> r;
        switch (event.type) {
        case SharedObjectEventType::Use:
        case SharedObjectEventType::Release:
        case SharedObjectEventType::Clear:
        case SharedObjectEventType::UseSuccess:
            break;
        case SharedObjectEventType::RequestChange:
        case SharedObjectEventType::Change:
            r = data.writeUtf8(event.key);
            if (r)
                r = value(event.value);
            break;
        case SharedObjectEventType::Success:
        case SharedObjectEventType::Remove:
        case SharedObjectEventType::RequestRemove:
            r = data.writeUtf8(event.key);
            break;
        case SharedObjectEventType::SendMessage:
            r = data.writeAmf0(Value(event.key));
            // r is part of the loop condition: the first failed write ends the loop, and its error
            // is not overwritten by a later success.
            for (size_t i = 0; r && i < event.arguments.size(); ++i)
                r = value(event.arguments[i]);
            break;
        case SharedObjectEventType::Status:
            r = data.writeUtf8(event.key);
            if (r)
                r = data.writeUtf8(event.level);
            break;
        default:
            return MessageResult<RawMessage>::failure("unknown shared object event type " +
                                                      std::to_string(int(event.type)));
        }
        if (!r)
            return encodeFailure<RawMessage>(sharedObjectEventName(event.type), r.error());
        writer.writeU8(uint8_t(event.type));
        writer.writeU32(uint32_t(data.size()));
        writer.writeBytes(data.bytes());
    }
    RawMessage message;
    message.type = uint8_t(encoding == AmfEncoding::Amf3 ? MessageType::SharedObjectAmf3
                                                         : MessageType::SharedObjectAmf0);
    message.payload = writer.take();
    return message;
}

MessageResult<std::vector<RawMessage>> splitAggregate(const RawMessage &message,
                                                      const Limits &limits)
{
    using Result = MessageResult<std::vector<RawMessage>>;
    const std::span<const uint8_t> body(message.payload);
    std::vector<RawMessage> parts;
    size_t pos = 0;
    uint32_t first = 0;
    while (pos < body.size()) {
        // A sub-message header is 11 bytes: type (1), size (3), low timestamp (3), high timestamp
        // byte (1) and stream id (3). The check also keeps the subtraction of 11 further down from
        // wrapping below zero.
        if (body.size() - pos < 11)
            return Result::failure("aggregate: sub-message header cut short");
        const uint8_t *h = body.data() + pos;
        const uint8_t type = h[0];
        const uint32_t size = wire::readU24(h + 1);
        // The fourth timestamp byte holds the top bits: 0x020304 followed by 0x01 gives
        // 0x01020304.
        const uint32_t timestamp = wire::readU24(h + 4) | (uint32_t(h[7]) << 24);
        // Other types are refused, including a nested aggregate, so one pass is enough and no part
        // needs splitting again.
        if (type != uint8_t(MessageType::Audio) && type != uint8_t(MessageType::Video) &&
            type != uint8_t(MessageType::DataAmf0) && type != uint8_t(MessageType::DataAmf3))
            return Result::failure("aggregate: sub-message of type " + std::to_string(type));
        if (size > body.size() - pos - 11)
            return Result::failure("aggregate: sub-message of " + std::to_string(size) +
                                   " bytes with " + std::to_string(body.size() - pos - 11) +
                                   " left");
        // Tested before the part is added, so exactly maxAggregateParts are accepted. With the
        // default of 4096, the 4097th fails the whole aggregate.
        if (parts.size() >= limits.maxAggregateParts)
            return Result::failure("aggregate: more than " +
                                   std::to_string(limits.maxAggregateParts) + " sub-messages");
        if (parts.empty())
            first = timestamp;
        RawMessage part;
        part.chunkStreamId = message.chunkStreamId;
        part.type = type;
        part.streamId = message.streamId;
        // An aggregate at 1000 whose parts say 5000 and 5040 gives 1000 and 1040. The arithmetic
        // is unsigned 32-bit, so a part earlier than the first still comes out right: with the
        // aggregate at 500, the first part at 1000 and a later one at 990, the difference wraps
        // and the sum is 490.
        part.timestamp = message.timestamp + (timestamp - first);
        part.payload.assign(h + 11, h + 11 + size);
        parts.push_back(std::move(part));
        pos += 11 + size;
        // The back pointer; some writers leave it off the last sub-message.
        const size_t left = body.size() - pos;
        // The value of the back pointer is skipped, not compared with the size. Nothing left is a
        // valid end, while one to three bytes are an error.
        if (left >= 4)
            pos += 4;
        else if (left > 0)
            return Result::failure("aggregate: back pointer cut short");
    }
    return parts;
}

// Inverse of splitAggregate. Parts keep their absolute timestamps and the message takes that of
// the first, so splitting it again restores the same times. An empty list gives an empty payload
// at timestamp 0. The types of the parts are not checked here, although splitAggregate accepts
// only audio, video and data.
RawMessage makeAggregate(const std::vector<RawMessage> &parts, uint32_t streamId)
{
    RawMessage message;
    message.type = uint8_t(MessageType::Aggregate);
    message.streamId = streamId;
    message.timestamp = parts.empty() ? 0 : parts.front().timestamp;
    for (const auto &part : parts) {
        auto &out = message.payload;
        const uint32_t size = uint32_t(part.payload.size());
        out.push_back(part.type);
        wire::appendU24(out, size);
        wire::appendU24(out, part.timestamp & 0xFFFFFF);
        out.push_back(uint8_t(part.timestamp >> 24));
        // The sub-message stream id is written as zero; on splitting, each part takes the stream
        // id of the aggregate instead.
        wire::appendU24(out, 0);
        out.insert(out.end(), part.payload.begin(), part.payload.end());
        // The back pointer counts the header as well as the body: a 5-byte body gives 16. It is
        // written after the last part too.
        wire::appendU32(out, size + 11);
    }
    return message;
}

} // namespace rtmp
