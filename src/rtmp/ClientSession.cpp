/*
 * Runs the client side of a connection on top of SessionCore. connect() starts the handshake,
 * handshakeDone() sends the connect command, and answers return through replyReceived(), which
 * turns them into events by the kind of the pending transaction. The flags started, connectSent
 * and connected are set in that order, and both createStream() and useSharedObject() refuse to
 * work before connected. Shared object requests go through sendOnSharedObject(), which needs an
 * entry in the sharedObjects map and takes the version and persistence from it.
 */
#include "rtmp/ClientSession.h"

namespace rtmp {

using amf::Value;

namespace {

// The version is not set here; the Handshake constructor fills in the client one when the field is
// all zero.
Handshake::Config handshakeConfig(const ClientSession::Config &config)
{
    Handshake::Config h;
    h.role = Handshake::Role::Client;
    h.hmac = config.hmac;
    h.random = config.random;
    h.clientForm = config.handshakeForm;
    return h;
}

// onStatus and the answers carry their info object as the first argument; a few servers put
// it in the command object's place.
Value infoObject(const CommandMessage &command)
{
    // Plain values before the info object are skipped, so arguments of a string and then an object
    // yield the object.
    for (const auto &argument : command.arguments) {
        if (argument.isObject() || argument.isArray())
            return argument;
    }
    if (command.commandObject.isObject())
        return command.commandObject;
    return Value::null();
}

} // namespace

ClientSession::ClientSession(Config config)
    : SessionCore(handshakeConfig(config), config.limits, config.chunkSize, config.pingTimeoutMs)
{}

ClientSession::State ClientSession::state() const
{
    // The flags are tested from the last one set to the first, because earlier flags stay true as
    // the session advances. Closed comes before them all, since closing does not reset them here.
    if (isClosed())
        return State::Closed;
    if (connected)
        return State::Connected;
    if (connectSent)
        return State::Connecting;
    return started ? State::Handshaking : State::Idle;
}

void ClientSession::connect(ConnectParams p, uint32_t nowMs)
{
    // A session connects once: a second call, or one after closing, is ignored without an event.
    if (started || isClosed())
        return;
    started = true;
    // Stored before the handshake starts, because handshakeDone() builds the connect command from
    // it.
    params = std::move(p);
    startHandshake(nowMs);
}

void ClientSession::handshakeDone(uint32_t nowMs)
{
    std::vector<Value::Member> members = {
        {"app", params.app},
        {"flashVer", params.flashVer},
        {"swfUrl", params.swfUrl},
        {"tcUrl", params.tcUrl},
        {"fpad", false},
        {"capabilities", params.capabilities},
        {"audioCodecs", params.audioCodecs},
        {"videoCodecs", params.videoCodecs},
        {"videoFunction", params.videoFunction},
        {"pageUrl", params.pageUrl},
        {"objectEncoding", double(int(params.objectEncoding))},
    };
    // Extra members are appended, not merged, so one named like a standard member appears as a
    // second entry in this list.
    for (auto &extra : params.extraProperties)
        members.push_back(extra);
    // Registered before sending, since the command has to carry the transaction id by which its
    // reply is matched.
    const uint32_t id = addPending(PendingKind::Connect, "connect");
    CommandMessage command{"connect", double(id), Value::object(std::move(members)),
                           params.extraArguments};
    // connect travels as AMF0 whatever encoding it asks for.
    if (!sendCommand(command, 0, AmfEncoding::Amf0)) {
        // Dropped before fail(), as a session that ends answers its pending transactions and this
        // command was not sent.
        dropPending(id);
        fail("connect command could not be encoded");
        return;
    }
    connectSent = true;
}

void ClientSession::replyReceived(const Pending &pending, uint32_t transactionId, bool success,
                                  CommandMessage &&reply)
{
    // The kind given to addPending() picks the event. Only plain calls are reported as CallResult;
    // connect and createStream have events of their own.
    switch (pending.kind) {
    case PendingKind::Connect:
        connectReplied(success, std::move(reply));
        return;
    case PendingKind::CreateStream:
        streamReplied(transactionId, success, std::move(reply));
        return;
    case PendingKind::Call:
        report(CallResult{transactionId,
                          pending.method,
                          success,
                          std::move(reply.commandObject),
                          std::move(reply.arguments),
                          {}});
        return;
    }
}

void ClientSession::connectReplied(bool success, CommandMessage &&reply)
{
    // Takes a copy, so the command object can still be moved out of the reply below even when the
    // info came from there.
    Value info = infoObject(reply);
    if (!success) {
        report(ConnectRejected{std::move(info)});
        return;
    }
    connected = true;
    // AMF3 needs both sides: we asked for it and the server's info object says objectEncoding 3.
    // If we asked for AMF3 and the server answers 0 or leaves the member out, the session uses
    // AMF0.
    encoding =
        params.objectEncoding == AmfEncoding::Amf3 && info.get("objectEncoding").toNumber() == 3
            ? AmfEncoding::Amf3
            : AmfEncoding::Amf0;
    report(Connected{std::move(reply.commandObject), std::move(info), encoding});
}

void ClientSession::streamReplied(uint32_t transactionId, bool success, CommandMessage &&reply)
{
    if (!success) {
        report(StreamCreated{transactionId, false, 0, infoObject(reply), "createStream refused"});
        return;
    }
    const Value id = reply.arguments.empty() ? Value() : reply.arguments.front();
    // A missing or non-numeric id becomes -1, which the range test below rejects.
    const double number = id.isNumeric() ? id.asNumber() : -1;
    // The range is tested before the cast, because converting a double outside the uint32_t range
    // is undefined. The last test rejects fractions: 1.5 casts to 1, and 1 differs from 1.5.
    // Stream 0 is refused too.
    if (number < 1 || number > 4294967295.0 || number != double(uint32_t(number))) {
        report(StreamCreated{transactionId, false, 0, Value::null(),
                             "createStream answered without a valid stream id"});
        return;
    }
    report(StreamCreated{transactionId, true, uint32_t(number), Value::null(), {}});
}

void ClientSession::commandReceived(CommandMessage &&command, uint32_t streamId)
{
    // Status messages are reduced to their info object; other commands are passed on whole as
    // PeerCall, with the transaction id for an answer.
    if (command.name == "onStatus") {
        report(StatusReceived{streamId, infoObject(command)});
        return;
    }
    report(PeerCall{streamId, std::move(command.name), command.transactionId,
                    std::move(command.commandObject), std::move(command.arguments)});
}

uint32_t ClientSession::createStream()
{
    if (isClosed() || !connected)
        return 0;
    const uint32_t id = addPending(PendingKind::CreateStream, "createStream");
    if (id == 0)
        return 0;
    // Sent on stream 0, since the new stream has no id yet. If sending fails the pending entry is
    // removed, so no StreamCreated follows the returned 0.
    if (!sendCommand(CommandMessage{"createStream", double(id), Value::null(), {}}, 0)) {
        dropPending(id);
        return 0;
    }
    return id;
}

bool ClientSession::streamCommand(uint32_t streamId, const std::string &method,
                                  std::vector<Value> arguments)
{
    // The command travels on the media stream it concerns, with null as its command object.
    return send(method, std::move(arguments), Value::null(), streamId);
}

bool ClientSession::publish(uint32_t streamId, const std::string &name, const std::string &type)
{
    return streamCommand(streamId, "publish", {name, type});
}

bool ClientSession::play(uint32_t streamId, const std::string &name, double start)
{
    return streamCommand(streamId, "play", {name, start});
}

bool ClientSession::closeStream(uint32_t streamId)
{
    return streamCommand(streamId, "closeStream", {});
}

bool ClientSession::deleteStream(uint32_t streamId)
{
    // Unlike closeStream(), this goes out on stream 0 and names the stream in its argument.
    return send("deleteStream", {double(streamId)}, Value::null(), 0);
}

bool ClientSession::receiveAudio(uint32_t streamId, bool receive)
{
    return streamCommand(streamId, "receiveAudio", {receive});
}

bool ClientSession::receiveVideo(uint32_t streamId, bool receive)
{
    return streamCommand(streamId, "receiveVideo", {receive});
}

bool ClientSession::setBufferLength(uint32_t streamId, uint32_t milliseconds)
{
    return sendUserControl(UserControl{UserControlEvent::SetBufferLength, streamId, milliseconds});
}

bool ClientSession::isUsingSharedObject(const std::string &name) const
{
    return sharedObjects.count(name) > 0;
}

bool ClientSession::sendOnSharedObject(const std::string &name, SharedObjectEvent event)
{
    const auto it = sharedObjects.find(name);
    // Only objects registered by useSharedObject() can be addressed; for others nothing is sent.
    if (it == sharedObjects.end())
        return false;
    SharedObjectMessage message{name, it->second.version, it->second.persistent, {}};
    message.events.push_back(std::move(event));
    return sendSharedObject(message);
}

bool ClientSession::useSharedObject(const std::string &name, bool persistent)
{
    if (isClosed() || !connected)
        return false;
    // The limit applies to new names only, so an object already in the map can be used again when
    // the map is full.
    if (!sharedObjects.count(name) && sharedObjects.size() >= limits().maxSharedObjects)
        return false;
    // The entry must exist before sending, because sendOnSharedObject() looks it up. Using a name
    // again resets its version to 0.
    sharedObjects[name] = SharedObjectState{persistent, 0};
    if (sendOnSharedObject(name, SharedObjectEvent::use()))
        return true;
    sharedObjects.erase(name);
    return false;
}

bool ClientSession::releaseSharedObject(const std::string &name)
{
    // Sent before the erase, which would make the lookup fail. The entry goes away even if sending
    // fails.
    const bool sent = sendOnSharedObject(name, SharedObjectEvent::release());
    sharedObjects.erase(name);
    return sent;
}

bool ClientSession::requestChange(const std::string &name, const std::string &key, Value value)
{
    return sendOnSharedObject(name, SharedObjectEvent::requestChange(key, std::move(value)));
}

bool ClientSession::requestRemove(const std::string &name, const std::string &key)
{
    return sendOnSharedObject(name, SharedObjectEvent::requestRemove(key));
}

bool ClientSession::sendSharedObjectMessage(const std::string &name, const std::string &handler,
                                            std::vector<Value> arguments)
{
    return sendOnSharedObject(name, SharedObjectEvent::sendMessage(handler, std::move(arguments)));
}

void ClientSession::sharedObjectReceived(SharedObjectMessage &&message)
{
    // Uses find() so that a message about an object not in use adds no entry. The version is read
    // before the message is moved to the base class, which receives it in either case.
    const auto it = sharedObjects.find(message.name);
    if (it != sharedObjects.end())
        it->second.version = message.version;
    SessionCore::sharedObjectReceived(std::move(message));
}

} // namespace rtmp
