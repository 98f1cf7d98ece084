#pragma once

// The client side of an RTMP connection, without I/O.
//
// Event and output model (ServerSession works the same way):
// - The owner moves bytes. It calls feed(bytes, nowMs) with whatever the socket delivered, in
//   pieces of any size, and writes takeOutput() to the socket whenever hasOutput() is true
//   (after feed() and after every call that sends something). Nothing here reads a clock or
//   touches a socket; time comes in as nowMs.
// - Everything the peer does comes out of takeEvents() as SessionEvent values (SessionEvents.h),
//   in wire order, after the feed() or call that caused them. Nothing calls back into the
//   owner, so the owner may call any function while it handles an event.
// - Calls that expect an answer return a transaction id; the answer arrives as CallResult (or
//   StreamCreated, Connected / ConnectRejected) with that id. When the session ends first,
//   every pending transaction is answered with a failure before SessionClosed.
// - A protocol violation (garbage, lying lengths, bad AMF, limits of Limits.h) ends the session:
//   SessionError with a description, the pending failures, then SessionClosed. After
//   SessionClosed nothing more is decoded; output queued before it can still be taken.
// - Memory is bounded: partly received messages, chunk streams, pending transactions and the
//   output queue all have limits; media is refused (sendAudio/sendVideo return false) while the
//   output queue is full, so the owner can drop frames instead of buffering without end.
//
// Typical use: connect() -> HandshakeCompleted, Connected -> createStream() -> StreamCreated ->
// publish()/play() -> StatusReceived "NetStream.Publish.Start"/"NetStream.Play.Start" -> media.

#include "rtmp/Handshake.h"
#include "rtmp/Limits.h"
#include "rtmp/SessionCore.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace rtmp {

class ClientSession : public SessionCore
{
public:
    struct Config
    {
        HmacSha256 hmac;   // for the digest handshake; without it the simple form is used
        RandomFill random; // handshake filler
        Limits limits;
        Handshake::Form handshakeForm = Handshake::Form::Digest;
        uint32_t chunkSize = 4096;  // announced right after the handshake
        uint32_t pingTimeoutMs = 0; // 0: ping() without a deadline
    };

    struct ConnectParams
    {
        std::string app;
        std::string tcUrl;
        std::string swfUrl;
        std::string pageUrl;
        std::string flashVer = "WIN 11,1,102,55";
        double capabilities = 239;
        double audioCodecs = 0x0DF7; // every codec bit of the published list
        double videoCodecs = 0x00FC;
        double videoFunction = 1;
        AmfEncoding objectEncoding = AmfEncoding::Amf3;
        // Further members of the command object, after the standard ones.
        std::vector<amf::Value::Member> extraProperties;
        // Extra arguments after the command object.
        std::vector<amf::Value> extraArguments;
    };

    enum class State { Idle, Handshaking, Connecting, Connected, Closed };

    explicit ClientSession(Config config);

    // Starts the handshake; the connect command follows it. The answer is Connected or
    // ConnectRejected.
    void connect(ConnectParams params, uint32_t nowMs);
    State state() const;

    // Transaction id, answered by StreamCreated; 0 when it cannot be sent.
    uint32_t createStream();
    bool publish(uint32_t streamId, const std::string &name, const std::string &type = "live");
    // start -2: live or recorded, -1: live only.
    bool play(uint32_t streamId, const std::string &name, double start = -2);
    bool closeStream(uint32_t streamId);
    bool deleteStream(uint32_t streamId);
    bool receiveAudio(uint32_t streamId, bool receive);
    bool receiveVideo(uint32_t streamId, bool receive);
    bool setBufferLength(uint32_t streamId, uint32_t milliseconds);

    // Remote shared objects. The session remembers the version the server last sent for each
    // object in use and puts it on every request.
    bool useSharedObject(const std::string &name, bool persistent);
    bool releaseSharedObject(const std::string &name);
    bool requestChange(const std::string &name, const std::string &key, amf::Value value);
    bool requestRemove(const std::string &name, const std::string &key);
    bool sendSharedObjectMessage(const std::string &name, const std::string &handler,
                                 std::vector<amf::Value> arguments);
    bool isUsingSharedObject(const std::string &name) const;

protected:
    void handshakeDone(uint32_t nowMs) override;
    void commandReceived(CommandMessage &&command, uint32_t streamId) override;
    void replyReceived(const Pending &pending, uint32_t transactionId, bool success,
                       CommandMessage &&reply) override;
    void sharedObjectReceived(SharedObjectMessage &&message) override;
    bool canCall() const override { return connected; }

private:
    struct SharedObjectState
    {
        bool persistent = false;
        uint32_t version = 0;
    };

    bool streamCommand(uint32_t streamId, const std::string &method,
                       std::vector<amf::Value> arguments);
    bool sendOnSharedObject(const std::string &name, SharedObjectEvent event);
    void connectReplied(bool success, CommandMessage &&reply);
    void streamReplied(uint32_t transactionId, bool success, CommandMessage &&reply);

    ConnectParams params;
    bool started = false;
    bool connectSent = false;
    bool connected = false;
    std::map<std::string, SharedObjectState> sharedObjects;
};

} // namespace rtmp
