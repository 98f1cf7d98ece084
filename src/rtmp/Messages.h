#pragma once

#include "rtmp/Limits.h"
#include "rtmp/RawMessage.h"
#include "rtmp/amf/Value.h"

#include <bit>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

// Codecs of the message bodies that carry AMF: commands (20, and 17 with its leading byte),
// data (18, 15), shared objects (19, 16) and aggregates (22). Audio and video bodies are FLV tag
// bodies that the engine passes through untouched.
namespace rtmp {

// The object encoding of a connection: AMF0 bodies (20, 18, 19) or the AMF3 forms (17, 15, 16).
enum class AmfEncoding { Amf0 = 0, Amf3 = 3 };

// A decode or encode result: the value, or a description of what was wrong with the bytes.
template<typename T>
class MessageResult
{
public:
    MessageResult(T v) : result(std::move(v)) {}
    static MessageResult failure(std::string text)
    {
        MessageResult r;
        r.text = std::move(text);
        return r;
    }

    bool ok() const { return result.has_value(); }
    explicit operator bool() const { return ok(); }
    T &value() { return *result; }
    const T &value() const { return *result; }
    T *operator->() { return &*result; }
    const T *operator->() const { return &*result; }
    const std::string &error() const { return text; }

private:
    MessageResult() = default;
    std::optional<T> result;
    std::string text;
};

struct CommandMessage
{
    std::string name;
    double transactionId = 0;
    amf::Value commandObject = amf::Value::null();
    std::vector<amf::Value> arguments;

    // The transaction id compares bitwise, as Value compares numbers, so that a NaN from the
    // wire equals itself after a round trip.
    bool operator==(const CommandMessage &other) const
    {
        return name == other.name &&
               std::bit_cast<uint64_t>(transactionId) ==
                   std::bit_cast<uint64_t>(other.transactionId) &&
               commandObject == other.commandObject && arguments == other.arguments;
    }
};

// A data message: usually a handler name ("onMetaData", "@setDataFrame") and its values.
struct DataMessage
{
    std::vector<amf::Value> values;

    // The first value when it is a string, else empty.
    std::string handler() const;
    bool operator==(const DataMessage &) const = default;
};

enum class SharedObjectEventType : uint8_t {
    Use = 1,
    Release = 2,
    RequestChange = 3,
    Change = 4,
    Success = 5,
    SendMessage = 6,
    Status = 7,
    Clear = 8,
    Remove = 9,
    RequestRemove = 10,
    UseSuccess = 11,
};

const char *sharedObjectEventName(SharedObjectEventType type);

struct SharedObjectEvent
{
    SharedObjectEventType type = SharedObjectEventType::Use;
    // Slot name of RequestChange, Change, Success, Remove and RequestRemove; handler name of
    // SendMessage; code of Status.
    std::string key;
    // Value of RequestChange and Change.
    amf::Value value;
    // Arguments of SendMessage.
    std::vector<amf::Value> arguments;
    // Level of Status.
    std::string level;

    static SharedObjectEvent use() { return {SharedObjectEventType::Use, {}, {}, {}, {}}; }
    static SharedObjectEvent release() { return {SharedObjectEventType::Release, {}, {}, {}, {}}; }
    static SharedObjectEvent clear() { return {SharedObjectEventType::Clear, {}, {}, {}, {}}; }
    static SharedObjectEvent useSuccess()
    {
        return {SharedObjectEventType::UseSuccess, {}, {}, {}, {}};
    }
    static SharedObjectEvent requestChange(std::string key, amf::Value value)
    {
        return {SharedObjectEventType::RequestChange, std::move(key), std::move(value), {}, {}};
    }
    static SharedObjectEvent change(std::string key, amf::Value value)
    {
        return {SharedObjectEventType::Change, std::move(key), std::move(value), {}, {}};
    }
    static SharedObjectEvent success(std::string key)
    {
        return {SharedObjectEventType::Success, std::move(key), {}, {}, {}};
    }
    static SharedObjectEvent remove(std::string key)
    {
        return {SharedObjectEventType::Remove, std::move(key), {}, {}, {}};
    }
    static SharedObjectEvent requestRemove(std::string key)
    {
        return {SharedObjectEventType::RequestRemove, std::move(key), {}, {}, {}};
    }
    static SharedObjectEvent sendMessage(std::string handler, std::vector<amf::Value> arguments)
    {
        return {
            SharedObjectEventType::SendMessage, std::move(handler), {}, std::move(arguments), {}};
    }
    static SharedObjectEvent status(std::string code, std::string level)
    {
        return {SharedObjectEventType::Status, std::move(code), {}, {}, std::move(level)};
    }

    bool operator==(const SharedObjectEvent &) const = default;
};

struct SharedObjectMessage
{
    std::string name;
    uint32_t version = 0;
    bool persistent = false; // flags non-zero on the wire; written as 2
    std::vector<SharedObjectEvent> events;

    bool operator==(const SharedObjectMessage &) const = default;
};

// Command bodies. Type 17 starts with one byte (written 0x00, any value accepted); then, in
// both types, an AMF0 value stream in which any value may switch to AMF3 with 0x11. Written in
// the AMF3 form, the name, transaction id and scalar values stay AMF0 (which every server reads)
// and compound values travel as AMF3.
MessageResult<CommandMessage> decodeCommand(const RawMessage &message, const Limits &limits = {});
MessageResult<RawMessage> encodeCommand(const CommandMessage &command, AmfEncoding encoding,
                                        const Limits &limits = {});

MessageResult<DataMessage> decodeData(const RawMessage &message, const Limits &limits = {});
MessageResult<RawMessage> encodeData(const DataMessage &data, AmfEncoding encoding,
                                     const Limits &limits = {});

// Shared-object bodies (19, and 16 after its leading byte, with values AMF3 behind 0x11).
MessageResult<SharedObjectMessage> decodeSharedObject(const RawMessage &message,
                                                      const Limits &limits = {});
MessageResult<RawMessage> encodeSharedObject(const SharedObjectMessage &message,
                                             AmfEncoding encoding, const Limits &limits = {});

// Splits an aggregate into its sub-messages: stream id of the aggregate, timestamps moved so
// that the first sub-message stands at the aggregate's timestamp.
MessageResult<std::vector<RawMessage>> splitAggregate(const RawMessage &message,
                                                      const Limits &limits = {});
// Builds an aggregate of audio, video and data messages (their timestamps kept relative to the
// first one).
RawMessage makeAggregate(const std::vector<RawMessage> &parts, uint32_t streamId);

} // namespace rtmp
