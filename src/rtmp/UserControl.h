#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace rtmp {

enum class UserControlEvent : uint16_t {
    StreamBegin = 0,
    StreamEof = 1,
    StreamDry = 2,
    SetBufferLength = 3,
    StreamIsRecorded = 4,
    PingRequest = 6,
    PingResponse = 7,
};

// A user control message (type 4). value is the stream id of the stream events and the
// timestamp of the ping events; bufferLengthMs belongs to SetBufferLength.
struct UserControl
{
    UserControlEvent event = UserControlEvent::StreamBegin;
    uint32_t value = 0;
    uint32_t bufferLengthMs = 0;

    bool operator==(const UserControl &) const = default;

    std::vector<uint8_t> encode() const;
    // Empty when the body is too short for its event; unknown events keep their number and
    // the first four bytes of data, if there are any.
    static std::optional<UserControl> decode(std::span<const uint8_t> body);
};

} // namespace rtmp
