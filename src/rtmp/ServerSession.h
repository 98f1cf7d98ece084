#pragma once

#include "rtmp/Handshake.h"
#include "rtmp/Limits.h"
#include "rtmp/SessionCore.h"

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace rtmp {

// The server side of one RTMP connection, without I/O; the event and output model is the one
// described in ClientSession.h.
//
// The session answers what needs no decision (handshake, createStream, pings, acknowledgements)
// and hands the rest to its owner as events: ConnectRequested (answer with acceptConnect() or
// rejectConnect()), PublishRequested, PlayRequested, StreamClosed, StreamDeleted, PeerCall for
// any other method (answer with replyToCall() when it expects a reply), SharedObjectReceived,
// MediaReceived and DataReceived.
class ServerSession : public SessionCore
{
public:
    struct Config
    {
        HmacSha256 hmac;   // for answering digest handshakes; without it every client gets
                           // the simple form
        RandomFill random; // handshake filler
        Limits limits;
        uint32_t chunkSize = 4096;
        uint32_t windowAckSize = 2500000;
        uint32_t peerBandwidth = 2500000;
        std::string fmsVer = "FMS/3,5,7,7009";
        double capabilities = 31;
        uint32_t pingTimeoutMs = 0;
    };

    enum class State { Handshaking, AwaitingConnect, ConnectPending, Connected, Closed };

    explicit ServerSession(Config config);

    State state() const;

    // Answers the pending connect. info's members are added to (or replace) level, code,
    // description and objectEncoding of the answer; put clientid there.
    bool acceptConnect(const amf::Value &info = amf::Value::object());
    // Refuses it (_error with code NetConnection.Connect.Rejected unless info says otherwise)
    // and ends the session; take the output before closing the socket.
    bool rejectConnect(const amf::Value &info = amf::Value::object());

    // onStatus on a stream (or 0 for the connection).
    bool sendStatus(uint32_t streamId, const amf::Value &info);
    bool sendStatus(uint32_t streamId, const std::string &level, const std::string &code,
                    const std::string &description);
    // Stream begin and NetStream.Publish.Start.
    bool startPublish(uint32_t streamId, const std::string &name);
    // Stream begin, NetStream.Play.Reset and NetStream.Play.Start.
    bool startPlay(uint32_t streamId, const std::string &name);
    // Stream EOF and NetStream.Play.Stop.
    bool stopPlay(uint32_t streamId, const std::string &name);

    bool hasStream(uint32_t streamId) const { return streams.count(streamId) > 0; }

protected:
    void handshakeDone(uint32_t nowMs) override;
    void commandReceived(CommandMessage &&command, uint32_t streamId) override;
    void replyReceived(const Pending &pending, uint32_t transactionId, bool success,
                       CommandMessage &&reply) override;
    bool canCall() const override { return connected; }

private:
    using Handler = void (ServerSession::*)(CommandMessage &&command, uint32_t streamId);
    struct Method
    {
        std::string_view name;
        Handler handler;
        bool beforeConnect; // allowed before the connect was accepted
    };
    static const Method methods[];

    void onConnect(CommandMessage &&command, uint32_t streamId);
    void onCreateStream(CommandMessage &&command, uint32_t streamId);
    void onPublish(CommandMessage &&command, uint32_t streamId);
    void onPlay(CommandMessage &&command, uint32_t streamId);
    void onCloseStream(CommandMessage &&command, uint32_t streamId);
    void onDeleteStream(CommandMessage &&command, uint32_t streamId);

    Config config;
    bool handshaken = false;
    bool connectSeen = false;
    bool connectAnswered = false;
    bool connected = false;
    double connectTransaction = 0;
    AmfEncoding requestedEncoding = AmfEncoding::Amf0;
    std::set<uint32_t> streams;
    uint32_t nextStreamId = 1;
};

} // namespace rtmp
