/*
 * Turns a byte stream into whole RTMP messages with a state machine that can stop after any byte.
 * decode() has run() call step() until the input is used up; step() stages header bytes,
 * startChunk() picks the chunk stream, applyHeader() works out its fields, and payload bytes
 * gather in that stream's body until completeMessage() hands them on. Chunks of different streams
 * may interleave, so each stream keeps its own header and body, while the staged bytes and header
 * fields belong to the one chunk being read. A failure is final: fail() frees the bodies and later
 * calls are refused.
 */
#include "rtmp/ChunkDecoder.h"

#include "rtmp/Wire.h"

#include <algorithm>

namespace rtmp {

namespace {

// A 24-bit timestamp field with this value says that the real one follows in four bytes.
constexpr uint32_t extendedMarker = 0xFFFFFF;
// Indexed by the chunk format; format 3 has no message header at all.
constexpr size_t messageHeaderSize[4] = {11, 7, 3, 0};

} // namespace

ChunkDecoder::ChunkDecoder(const Limits &l) : limits(l)
{
    // Peers use a handful of chunk streams; room for all 64 would cost every connection 3.5 KiB.
    streams.reserve(std::min<size_t>(limits.maxChunkStreams, 8));
}

bool ChunkDecoder::inMessage() const
{
    if (currentState != State::BasicHeader)
        return currentState != State::Failed;
    // Between chunks a message may still be open, because its next chunk has yet to arrive.
    return std::any_of(streams.begin(), streams.end(), [](const InStream &s) { return s.active; });
}

bool ChunkDecoder::decode(std::span<const uint8_t> bytes, std::vector<RawMessage> &out)
{
    if (currentState == State::Failed)
        return false;
    run(bytes.data(), bytes.size(), out);
    return currentState != State::Failed;
}

void ChunkDecoder::run(const uint8_t *data, size_t size, std::vector<RawMessage> &out)
{
    size_t pos = 0;
    while (pos < size && currentState != State::Failed)
        pos += step(data + pos, size - pos, out);
}

void ChunkDecoder::fail(std::string text)
{
    if (currentState == State::Failed)
        return;
    error = std::move(text);
    currentState = State::Failed;
    for (auto &s : streams)
        dropBody(s);
}

size_t ChunkDecoder::stage(const uint8_t *data, size_t size)
{
    // Takes no more than the header still lacks, so a header can fill up over however many calls
    // its bytes need.
    const size_t take = std::min(size, wanted - staged);
    std::copy(data, data + take, header.begin() + staged);
    staged += take;
    return take;
}

int ChunkDecoder::findStream(uint32_t id)
{
    if (current < streams.size() && streams[current].id == id)
        return int(current);
    for (size_t i = 0; i < streams.size(); ++i) {
        if (streams[i].id == id)
            return int(i);
    }
    return -1;
}

size_t ChunkDecoder::step(const uint8_t *data, size_t size, std::vector<RawMessage> &out)
{
    switch (currentState) {
    case State::BasicHeader: {
        format = data[0] >> 6;
        const uint8_t low = data[0] & 0x3F;
        // Low values 0 and 1 are not ids: they announce one or two further id bytes.
        if (low < 2) {
            wanted = low == 0 ? 1 : 2;
            staged = 0;
            currentState = State::BasicHeaderExtension;
        } else {
            csid = low;
            startChunk(out);
        }
        return 1;
    }
    case State::BasicHeaderExtension: {
        const size_t n = stage(data, size);
        if (staged == wanted) {
            // The low byte comes first: extension bytes 16 and 1 give 64 + 16 + 256 = 336. A
            // single byte reaches 64 to 319.
            csid = 64 + header[0] + (wanted == 2 ? uint32_t(header[1]) * 256 : 0);
            startChunk(out);
        }
        return n;
    }
    case State::MessageHeader: {
        const size_t n = stage(data, size);
        if (staged < wanted)
            return n;
        fieldTimestamp = wire::readU24(header.data());
        // Shorter formats leave out the later fields, which applyHeader() then does not read.
        if (format <= 1) {
            fieldLength = wire::readU24(header.data() + 3);
            fieldType = header[6];
        }
        if (format == 0)
            fieldStreamId = wire::readU32Le(header.data() + 7);
        if (fieldTimestamp == extendedMarker) {
            wanted = 4;
            staged = 0;
            currentState = State::ExtendedTimestamp;
        } else {
            applyHeader(false, 0, out);
        }
        return n;
    }
    case State::ExtendedTimestamp: {
        const size_t n = stage(data, size);
        if (staged == wanted)
            applyHeader(true, wire::readU32(header.data()), out);
        return n;
    }
    case State::RepeatedTimestamp: {
        const size_t n = stage(data, size);
        if (staged < wanted)
            return n;
        const uint32_t value = wire::readU32(header.data());
        // The chunk must be set up before any replay, so that the four bytes land in its payload.
        applyHeader(false, 0, out);
        if (value != streams[current].extended && currentState != State::Failed) {
            // The sender did not repeat the extended timestamp: these four bytes are payload
            // (and, in a short last chunk, the start of the next chunk).
            uint8_t replay[4];
            // A copy is needed because the replayed bytes may themselves be staged into header.
            std::copy(header.begin(), header.begin() + 4, replay);
            run(replay, 4, out);
        }
        return n;
    }
    case State::Payload: {
        InStream &s = streams[current];
        const size_t take = std::min<size_t>(size, chunkLeft);
        s.body.insert(s.body.end(), data, data + take);
        chunkLeft -= uint32_t(take);
        if (chunkLeft == 0) {
            // A full chunk that does not finish the message only returns to the basic header; the
            // body waits in its stream.
            if (s.body.size() == s.length)
                completeMessage(s, out);
            else
                currentState = State::BasicHeader;
        }
        return take;
    }
    case State::Failed:
        return size;
    }
    return size;
}

void ChunkDecoder::startChunk(std::vector<RawMessage> &out)
{
    int index = findStream(csid);
    if (index < 0) {
        if (format >= 2) {
            fail("chunk of format " + std::to_string(format) + " on chunk stream " +
                 std::to_string(csid) + " that has no earlier header");
            return;
        }
        if (streams.size() >= limits.maxChunkStreams) {
            fail("more than " + std::to_string(limits.maxChunkStreams) + " chunk streams");
            return;
        }
        streams.push_back(InStream{});
        streams.back().id = csid;
        index = int(streams.size() - 1);
    }
    // An index rather than a pointer, because push_back may move the streams.
    current = size_t(index);
    staged = 0;
    wanted = messageHeaderSize[format];
    if (wanted > 0) {
        currentState = State::MessageHeader;
    } else if (streams[current].usesExtended) {
        wanted = 4;
        currentState = State::RepeatedTimestamp;
    } else {
        applyHeader(false, 0, out);
    }
}

void ChunkDecoder::applyHeader(bool extendedField, uint32_t extendedValue,
                               std::vector<RawMessage> &out)
{
    InStream &s = streams[current];
    const uint32_t value = extendedField ? extendedValue : fieldTimestamp;
    // Format 3 carries no timestamp field, so it leaves the flag and value of the last header in
    // place for the repeat check.
    if (format <= 2) {
        s.usesExtended = extendedField;
        if (extendedField)
            s.extended = extendedValue;
    }

    if (s.active) {
        if (format <= 1 && (fieldLength != s.length || fieldType != s.type)) {
            fail("message length changed in mid-message on chunk stream " + std::to_string(s.id) +
                 " (" + std::to_string(s.length) + " to " + std::to_string(fieldLength) + ")");
            return;
        }
        // A continuation chunk changes neither timestamp nor delta. With a chunk size of 128, a
        // 300-byte message arrives as 128, 128 and 44 bytes.
        chunkLeft = std::min<uint32_t>(inChunkSize, s.length - uint32_t(s.body.size()));
        currentState = State::Payload;
        return;
    }

    switch (format) {
    case 0:
        s.timestamp = value;
        // A later format-3 header that starts a message repeats this field as its delta,
        // the reading that FFmpeg's writer relies on.
        s.delta = value;
        s.length = fieldLength;
        s.type = fieldType;
        s.streamId = fieldStreamId;
        break;
    case 1:
        s.delta = value;
        s.timestamp += value;
        s.length = fieldLength;
        s.type = fieldType;
        break;
    case 2:
        s.delta = value;
        s.timestamp += value;
        break;
    default:
        // Format 3 starts a new message with the stored delta: 1000 with a delta of 20 becomes
        // 1020.
        s.timestamp += s.delta;
        break;
    }
    beginMessage(s, out);
}

void ChunkDecoder::beginMessage(InStream &s, std::vector<RawMessage> &out)
{
    const RawMessage probe{0, s.type, 0, 0, {}};
    const size_t limit = probe.isMedia() ? limits.maxMediaMessageSize : limits.maxMessageSize;
    if (s.length > limit) {
        fail("message of type " + std::to_string(s.type) + " claims " + std::to_string(s.length) +
             " bytes, more than " + std::to_string(limit));
        return;
    }
    // No payload byte will come to trigger completion in the Payload state, so it happens here.
    if (s.length == 0) {
        completeMessage(s, out);
        return;
    }
    // reserved counts the declared lengths of open messages, not the bytes received, so memory is
    // bounded before it is allocated.
    if (reserved + s.length > limits.maxReassemblyBytes) {
        fail("partly received messages exceed " + std::to_string(limits.maxReassemblyBytes) +
             " bytes");
        return;
    }
    s.body.reserve(s.length);
    reserved += s.length;
    s.active = true;
    chunkLeft = std::min<uint32_t>(inChunkSize, s.length);
    currentState = State::Payload;
}

void ChunkDecoder::dropBody(InStream &s)
{
    if (s.active)
        reserved -= s.length;
    s.active = false;
    // Assigning a new vector gives the memory back, which clear() would not. The header fields
    // stay, so a later format 1 to 3 header can still build on them.
    s.body = std::vector<uint8_t>();
}

void ChunkDecoder::completeMessage(InStream &s, std::vector<RawMessage> &out)
{
    RawMessage message;
    message.chunkStreamId = s.id;
    message.type = s.type;
    message.streamId = s.streamId;
    message.timestamp = s.timestamp;
    message.payload = std::move(s.body);
    s.body = std::vector<uint8_t>();
    if (s.active)
        reserved -= s.length;
    s.active = false;
    // Set before applyControl(), whose failure must not be overwritten; a control message that
    // fails there is not handed on.
    currentState = State::BasicHeader;
    applyControl(message);
    if (currentState != State::Failed)
        out.push_back(std::move(message));
}

void ChunkDecoder::applyControl(const RawMessage &message)
{
    if (message.type == uint8_t(MessageType::SetChunkSize)) {
        if (message.payload.size() < 4) {
            fail("set chunk size message of " + std::to_string(message.payload.size()) + " bytes");
            return;
        }
        const uint32_t size = wire::readU32(message.payload.data());
        if (size < limits.minPeerChunkSize || size > limits.maxPeerChunkSize) {
            fail("peer chunk size " + std::to_string(size) + " outside " +
                 std::to_string(limits.minPeerChunkSize) + ".." +
                 std::to_string(limits.maxPeerChunkSize));
            return;
        }
        // Chunks that start from now on use the new size, including the rest of a message open on
        // another stream.
        inChunkSize = size;
    } else if (message.type == uint8_t(MessageType::Abort)) {
        if (message.payload.size() < 4) {
            fail("abort message of " + std::to_string(message.payload.size()) + " bytes");
            return;
        }
        const int index = findStream(wire::readU32(message.payload.data()));
        // An abort for an unknown stream is ignored, and one for a stream with no open message
        // changes nothing.
        if (index >= 0)
            dropBody(streams[size_t(index)]);
    }
}

} // namespace rtmp
