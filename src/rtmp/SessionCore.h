#pragma once

#include "rtmp/ChunkStream.h"
#include "rtmp/Handshake.h"
#include "rtmp/Limits.h"
#include "rtmp/Messages.h"
#include "rtmp/SessionEvents.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace rtmp {

// What ClientSession and ServerSession share: handshake, chunk stream, message decoding,
// the event queue, the table of pending transactions, calls, replies, media and pings.
// See ClientSession.h for the event and output model.
class SessionCore
{
public:
    SessionCore(const SessionCore &) = delete;
    SessionCore &operator=(const SessionCore &) = delete;
    virtual ~SessionCore() = default;

    // Bytes from the transport. Events pile up until takeEvents().
    void feed(std::span<const uint8_t> bytes, uint32_t nowMs);
    // The transport ended (peer closed, read error). A message cut short is a protocol error.
    void transportClosed(uint32_t nowMs);
    // Ends the session from this side: pending calls fail, SessionClosed follows. Output
    // already queued stays available to takeOutput().
    void close(std::string reason = "closed");
    // Checks the ping timeout; call it every so often with the current time.
    void tick(uint32_t nowMs);

    std::vector<uint8_t> takeOutput();
    // The output without a copy, for a gathered write: fills up to pieces.size() pieces in
    // order and returns how many; consumeOutput() then drops the bytes that went out. The
    // pieces stay valid until the next call on the session.
    size_t peekOutput(std::span<std::span<const uint8_t>> pieces);
    void consumeOutput(size_t bytes);
    bool hasOutput() const;
    size_t pendingOutput() const;
    std::vector<SessionEvent> takeEvents();
    // The same into out (cleared first); the session keeps out's memory for the next events,
    // so a caller that hands the same vector back each time allocates nothing per read.
    void takeEvents(std::vector<SessionEvent> &out);
    // Called whenever chunk output goes from empty to waiting (handshake bytes, which only
    // feed() makes, aside): an owner of many sessions then sends for those that have bytes
    // instead of asking every one.
    void setOutputListener(std::function<void()> listener)
    {
        chunks.setOutputListener(std::move(listener));
    }
    bool hasEvents() const { return !events.empty(); }

    bool isClosed() const { return closed; }
    // AMF3 once a connect that asked for objectEncoding 3 has been accepted.
    AmfEncoding objectEncoding() const { return encoding; }

    // A call that expects an answer: returns its transaction id (CallResult carries it), or 0
    // when the session cannot send it (not connected, values not encodable, table full).
    uint32_t call(const std::string &method, std::vector<amf::Value> arguments = {},
                  amf::Value commandObject = amf::Value::null(), uint32_t streamId = 0);
    // A call without an answer (transaction id 0).
    bool send(const std::string &method, std::vector<amf::Value> arguments = {},
              amf::Value commandObject = amf::Value::null(), uint32_t streamId = 0);
    // Answers a PeerCall that expects a reply (_result when success, else _error).
    bool replyToCall(double transactionId, bool success, std::vector<amf::Value> values = {},
                     amf::Value commandObject = amf::Value::null());

    // Media and data on a stream. Media is refused (false) while the output queue is full,
    // which is where a sender drops frames.
    bool sendAudio(uint32_t streamId, uint32_t timestamp, std::span<const uint8_t> body);
    bool sendVideo(uint32_t streamId, uint32_t timestamp, std::span<const uint8_t> body);
    // The same for a body that many connections send (a relay): queued by reference.
    bool sendAudio(uint32_t streamId, uint32_t timestamp, const SharedBytes &body);
    bool sendVideo(uint32_t streamId, uint32_t timestamp, const SharedBytes &body);
    bool sendData(uint32_t streamId, uint32_t timestamp, const DataMessage &data);
    bool sendSharedObject(const SharedObjectMessage &message);
    bool sendUserControl(const UserControl &control);

    // Sends a ping request; PingAnswered reports the round trip. With a timeout configured,
    // tick() ends the session when no answer came in time.
    void ping(uint32_t nowMs);

    const Limits &limits() const { return sessionLimits; }

protected:
    enum class PendingKind { Connect, CreateStream, Call };
    struct Pending
    {
        PendingKind kind = PendingKind::Call;
        std::string method;
    };

    SessionCore(Handshake::Config handshake, const Limits &limits, uint32_t chunkSize,
                uint32_t pingTimeoutMs);

    // Hooks of the two sides.
    virtual void handshakeDone(uint32_t nowMs) = 0;
    virtual void commandReceived(CommandMessage &&command, uint32_t streamId) = 0;
    virtual void replyReceived(const Pending &pending, uint32_t transactionId, bool success,
                               CommandMessage &&reply) = 0;
    virtual void sharedObjectReceived(SharedObjectMessage &&message);
    // Whether calls may go out now.
    virtual bool canCall() const = 0;

    void startHandshake(uint32_t nowMs) { handshake.start(nowMs); }
    void report(SessionEvent event) { events.push_back(std::move(event)); }
    void fail(std::string description);
    bool sendCommand(const CommandMessage &command, uint32_t streamId, AmfEncoding encoding);
    bool sendCommand(const CommandMessage &command, uint32_t streamId)
    {
        return sendCommand(command, streamId, encoding);
    }
    uint32_t addPending(PendingKind kind, std::string method);
    // Ends the session when the chunk stream gave up on its output queue.
    bool checked(bool sent);
    void dropPending(uint32_t transactionId) { pending.erase(transactionId); }

    ChunkStream chunks;
    AmfEncoding encoding = AmfEncoding::Amf0;
    uint32_t chunkSize;

private:
    void feedChunks(std::span<const uint8_t> bytes, uint32_t nowMs);
    void handleMessage(RawMessage &&message, uint32_t nowMs);
    void handleCommand(CommandMessage &&command, uint32_t streamId);
    void handleControl(const UserControl &control, uint32_t nowMs);
    void finishClose(const std::string &reason);

    Limits sessionLimits;
    Handshake handshake;
    // Handshake bytes taken out for peekOutput() and not yet consumed; they precede any chunk.
    std::vector<uint8_t> handshakeOutput;
    size_t handshakeSent = 0;
    std::vector<SessionEvent> events;
    std::vector<ChunkStream::Event> chunkEvents;
    std::map<uint32_t, Pending> pending;
    uint32_t nextTransaction = 1;
    bool handshakeFinished = false;
    bool closed = false;

    uint32_t pingTimeoutMs = 0;
    std::optional<uint32_t> pingSentAt;
};

} // namespace rtmp
