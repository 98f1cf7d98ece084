#pragma once

#include "rtmp/OutputQueue.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace rtmp {

// Splits messages into chunks. Per chunk stream it remembers the last header so that it can
// write the shortest format that the receiver decodes unambiguously: format 3 starts a message
// only after a format 1 or 2 header with the same delta, never right after format 0, because
// readers disagree on what delta a format 0 header leaves behind.
class ChunkEncoder
{
public:
    static constexpr uint32_t defaultChunkSize = 128;

    // Takes effect for the next message; the caller has already queued the set chunk size
    // message, which travels in the old size.
    void setChunkSize(uint32_t size);
    uint32_t chunkSize() const { return outChunkSize; }

    void encode(uint32_t chunkStreamId, uint8_t type, uint32_t streamId, uint32_t timestamp,
                std::span<const uint8_t> payload, std::vector<uint8_t> &out);
    void encode(uint32_t chunkStreamId, uint8_t type, uint32_t streamId, uint32_t timestamp,
                std::span<const uint8_t> payload, OutputQueue &out);
    // The same bytes, with the payload's chunks queued as slices of the shared body.
    void encode(uint32_t chunkStreamId, uint8_t type, uint32_t streamId, uint32_t timestamp,
                const SharedBytes &payload, OutputQueue &out);

    // After an abort the receiver forgets the chunk stream; so do we.
    void forget(uint32_t chunkStreamId);

    // Bytes of chunk headers that encode() adds to a payload of the given size, at most.
    size_t overhead(size_t payloadSize) const;

private:
    struct OutStream
    {
        uint32_t id = 0;
        uint32_t timestamp = 0;
        uint32_t delta = 0;
        uint32_t length = 0;
        uint32_t streamId = 0;
        uint32_t extended = 0;
        uint8_t type = 0;
        bool hasDelta = false; // last header was format 1 or 2 (or 3 after one)
        bool usesExtended = false;
    };

    // Header bytes of one chunk: at most a 3-byte basic header, 11 bytes of message header
    // and a 4-byte extended timestamp.
    struct Header
    {
        uint8_t bytes[18];
        size_t size = 0;

        void push(uint8_t b) { bytes[size++] = b; }
        std::span<const uint8_t> view() const { return {bytes, size}; }
    };

    OutStream &stream(uint32_t id, bool &fresh);
    static void writeBasicHeader(Header &out, uint8_t format, uint32_t id);
    // Works out the headers of a message of the given length and hands each chunk to emit as
    // (header, payload offset, payload length).
    template<typename Emit>
    void encodeChunks(uint32_t chunkStreamId, uint8_t type, uint32_t streamId, uint32_t timestamp,
                      size_t length, Emit &&emit);

    uint32_t outChunkSize = defaultChunkSize;
    std::vector<OutStream> streams;
};

} // namespace rtmp
