/*
 * Runs the server's half of an RTMP connection on top of SessionCore. Incoming commands are looked
 * up in a table and either answered directly or turned into events, and the owner's decisions go
 * back out as commands and status messages. A connect moves through connectSeen, connectAnswered
 * and connected in that order, and until connected is set the commands other than connect are
 * dropped. Ids given out by createStream are kept in a set, which decides whether publish, play,
 * closeStream and deleteStream have any effect.
 */
#include "rtmp/ServerSession.h"

namespace rtmp {

using amf::Value;

namespace {

Handshake::Config handshakeConfig(const ServerSession::Config &config)
{
    Handshake::Config h;
    h.role = Handshake::Role::Server;
    h.hmac = config.hmac;
    h.random = config.random;
    return h;
}

// Standard members first, then the owner's, which win.
Value mergedInfo(std::vector<Value::Member> standard, const Value &extra)
{
    // An extra that is not an object is ignored, which leaves the standard members as they are.
    Value info = Value::object(std::move(standard));
    if (extra.isObject()) {
        for (const auto &[key, value] : extra.asObject().members)
            info.set(key, value);
    }
    return info;
}

// An index past the end yields a reference to one shared default Value, so handlers can read
// optional arguments without checking the count. Otherwise the reference points into command,
// which must outlive it and must not have its arguments moved away first.
const Value &argument(const CommandMessage &command, size_t index)
{
    static const Value none;
    return index < command.arguments.size() ? command.arguments[index] : none;
}

} // namespace

const ServerSession::Method ServerSession::methods[] = {
    {"connect", &ServerSession::onConnect, true},
    {"createStream", &ServerSession::onCreateStream, false},
    {"publish", &ServerSession::onPublish, false},
    {"play", &ServerSession::onPlay, false},
    {"closeStream", &ServerSession::onCloseStream, false},
    {"deleteStream", &ServerSession::onDeleteStream, false},
};

// The base is constructed before the config member, so the handshake settings and limits are read
// from c before the move empties it.
ServerSession::ServerSession(Config c)
    : SessionCore(handshakeConfig(c), c.limits, c.chunkSize, c.pingTimeoutMs), config(std::move(c))
{}

ServerSession::State ServerSession::state() const
{
    // The flags stay set once raised, so they are tested from the latest stage back to the
    // earliest. After an accepted connect handshaken and connectSeen are still true, and testing
    // them first would hide Connected.
    if (isClosed())
        return State::Closed;
    if (connected)
        return State::Connected;
    if (connectSeen)
        return State::ConnectPending;
    return handshaken ? State::AwaitingConnect : State::Handshaking;
}

void ServerSession::handshakeDone(uint32_t)
{
    handshaken = true;
}

void ServerSession::commandReceived(CommandMessage &&command, uint32_t streamId)
{
    for (const auto &method : methods) {
        if (method.name != command.name)
            continue;
        if (connected || method.beforeConnect)
            (this->*method.handler)(std::move(command), streamId);
        // A name match ends the search even when the handler was not run. A createStream that
        // comes before the connect is accepted is therefore dropped here and never shows up as a
        // PeerCall.
        return;
    }
    // Before the connect is accepted nothing else is taken.
    if (!connected)
        return;
    report(PeerCall{streamId, std::move(command.name), command.transactionId,
                    std::move(command.commandObject), std::move(command.arguments)});
}

void ServerSession::replyReceived(const Pending &pending, uint32_t transactionId, bool success,
                                  CommandMessage &&reply)
{
    // The reply itself carries only a transaction id, so the method name comes from the entry
    // stored when the call was made.
    report(CallResult{transactionId,
                      pending.method,
                      success,
                      std::move(reply.commandObject),
                      std::move(reply.arguments),
                      {}});
}

void ServerSession::onConnect(CommandMessage &&command, uint32_t)
{
    // The table lets connect through at any time, so a second one reaches this test and ends the
    // session, even after the first was accepted.
    if (connectSeen) {
        fail("connect repeated on one connection");
        return;
    }
    if (!command.commandObject.isObject()) {
        fail("connect without a command object");
        return;
    }
    connectSeen = true;
    // Kept because the answer is sent later, when the owner calls acceptConnect() or
    // rejectConnect(), and must carry the same transaction id.
    connectTransaction = command.transactionId;
    // Only the value 3 selects AMF3; a missing or different objectEncoding means AMF0.
    requestedEncoding = command.commandObject.get("objectEncoding").toNumber() == 3
                            ? AmfEncoding::Amf3
                            : AmfEncoding::Amf0;
    // Braced initializers are evaluated left to right, so app is read from the command object
    // before the next member moves that object away.
    report(ConnectRequested{command.transactionId, command.commandObject.get("app").toText(),
                            std::move(command.commandObject), std::move(command.arguments),
                            requestedEncoding});
}

bool ServerSession::acceptConnect(const Value &extra)
{
    // A connect can be answered once. Calling this before a connect arrived, after either answer
    // or after the close returns false and queues nothing.
    if (isClosed() || !connectSeen || connectAnswered)
        return false;
    connectAnswered = true;
    chunks.sendWindowAckSize(config.windowAckSize);
    chunks.sendPeerBandwidth(config.peerBandwidth, 2);
    chunks.sendUserControl(UserControl{UserControlEvent::StreamBegin, 0, 0});
    const Value properties = Value::object(
        {{"fmsVer", config.fmsVer}, {"capabilities", config.capabilities}, {"mode", 1.0}});
    const Value info = mergedInfo({{"level", "status"},
                                   {"code", "NetConnection.Connect.Success"},
                                   {"description", "Connection succeeded."},
                                   {"objectEncoding", double(int(requestedEncoding))}},
                                  extra);
    // The answer to connect is AMF0 on every connection; AMF3 starts after it.
    if (!sendCommand(CommandMessage{"_result", connectTransaction, properties, {info}}, 0,
                     AmfEncoding::Amf0))
        return false;
    // Set only after the answer is queued. From here canCall() holds, so call() and send() work,
    // and later commands use the encoding the client asked for.
    connected = true;
    encoding = requestedEncoding;
    return true;
}

bool ServerSession::rejectConnect(const Value &extra)
{
    if (isClosed() || !connectSeen || connectAnswered)
        return false;
    connectAnswered = true;
    const Value info = mergedInfo({{"level", "error"},
                                   {"code", "NetConnection.Connect.Rejected"},
                                   {"description", "Connection rejected."}},
                                  extra);
    // The error has to be queued before close(), because sendCommand() refuses to send once the
    // session is closed.
    const bool sent = sendCommand(
        CommandMessage{"_error", connectTransaction, Value::null(), {info}}, 0, AmfEncoding::Amf0);
    close("connection rejected");
    return sent;
}

void ServerSession::onCreateStream(CommandMessage &&command, uint32_t)
{
    if (streams.size() >= limits().maxStreams) {
        replyToCall(command.transactionId, false,
                    {Value::object({{"level", "error"},
                                    {"code", "NetConnection.Call.Failed"},
                                    {"description", "Too many streams."}})});
        return;
    }
    // The counter moves on after each stream, so a deleted id is not reused until the 32-bit value
    // wraps. Following id 4294967295 the counter becomes 0, which the loop skips because stream 0
    // stands for the connection, and it then takes the first id not in use.
    uint32_t id = nextStreamId;
    while (id == 0 || streams.count(id))
        ++id;
    nextStreamId = id + 1;
    streams.insert(id);
    replyToCall(command.transactionId, true, {double(id)});
    const double t = command.transactionId;
    // Converting an out-of-range double to uint32_t is undefined, so such ids, and NaN, are
    // reported as 0. A fraction is cut off: 2.7 becomes 2.
    const uint32_t transaction = t >= 0 && t <= 4294967295.0 ? uint32_t(t) : 0;
    report(StreamCreated{transaction, true, id, Value::null(), {}});
}

void ServerSession::onPublish(CommandMessage &&command, uint32_t streamId)
{
    // A publish on an id that createStream did not give out is ignored without a reply.
    if (!hasStream(streamId))
        return;
    const Value &type = argument(command, 1);
    report(PublishRequested{streamId, argument(command, 0).toText(),
                            type.isString() ? type.asString() : "live", command.transactionId});
}

void ServerSession::onPlay(CommandMessage &&command, uint32_t streamId)
{
    if (!hasStream(streamId))
        return;
    // Missing or wrongly typed arguments fall back to defaults: a play with only a name gives
    // start -2, duration -1 and reset true. A numeric reset is not a boolean, so it also counts as
    // true.
    const Value &start = argument(command, 1);
    const Value &duration = argument(command, 2);
    const Value &reset = argument(command, 3);
    report(PlayRequested{streamId, argument(command, 0).toText(),
                         start.isNumeric() ? start.asNumber() : -2,
                         duration.isNumeric() ? duration.asNumber() : -1,
                         reset.isBoolean() ? reset.asBool() : true, command.transactionId});
}

// Reports the close but keeps the id in streams, so the client can publish or play on it again.
// Only deleteStream removes it.
void ServerSession::onCloseStream(CommandMessage &&, uint32_t streamId)
{
    if (hasStream(streamId))
        report(StreamClosed{streamId});
}

void ServerSession::onDeleteStream(CommandMessage &&command, uint32_t)
{
    // The stream to delete is named by the first argument, not by the stream id the message
    // arrived on.
    const Value &id = argument(command, 0);
    if (!id.isNumeric())
        return;
    const double number = id.asNumber();
    if (number < 1 || number > 4294967295.0)
        return;
    const uint32_t streamId = uint32_t(number);
    // erase() returns 0 for an unknown id, so deleting the same stream twice gives one event.
    if (streams.erase(streamId))
        report(StreamDeleted{streamId});
}

bool ServerSession::sendStatus(uint32_t streamId, const Value &info)
{
    // Goes through send(), so it needs an accepted connect and uses transaction id 0, which awaits
    // no answer.
    return send("onStatus", {info}, Value::null(), streamId);
}

bool ServerSession::sendStatus(uint32_t streamId, const std::string &level, const std::string &code,
                               const std::string &description)
{
    return sendStatus(
        streamId, Value::object({{"level", level}, {"code", code}, {"description", description}}));
}

// The messages are queued in order and the chain stops at the first failure; a false result does
// not take back what was already queued. The stream id is not checked against streams, here or in
// startPlay() and stopPlay().
bool ServerSession::startPublish(uint32_t streamId, const std::string &name)
{
    return sendUserControl(UserControl{UserControlEvent::StreamBegin, streamId, 0}) &&
           sendStatus(streamId, "status", "NetStream.Publish.Start", name + " is now published.");
}

bool ServerSession::startPlay(uint32_t streamId, const std::string &name)
{
    return sendUserControl(UserControl{UserControlEvent::StreamBegin, streamId, 0}) &&
           sendStatus(streamId, "status", "NetStream.Play.Reset",
                      "Playing and resetting " + name + ".") &&
           sendStatus(streamId, "status", "NetStream.Play.Start", "Started playing " + name + ".");
}

bool ServerSession::stopPlay(uint32_t streamId, const std::string &name)
{
    return sendUserControl(UserControl{UserControlEvent::StreamEof, streamId, 0}) &&
           sendStatus(streamId, "status", "NetStream.Play.Stop", "Stopped playing " + name + ".");
}

} // namespace rtmp
