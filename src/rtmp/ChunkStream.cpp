/*
 * Runs the two directions of one RTMP connection on top of the chunk decoder and encoder. feed()
 * decodes input, handle() turns messages into events and answers what the protocol itself demands,
 * such as ping replies and window sizes, and the send methods put encoded bytes in the output
 * queue, from which takeOutput() takes them. The directions share the error state: once a failure
 * is recorded, feed() returns false and nothing more is queued.
 */
#include "rtmp/ChunkStream.h"

#include "rtmp/Wire.h"

namespace rtmp {

ChunkStream::ChunkStream(const Limits &l) : limits(l), decoder(l) {}

void ChunkStream::failWith(std::string text, std::vector<Event> *events)
{
    if (error.empty())
        error = std::move(text);
    // A send has no event list, so its error waits here until a later feed() reports it; the flag
    // keeps it to one event.
    if (events && !errorReported) {
        errorReported = true;
        events->push_back(ProtocolError{error});
    }
}

bool ChunkStream::feed(std::span<const uint8_t> bytes, std::vector<Event> &events)
{
    if (hasFailed()) {
        failWith(error, &events);
        return false;
    }
    received += bytes.size();
    decoded.clear();
    const bool ok = decoder.decode(bytes, decoded);
    for (auto &message : decoded) {
        handle(std::move(message), events);
        if (hasFailed())
            break;
    }
    decoded.clear();
    // Raised after the loop, so that events of messages decoded before the broken bytes come
    // first.
    if (!ok)
        failWith(decoder.errorText(), &events);
    if (hasFailed()) {
        failWith(error, &events);
        return false;
    }
    // Checked after the messages, so a window set in this input counts at once. With a window of
    // 1000 and 1400 acknowledged, 2500 received bytes trigger a reply carrying 2500; a zero window
    // asks for none.
    if (peerWindow > 0 && received - lastAcknowledged >= peerWindow) {
        lastAcknowledged = received;
        uint8_t body[4];
        wire::writeU32(body, uint32_t(received));
        sendControl(MessageType::Acknowledgement, body);
    }
    return !hasFailed();
}

void ChunkStream::finish(std::vector<Event> &events)
{
    if (hasFailed())
        return;
    // A close between messages is a normal end and adds no event.
    if (decoder.inMessage())
        failWith("connection closed in the middle of a message", &events);
}

void ChunkStream::handle(RawMessage &&message, std::vector<Event> &events)
{
    const auto body = std::span<const uint8_t>(message.payload);
    auto needs = [&](size_t size, const char *what) {
        if (body.size() >= size)
            return true;
        failWith(std::string(what) + " message of " + std::to_string(body.size()) + " bytes",
                 &events);
        return false;
    };
    switch (message.messageType()) {
    case MessageType::SetChunkSize:
        // The decoder has checked and applied it.
        events.push_back(ChunkSizeChanged{decoder.chunkSize()});
        return;
    case MessageType::Abort:
        // Needs no length check: the decoder fails on an abort under four bytes and does not pass
        // it on.
        events.push_back(Aborted{wire::readU32(body.data())});
        return;
    case MessageType::Acknowledgement:
        if (needs(4, "acknowledgement"))
            events.push_back(Acknowledged{wire::readU32(body.data())});
        return;
    case MessageType::WindowAckSize:
        if (needs(4, "window acknowledgement size")) {
            peerWindow = wire::readU32(body.data());
            events.push_back(WindowAckSizeChanged{peerWindow});
        }
        return;
    case MessageType::SetPeerBandwidth: {
        if (!needs(5, "set peer bandwidth"))
            return;
        const uint32_t size = wire::readU32(body.data());
        const uint8_t type = body[4];
        // A hard limit (0) applies regardless, a soft one (1) only as the first or when lower, and
        // a dynamic one (2) unless the last applied was soft. After 2500, soft 5000 is ignored and
        // soft 1000 applies.
        bool apply = false;
        if (type == 0)
            apply = true;
        else if (type == 1)
            apply = bandwidthType < 0 || size < bandwidthLimit;
        else if (type == 2)
            apply = bandwidthType <= 0; // the first limit of any kind is taken as hard

        if (apply) {
            bandwidthLimit = size;
            bandwidthType = type == 2 ? 0 : type;
            if (size != sentWindow)
                sendWindowAckSize(size);
        }
        events.push_back(PeerBandwidthChanged{size, type});
        return;
    }
    case MessageType::UserControl: {
        const auto control = UserControl::decode(body);
        if (!control) {
            failWith("user control message of " + std::to_string(body.size()) + " bytes", &events);
            return;
        }
        // The reply echoes the request's value, and the request is still reported as an event.
        if (control->event == UserControlEvent::PingRequest)
            sendUserControl(UserControl{UserControlEvent::PingResponse, control->value, 0});
        events.push_back(*control);
        return;
    }
    default:
        events.push_back(std::move(message));
        return;
    }
}

bool ChunkStream::mayQueue(MessageType type, size_t payloadSize)
{
    if (hasFailed())
        return false;
    // Media is refused without an error once it would pass the limit; other messages get twice
    // that before the connection fails. With a limit of 100 and 90 queued, 20 bytes of media are
    // refused but a command is queued.
    const RawMessage probe{0, uint8_t(type), 0, 0, {}};
    if (probe.isMedia() && output.size() + payloadSize > limits.maxOutputQueueBytes)
        return false;
    if (output.size() > 2 * limits.maxOutputQueueBytes) {
        failWith("output queue over " + std::to_string(2 * limits.maxOutputQueueBytes) +
                     " bytes: the peer is not reading",
                 nullptr);
        return false;
    }
    return true;
}

bool ChunkStream::send(uint32_t chunkStreamId, MessageType type, uint32_t streamId,
                       uint32_t timestamp, std::span<const uint8_t> payload)
{
    if (!mayQueue(type, payload.size()))
        return false;
    const bool wasEmpty = output.empty();
    encoder.encode(chunkStreamId, uint8_t(type), streamId, timestamp, payload, output);
    queued(wasEmpty);
    return true;
}

bool ChunkStream::send(uint32_t chunkStreamId, MessageType type, uint32_t streamId,
                       uint32_t timestamp, const SharedBytes &payload)
{
    // A reference costs a piece of its own; a small body is cheaper copied.
    constexpr size_t sharedFrom = 512;
    if (!payload || payload->size() < sharedFrom)
        return send(chunkStreamId, type, streamId, timestamp,
                    payload ? std::span<const uint8_t>(*payload) : std::span<const uint8_t>());
    if (!mayQueue(type, payload->size()))
        return false;
    const bool wasEmpty = output.empty();
    encoder.encode(chunkStreamId, uint8_t(type), streamId, timestamp, payload, output);
    queued(wasEmpty);
    return true;
}

void ChunkStream::sendControl(MessageType type, std::span<const uint8_t> body)
{
    send(controlChunkStream, type, 0, 0, body);
}

void ChunkStream::sendChunkSize(uint32_t size)
{
    // The same clamp as in the encoder, or the peer could be told a size other than the one used.
    size = std::max<uint32_t>(1, std::min<uint32_t>(size, 0x7FFFFFFF));
    uint8_t body[4];
    wire::writeU32(body, size);
    sendControl(MessageType::SetChunkSize, body);
    encoder.setChunkSize(size);
}

void ChunkStream::sendAbort(uint32_t chunkStreamId)
{
    uint8_t body[4];
    wire::writeU32(body, chunkStreamId);
    sendControl(MessageType::Abort, body);
    // The next message on this chunk stream then starts with a full format 0 header.
    encoder.forget(chunkStreamId);
}

void ChunkStream::sendWindowAckSize(uint32_t size)
{
    uint8_t body[4];
    wire::writeU32(body, size);
    // Remembered so that handle() does not announce the same window again after a peer bandwidth
    // message.
    sentWindow = size;
    sendControl(MessageType::WindowAckSize, body);
}

void ChunkStream::sendPeerBandwidth(uint32_t size, uint8_t limitType)
{
    uint8_t body[5];
    wire::writeU32(body, size);
    body[4] = limitType;
    sendControl(MessageType::SetPeerBandwidth, body);
}

void ChunkStream::sendUserControl(const UserControl &control)
{
    const auto body = control.encode();
    sendControl(MessageType::UserControl, body);
}

std::vector<uint8_t> ChunkStream::takeOutput()
{
    return output.take();
}

} // namespace rtmp
