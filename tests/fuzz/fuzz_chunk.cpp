// The chunk stream decoder against arbitrary bytes at arbitrary splits; what decodes is packed
// again by the encoder and must unpack to the same messages.

#include "RtmpFuzzSupport.h"

#include "rtmp/ChunkDecoder.h"
#include "rtmp/ChunkEncoder.h"
#include "rtmp/ChunkStream.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    rtmp::Limits limits;
    rtmp::ChunkStream stream(limits);
    std::vector<rtmp::ChunkStream::Event> events;
    rtmpfuzz::feedInPieces({data + 1, size - 1}, data[0], [&](std::span<const uint8_t> piece) {
        stream.feed(piece, events);
        if (stream.chunkDecoder().reassemblyBytes() > limits.maxReassemblyBytes ||
            stream.chunkDecoder().chunkStreamCount() > limits.maxChunkStreams)
            rtmpfuzz::invariantBroken();
    });
    stream.finish(events);
    stream.takeOutput();

    std::vector<rtmp::RawMessage> messages;
    for (auto &event : events) {
        // Chunk size changes are the one message the copy must not repeat: the encoder below
        // keeps its own size.
        if (auto *m = std::get_if<rtmp::RawMessage>(&event); m && m->type != 1)
            messages.push_back(std::move(*m));
    }
    if (messages.empty())
        return 0;

    rtmp::ChunkEncoder encoder;
    encoder.setChunkSize(128u << (data[0] & 7));
    std::vector<uint8_t> packed;
    for (const auto &m : messages)
        encoder.encode(m.chunkStreamId, m.type, m.streamId, m.timestamp, m.payload, packed);
    rtmp::Limits relaxed;
    relaxed.minPeerChunkSize = 1;
    relaxed.maxPeerChunkSize = 0x7FFFFFFF;
    rtmp::ChunkDecoder decoder(relaxed);
    // The receiver learns the chunk size the way a peer would.
    std::vector<rtmp::RawMessage> again;
    std::vector<uint8_t> announce;
    rtmp::ChunkEncoder control;
    const uint32_t chunkSize = encoder.chunkSize();
    const uint8_t body[4] = {uint8_t(chunkSize >> 24), uint8_t(chunkSize >> 16),
                             uint8_t(chunkSize >> 8), uint8_t(chunkSize)};
    control.encode(2, 1, 0, 0, body, announce);
    decoder.decode(announce, again);
    again.clear();
    if (!decoder.decode(packed, again) || again.size() != messages.size())
        rtmpfuzz::invariantBroken();
    for (size_t i = 0; i < messages.size(); ++i) {
        const auto &a = messages[i];
        const auto &b = again[i];
        const uint32_t csid = a.chunkStreamId < 2 ? 2 : a.chunkStreamId;
        if (b.chunkStreamId != csid || a.type != b.type || a.streamId != b.streamId ||
            a.timestamp != b.timestamp || a.payload != b.payload)
            rtmpfuzz::invariantBroken();
    }
    return 0;
}
