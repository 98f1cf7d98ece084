#pragma once

#include "rtmp/ChunkDecoder.h"
#include "rtmp/ChunkEncoder.h"
#include "rtmp/Limits.h"
#include "rtmp/OutputQueue.h"
#include "rtmp/RawMessage.h"
#include "rtmp/UserControl.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace rtmp {

// The chunk layer of one connection in both directions, with its protocol control: chunk
// size, abort, acknowledgement window, peer bandwidth and user control. Ping requests are
// answered here; everything else comes out as an event.
//
// Bytes in: feed(). Bytes out: takeOutput(). Nothing here reads a clock or a socket.
class ChunkStream
{
public:
    struct ChunkSizeChanged
    {
        uint32_t size = 0;
    };
    struct Aborted
    {
        uint32_t chunkStreamId = 0;
    };
    struct Acknowledged
    {
        uint32_t sequence = 0;
    };
    struct WindowAckSizeChanged
    {
        uint32_t size = 0;
    };
    struct PeerBandwidthChanged
    {
        uint32_t size = 0;
        uint8_t limitType = 0; // 0 hard, 1 soft, 2 dynamic
    };
    struct ProtocolError
    {
        std::string description;
    };
    using Event =
        std::variant<RawMessage, ChunkSizeChanged, Aborted, Acknowledged, WindowAckSizeChanged,
                     PeerBandwidthChanged, UserControl, ProtocolError>;

    // Chunk stream ids this engine writes on.
    static constexpr uint32_t controlChunkStream = 2;
    static constexpr uint32_t commandChunkStream = 3;
    static constexpr uint32_t audioChunkStream = 4;
    static constexpr uint32_t dataChunkStream = 5;
    static constexpr uint32_t videoChunkStream = 6;

    explicit ChunkStream(const Limits &limits = Limits());

    // Decodes bytes and appends what they carry to events. After a ProtocolError nothing more
    // is decoded and false is returned.
    bool feed(std::span<const uint8_t> bytes, std::vector<Event> &events);
    // The transport ended: a message cut short is a protocol error (appended to events).
    void finish(std::vector<Event> &events);

    // Queues a message. Media is refused (false) while the output queue is over its bound;
    // other messages are always queued, but a queue twice over the bound breaks the stream
    // (the peer is not reading).
    bool send(uint32_t chunkStreamId, MessageType type, uint32_t streamId, uint32_t timestamp,
              std::span<const uint8_t> payload);
    // The same, without copying the body: the queue keeps a reference to it.
    bool send(uint32_t chunkStreamId, MessageType type, uint32_t streamId, uint32_t timestamp,
              const SharedBytes &payload);
    void sendChunkSize(uint32_t size);
    void sendAbort(uint32_t chunkStreamId);
    void sendWindowAckSize(uint32_t size);
    void sendPeerBandwidth(uint32_t size, uint8_t limitType);
    void sendUserControl(const UserControl &control);

    std::vector<uint8_t> takeOutput();
    // The output without copying it: see OutputQueue::peek() and consume().
    size_t peekOutput(std::span<std::span<const uint8_t>> pieces) const
    {
        return output.peek(pieces);
    }
    void consumeOutput(size_t bytes) { output.consume(bytes); }
    size_t pendingOutput() const { return output.size(); }
    bool outputFull() const { return output.size() >= limits.maxOutputQueueBytes; }
    // Called whenever the output goes from empty to waiting, so that the owner of many
    // connections can find those with bytes to send without looking at every one.
    void setOutputListener(std::function<void()> listener) { outputWaiting = std::move(listener); }

    bool hasFailed() const { return !error.empty(); }
    const std::string &errorText() const { return error; }

    uint64_t bytesReceived() const { return received; }
    uint32_t inChunkSize() const { return decoder.chunkSize(); }
    uint32_t outChunkSize() const { return encoder.chunkSize(); }
    uint32_t peerWindowAckSize() const { return peerWindow; }
    const ChunkDecoder &chunkDecoder() const { return decoder; }

private:
    void handle(RawMessage &&message, std::vector<Event> &events);
    void failWith(std::string text, std::vector<Event> *events);
    void sendControl(MessageType type, std::span<const uint8_t> body);
    bool mayQueue(MessageType type, size_t payloadSize);
    void queued(bool wasEmpty)
    {
        if (wasEmpty && outputWaiting && !output.empty())
            outputWaiting();
    }

    Limits limits;
    ChunkDecoder decoder;
    ChunkEncoder encoder;
    OutputQueue output;
    std::function<void()> outputWaiting;
    std::vector<RawMessage> decoded;
    std::string error;
    bool errorReported = false;

    uint64_t received = 0;
    uint64_t lastAcknowledged = 0;
    uint32_t peerWindow = 0;     // window the peer asked us to acknowledge
    uint32_t sentWindow = 0;     // window we last announced
    uint32_t bandwidthLimit = 0; // peer bandwidth applied
    int bandwidthType = -1;      // limit type last applied, -1 none
};

} // namespace rtmp
