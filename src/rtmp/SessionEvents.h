#pragma once

#include "rtmp/Handshake.h"
#include "rtmp/Messages.h"
#include "rtmp/RawMessage.h"
#include "rtmp/UserControl.h"
#include "rtmp/amf/Value.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

// What ClientSession and ServerSession report. Each side emits the subset that applies to it;
// the comment on each type names the side.
namespace rtmp {

// Both: the handshake is over; form is what the peer used.
struct HandshakeCompleted
{
    Handshake::Form form = Handshake::Form::Simple;
};

// Server: the client asked to connect. Answer with ServerSession::acceptConnect() or
// rejectConnect().
struct ConnectRequested
{
    double transactionId = 0;
    std::string app;
    amf::Value commandObject;
    std::vector<amf::Value> arguments; // extra arguments after the command object
    AmfEncoding objectEncoding = AmfEncoding::Amf0;
};

// Client: the server accepted the connection.
struct Connected
{
    amf::Value properties; // fmsVer, capabilities, ...
    amf::Value info;       // level, code, description, objectEncoding, clientid, ...
    AmfEncoding objectEncoding = AmfEncoding::Amf0;
};

// Client: the server refused the connection (_error on connect).
struct ConnectRejected
{
    amf::Value info;
};

// Both: the answer to a call made with call(), or its failure when the connection closed first.
struct CallResult
{
    uint32_t transactionId = 0;
    std::string method;
    bool success = false;
    amf::Value commandObject;
    std::vector<amf::Value> values;
    std::string error; // set when the call ended without an answer
};

// Client: the answer to createStream(). Server: the client created a stream.
struct StreamCreated
{
    uint32_t transactionId = 0;
    bool success = false;
    uint32_t streamId = 0;
    amf::Value info; // _error's info, or empty
    std::string error;
};

// Client: onStatus for a stream (streamId > 0) or the connection (0).
struct StatusReceived
{
    uint32_t streamId = 0;
    amf::Value info; // level, code, description, details, clientid, ...

    std::string code() const { return info.get("code").toText(); }
    std::string level() const { return info.get("level").toText(); }
    std::string description() const { return info.get("description").toText(); }
};

// Both: the peer called a method by name. When expectsReply(), answer with replyToCall().
struct PeerCall
{
    uint32_t streamId = 0;
    std::string method;
    double transactionId = 0;
    amf::Value commandObject;
    std::vector<amf::Value> arguments;

    bool expectsReply() const { return transactionId != 0; }
};

// Server: the client wants to publish on a stream ("live", "record", "append").
struct PublishRequested
{
    uint32_t streamId = 0;
    std::string name;
    std::string type;
    double transactionId = 0;
};

// Server: the client wants to play a stream.
struct PlayRequested
{
    uint32_t streamId = 0;
    std::string name;
    double start = -2;
    double duration = -1;
    bool reset = true;
    double transactionId = 0;
};

// Server: closeStream (the stream id stays valid) and deleteStream (it does not).
struct StreamClosed
{
    uint32_t streamId = 0;
};
struct StreamDeleted
{
    uint32_t streamId = 0;
};

// Both: a shared-object message with its events in wire order.
struct SharedObjectReceived
{
    SharedObjectMessage message;
};

// Both: audio or video (aggregates arrive split into their parts).
struct MediaReceived
{
    uint32_t streamId = 0;
    MessageType type = MessageType::Audio;
    uint32_t timestamp = 0;
    std::vector<uint8_t> payload; // FLV tag body
};

// Both: a data message (onMetaData, @setDataFrame, |RtmpSampleAccess, ...).
struct DataReceived
{
    uint32_t streamId = 0;
    uint32_t timestamp = 0;
    DataMessage data;
};

// Both: stream begin, EOF, dry, is recorded, set buffer length.
struct StreamControlReceived
{
    UserControlEvent event = UserControlEvent::StreamBegin;
    uint32_t streamId = 0;
    uint32_t bufferLengthMs = 0;
};

// Both: the peer answered ping().
struct PingAnswered
{
    uint32_t roundTripMs = 0;
};

// Both: the peer broke the protocol, or the handshake failed; SessionClosed follows.
struct SessionError
{
    std::string description;
};

// Both: the last event of a session.
struct SessionClosed
{
    std::string reason;
};

using SessionEvent =
    std::variant<HandshakeCompleted, ConnectRequested, Connected, ConnectRejected, CallResult,
                 StreamCreated, StatusReceived, PeerCall, PublishRequested, PlayRequested,
                 StreamClosed, StreamDeleted, SharedObjectReceived, MediaReceived, DataReceived,
                 StreamControlReceived, PingAnswered, SessionError, SessionClosed>;

} // namespace rtmp
