#pragma once

#include "rtmp/Limits.h"
#include "rtmp/RawMessage.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace rtmp {

// Reassembles RTMP chunks into messages. Input may be split anywhere; each call consumes all
// it is given unless the stream is broken, after which it consumes nothing.
//
// The decoder itself applies the two messages that change how later chunks are read (set
// chunk size, abort), and still hands them on so that the owner can see them.
//
// Payload bytes are copied once, straight from the input into a message buffer reserved in
// full when the message starts; header bytes go through a small staging buffer so that a
// header split across calls needs no special path.
class ChunkDecoder
{
public:
    enum class State {
        BasicHeader,          // first byte of a chunk: format and chunk stream id
        BasicHeaderExtension, // the one or two bytes of a long chunk stream id
        MessageHeader,        // the 11, 7 or 3 bytes of formats 0, 1, 2
        ExtendedTimestamp,    // 4 bytes that follow a 0xFFFFFF timestamp field
        RepeatedTimestamp,    // format 3 after an extended timestamp: maybe the same 4 bytes again
        Payload,              // chunk body
        Failed,
    };

    explicit ChunkDecoder(const Limits &limits = Limits());

    // Decodes what it can; complete messages are appended to out. False once the stream is
    // broken (see errorText()).
    bool decode(std::span<const uint8_t> bytes, std::vector<RawMessage> &out);

    State state() const { return currentState; }
    bool hasFailed() const { return currentState == State::Failed; }
    const std::string &errorText() const { return error; }
    uint32_t chunkSize() const { return inChunkSize; }
    // True while a message has started but not ended (a close now would cut it).
    bool inMessage() const;
    size_t chunkStreamCount() const { return streams.size(); }
    size_t reassemblyBytes() const { return reserved; }

private:
    struct InStream
    {
        uint32_t id = 0;
        uint32_t timestamp = 0;
        uint32_t delta = 0;
        uint32_t length = 0;
        uint32_t streamId = 0;
        uint32_t extended = 0; // value of the last extended timestamp field
        uint8_t type = 0;
        bool usesExtended = false;
        bool active = false; // message in progress
        std::vector<uint8_t> body;
    };

    void run(const uint8_t *data, size_t size, std::vector<RawMessage> &out);
    size_t step(const uint8_t *data, size_t size, std::vector<RawMessage> &out);
    size_t stage(const uint8_t *data, size_t size);
    void fail(std::string text);
    int findStream(uint32_t id);
    void startChunk(std::vector<RawMessage> &out);
    void applyHeader(bool extendedField, uint32_t extendedValue, std::vector<RawMessage> &out);
    void beginMessage(InStream &s, std::vector<RawMessage> &out);
    void completeMessage(InStream &s, std::vector<RawMessage> &out);
    void applyControl(const RawMessage &message);
    void dropBody(InStream &s);

    Limits limits;
    State currentState = State::BasicHeader;
    std::string error;
    uint32_t inChunkSize = 128;

    std::array<uint8_t, 16> header{};
    size_t staged = 0;
    size_t wanted = 0;
    uint8_t format = 0;
    uint32_t csid = 0;
    // Fields of the header being read, applied once it is complete.
    uint32_t fieldTimestamp = 0;
    uint32_t fieldLength = 0;
    uint32_t fieldStreamId = 0;
    uint8_t fieldType = 0;
    uint32_t chunkLeft = 0; // payload bytes of the current chunk still to come
    size_t current = 0;     // index into streams of the chunk being read
    size_t reserved = 0;

    std::vector<InStream> streams;
};

} // namespace rtmp
