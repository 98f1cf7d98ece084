/*
 * Defines the numeric message types and the plain struct that carries one reassembled message,
 * with its header fields, up to the session code.
 */
#pragma once

#include <cstdint>
#include <vector>

namespace rtmp {

enum class MessageType : uint8_t {
    SetChunkSize = 1,
    Abort = 2,
    Acknowledgement = 3,
    UserControl = 4,
    WindowAckSize = 5,
    SetPeerBandwidth = 6,
    Audio = 8,
    Video = 9,
    DataAmf3 = 15,
    SharedObjectAmf3 = 16,
    CommandAmf3 = 17,
    DataAmf0 = 18,
    SharedObjectAmf0 = 19,
    CommandAmf0 = 20,
    Aggregate = 22,
};

// One message as the chunk layer delivers it: header fields and the reassembled body.
struct RawMessage
{
    uint32_t chunkStreamId = 0;
    uint8_t type = 0;
    uint32_t streamId = 0;
    uint32_t timestamp = 0;
    std::vector<uint8_t> payload;

    // The cast is unchecked: a type byte without an enumerator, such as 7, still comes back as a
    // MessageType, so a switch over the result needs a default case.
    MessageType messageType() const { return MessageType(type); }
    bool isMedia() const
    {
        return type == uint8_t(MessageType::Audio) || type == uint8_t(MessageType::Video) ||
               type == uint8_t(MessageType::Aggregate);
    }
};

} // namespace rtmp
