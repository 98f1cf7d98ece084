/*
 * Writes messages as RTMP chunks with the shortest header the receiver can still complete. The
 * encode() overloads differ in where the bytes go: encodeChunks() works out each chunk and calls
 * back with its header and payload range. It compares the message with what stream() remembers of
 * the last one on the same chunk stream and then updates that record, so messages must be encoded
 * in the order they are sent.
 */
#include "rtmp/ChunkEncoder.h"

#include "rtmp/Wire.h"

#include <algorithm>

namespace rtmp {

namespace {

constexpr uint32_t extendedMarker = 0xFFFFFF;

} // namespace

void ChunkEncoder::setChunkSize(uint32_t size)
{
    // At least 1, or the loop in encodeChunks() would never advance and overhead() would divide by
    // zero.
    outChunkSize = std::max<uint32_t>(1, std::min<uint32_t>(size, 0x7FFFFFFF));
}

void ChunkEncoder::forget(uint32_t chunkStreamId)
{
    std::erase_if(streams, [&](const OutStream &s) { return s.id == chunkStreamId; });
}

size_t ChunkEncoder::overhead(size_t payloadSize) const
{
    // The first chunk may need 18 header bytes, each later one 7: 300 bytes in chunks of 128 make
    // 3 chunks and 18 + 14 = 32.
    const size_t chunks = payloadSize == 0 ? 1 : (payloadSize + outChunkSize - 1) / outChunkSize;
    return 3 + 11 + 4 + (chunks - 1) * (3 + 4);
}

ChunkEncoder::OutStream &ChunkEncoder::stream(uint32_t id, bool &fresh)
{
    for (auto &s : streams) {
        if (s.id == id) {
            fresh = false;
            return s;
        }
    }
    fresh = true;
    streams.push_back(OutStream{});
    streams.back().id = id;
    // The reference holds only until the next new stream is added.
    return streams.back();
}

void ChunkEncoder::writeBasicHeader(Header &out, uint8_t format, uint32_t id)
{
    const uint8_t high = uint8_t(format << 6);
    if (id >= 2 && id <= 63) {
        out.push(uint8_t(high | id));
    } else if (id >= 64 && id <= 319) {
        out.push(high);
        out.push(uint8_t(id - 64));
    } else {
        // Id 400 leaves 336, sent low byte first as 80 and 1.
        const uint32_t rest = id - 64;
        out.push(uint8_t(high | 1));
        out.push(uint8_t(rest & 0xFF));
        out.push(uint8_t(rest >> 8));
    }
}

namespace {

void pushU24(uint8_t *bytes, size_t &size, uint32_t v)
{
    bytes[size++] = uint8_t(v >> 16);
    bytes[size++] = uint8_t(v >> 8);
    bytes[size++] = uint8_t(v);
}

void pushU32(uint8_t *bytes, size_t &size, uint32_t v)
{
    bytes[size++] = uint8_t(v >> 24);
    pushU24(bytes, size, v);
}

} // namespace

template<typename Emit>
void ChunkEncoder::encodeChunks(uint32_t chunkStreamId, uint8_t type, uint32_t streamId,
                                uint32_t timestamp, size_t payloadSize, Emit &&emit)
{
    // 65599 is 64 + 65535, the highest id that two extension bytes can hold.
    chunkStreamId = std::clamp<uint32_t>(chunkStreamId, 2, 65599);
    const uint32_t length = uint32_t(std::min<size_t>(payloadSize, 0xFFFFFF));

    bool fresh = false;
    OutStream &s = stream(chunkStreamId, fresh);
    // Unsigned, so a clock that wraps still moves forward: 0xFFFFFFF0 to 0x10 gives 32.
    const uint32_t delta = timestamp - s.timestamp;
    // A timestamp that goes backwards (or jumps more than 2^31) is sent absolute.
    uint8_t format;
    // Each step drops fields that the last header already gave. Messages of equal type and length
    // at 0, 20, 40 and 60 use formats 0, 2, 3 and 3.
    if (fresh || s.streamId != streamId || delta >= 0x80000000u)
        format = 0;
    else if (s.length != length || s.type != type)
        format = 1;
    else if (!s.hasDelta || s.delta != delta)
        format = 2;
    else
        format = 3;

    Header header;
    writeBasicHeader(header, format, chunkStreamId);
    if (format <= 2) {
        const uint32_t value = format == 0 ? timestamp : delta;
        s.usesExtended = value >= extendedMarker;
        s.extended = value;
        pushU24(header.bytes, header.size, s.usesExtended ? extendedMarker : value);
        if (format <= 1) {
            pushU24(header.bytes, header.size, length);
            header.push(type);
        }
        if (format == 0) {
            wire::writeU32Le(header.bytes + header.size, streamId);
            header.size += 4;
        }
    }
    // A format 3 header repeats the last extended value, which ChunkDecoder compares to tell it
    // from payload.
    if (s.usesExtended)
        pushU32(header.bytes, header.size, s.extended);

    s.hasDelta = format != 0;
    s.delta = format == 0 ? 0 : delta;
    s.timestamp = timestamp;
    s.length = length;
    s.type = type;
    s.streamId = streamId;

    size_t pos = 0;
    // Runs once even for an empty payload, whose header must still go out.
    for (;;) {
        const size_t take = std::min<size_t>(outChunkSize, length - pos);
        emit(header.view(), pos, take);
        pos += take;
        if (pos >= length)
            break;
        header.size = 0;
        writeBasicHeader(header, 3, chunkStreamId);
        if (s.usesExtended)
            pushU32(header.bytes, header.size, s.extended);
    }
}

void ChunkEncoder::encode(uint32_t chunkStreamId, uint8_t type, uint32_t streamId,
                          uint32_t timestamp, std::span<const uint8_t> payload,
                          std::vector<uint8_t> &out)
{
    // Room for the worst case, so that inserting the chunks does not reallocate.
    out.reserve(out.size() + overhead(payload.size()) + payload.size());
    encodeChunks(chunkStreamId, type, streamId, timestamp, payload.size(),
                 [&](std::span<const uint8_t> header, size_t pos, size_t take) {
                     out.insert(out.end(), header.begin(), header.end());
                     out.insert(out.end(), payload.begin() + pos, payload.begin() + pos + take);
                 });
}

void ChunkEncoder::encode(uint32_t chunkStreamId, uint8_t type, uint32_t streamId,
                          uint32_t timestamp, std::span<const uint8_t> payload, OutputQueue &out)
{
    encodeChunks(chunkStreamId, type, streamId, timestamp, payload.size(),
                 [&](std::span<const uint8_t> header, size_t pos, size_t take) {
                     out.append(header);
                     out.append(payload.subspan(pos, take));
                 });
}

void ChunkEncoder::encode(uint32_t chunkStreamId, uint8_t type, uint32_t streamId,
                          uint32_t timestamp, const SharedBytes &payload, OutputQueue &out)
{
    // A null body counts as empty and still yields one chunk.
    const size_t size = payload ? payload->size() : 0;
    encodeChunks(chunkStreamId, type, streamId, timestamp, size,
                 [&](std::span<const uint8_t> header, size_t pos, size_t take) {
                     out.append(header);
                     out.appendShared(payload, pos, take);
                 });
}

} // namespace rtmp
