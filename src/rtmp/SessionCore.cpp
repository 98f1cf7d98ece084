/*
 * Drives one RTMP connection without doing I/O: the owner feeds in received bytes and the current
 * time, and takes out events and bytes to send. Input goes to the handshake until that is done and
 * then to the chunk stream, whose messages are decoded and become events or reach the derived
 * class through commandReceived and replyReceived. Outgoing calls wait in pending until an answer
 * with their id arrives or the session ends. Once closed is set, input is ignored and sends return
 * false, but output already queued can still be taken.
 */
#include "rtmp/SessionCore.h"

#include <algorithm>
#include <cmath>

namespace rtmp {

using amf::Value;

SessionCore::SessionCore(Handshake::Config handshakeConfig, const Limits &limits,
                         uint32_t outChunkSize, uint32_t pingTimeout)
    : chunks(limits), chunkSize(outChunkSize), sessionLimits(limits),
      handshake(std::move(handshakeConfig)), pingTimeoutMs(pingTimeout)
{}

std::vector<uint8_t> SessionCore::takeOutput()
{
    // Output leaves in the order it was produced: handshake bytes that peekOutput() pulled over
    // but consumeOutput() has not finished, then newer handshake bytes, then chunks.
    std::vector<uint8_t> out(handshakeOutput.begin() + std::ptrdiff_t(handshakeSent),
                             handshakeOutput.end());
    handshakeOutput.clear();
    handshakeSent = 0;
    const auto shaken = handshake.takeOutput();
    out.insert(out.end(), shaken.begin(), shaken.end());
    // Without handshake bytes, the usual case once the handshake is over, the chunk buffer is
    // returned directly and not copied into out.
    if (out.empty())
        return chunks.takeOutput();
    const auto more = chunks.takeOutput();
    out.insert(out.end(), more.begin(), more.end());
    return out;
}

size_t SessionCore::peekOutput(std::span<std::span<const uint8_t>> pieces)
{
    // Handshake bytes are moved into handshakeOutput so that a piece can point at them and a
    // partial write can be tracked by handshakeSent. The insert may reallocate, so pieces from an
    // earlier peek must not be used after this call.
    if (handshake.hasOutput()) {
        const auto shaken = handshake.takeOutput();
        handshakeOutput.insert(handshakeOutput.end(), shaken.begin(), shaken.end());
    }
    if (pieces.empty())
        return 0;
    size_t filled = 0;
    if (handshakeSent < handshakeOutput.size()) {
        pieces[filled++] = std::span<const uint8_t>(handshakeOutput).subspan(handshakeSent);
    }
    // The handshake piece takes the first slot if there is one, and the chunk stream fills those
    // that remain, so a gathered write keeps the byte order.
    return filled + chunks.peekOutput(pieces.subspan(filled));
}

void SessionCore::consumeOutput(size_t bytes)
{
    // Splits the written count between the two sources, handshake first. With 100 handshake bytes
    // left and 150 written, 100 come off here and 50 off the chunk output. Only bytes already
    // pulled over by peekOutput() are counted as handshake output, so a peek must come before this
    // call.
    const size_t fromHandshake = std::min(bytes, handshakeOutput.size() - handshakeSent);
    handshakeSent += fromHandshake;
    if (handshakeSent == handshakeOutput.size()) {
        handshakeOutput.clear();
        handshakeSent = 0;
    }
    chunks.consumeOutput(bytes - fromHandshake);
}

bool SessionCore::hasOutput() const
{
    return handshakeSent < handshakeOutput.size() || handshake.hasOutput() ||
           chunks.pendingOutput() > 0;
}

size_t SessionCore::pendingOutput() const
{
    // Handshake output not yet pulled over is counted as one packetSize instead of being measured,
    // so the sum is an estimate until peekOutput() or takeOutput() has collected it.
    return chunks.pendingOutput() + (handshakeOutput.size() - handshakeSent) +
           (handshake.hasOutput() ? Handshake::packetSize : 0);
}

std::vector<SessionEvent> SessionCore::takeEvents()
{
    std::vector<SessionEvent> out;
    out.swap(events);
    return out;
}

void SessionCore::takeEvents(std::vector<SessionEvent> &out)
{
    // The caller's cleared vector becomes the session's next event buffer. Passing the same vector
    // on every round lets the two buffers alternate and keep their capacity.
    out.clear();
    out.swap(events);
}

void SessionCore::fail(std::string description)
{
    if (closed)
        return;
    // The error is reported ahead of the closing events, so the owner learns the cause first. A
    // later failure is ignored, as closed is already set.
    report(SessionError{description});
    finishClose(description);
}

void SessionCore::close(std::string reason)
{
    if (closed)
        return;
    finishClose(reason);
}

// Callers test closed before coming here, which is what keeps SessionClosed to a single report.
void SessionCore::finishClose(const std::string &reason)
{
    closed = true;
    // Every transaction still waiting gets its answer: a failure.
    auto waiting = std::move(pending);
    pending.clear();
    const std::string why = "connection closed before the answer: " + reason;
    // The event depends on what was waiting, so the owner gets the same type it would have
    // received for a real answer, marked as failed.
    for (auto &[id, p] : waiting) {
        switch (p.kind) {
        case PendingKind::Connect:
            report(ConnectRejected{Value::object({{"level", "error"},
                                                  {"code", "NetConnection.Connect.Failed"},
                                                  {"description", why}})});
            break;
        case PendingKind::CreateStream:
            report(StreamCreated{id, false, 0, Value::null(), why});
            break;
        case PendingKind::Call:
            report(CallResult{id, p.method, false, Value::null(), {}, why});
            break;
        }
    }
    // Reported last, so that every open transaction is settled before the owner sees the end of
    // the session.
    report(SessionClosed{reason});
}

void SessionCore::feed(std::span<const uint8_t> bytes, uint32_t nowMs)
{
    if (closed || bytes.empty())
        return;
    if (!handshakeFinished) {
        // The handshake may use only part of the input. If 200 bytes arrive and it takes 150, the
        // last 50 are already chunk data and go on to feedChunks() below.
        const size_t used = handshake.feed(bytes, nowMs);
        if (handshake.hasFailed()) {
            fail(handshake.errorText());
            return;
        }
        if (!handshake.isDone())
            return;
        handshakeFinished = true;
        report(HandshakeCompleted{handshake.peerForm()});
        // Sent only when the size differs from the default that the peer assumes anyway, and
        // before handshakeDone() so that it precedes whatever the derived class sends there.
        if (chunkSize != ChunkEncoder::defaultChunkSize)
            chunks.sendChunkSize(chunkSize);
        handshakeDone(nowMs);
        bytes = bytes.subspan(used);
        // handshakeDone() runs derived code that may end the session, so closed is tested again.
        if (closed || bytes.empty())
            return;
    }
    feedChunks(bytes, nowMs);
}

void SessionCore::feedChunks(std::span<const uint8_t> bytes, uint32_t nowMs)
{
    // chunkEvents is a member so that its memory is reused between calls. Handlers run while it is
    // being walked, so they must not call feed(), which would clear it under the loop.
    chunkEvents.clear();
    chunks.feed(bytes, chunkEvents);
    for (auto &event : chunkEvents) {
        // An earlier message in the same input can end the session, for example a repeated
        // connect; the events after it are then dropped.
        if (closed)
            break;
        if (auto *message = std::get_if<RawMessage>(&event))
            handleMessage(std::move(*message), nowMs);
        else if (auto *control = std::get_if<UserControl>(&event))
            handleControl(*control, nowMs);
        else if (auto *error = std::get_if<ChunkStream::ProtocolError>(&event))
            fail(error->description);
    }
    chunkEvents.clear();
    // Catches a chunk stream failure that did not come through as a ProtocolError event.
    if (!closed && chunks.hasFailed())
        fail(chunks.errorText());
}

void SessionCore::transportClosed(uint32_t nowMs)
{
    if (closed)
        return;
    // Events that finish() hands back are discarded; only whether it put the chunk stream into a
    // failed state matters here.
    std::vector<ChunkStream::Event> tail;
    chunks.finish(tail);
    if (chunks.hasFailed()) {
        fail(chunks.errorText());
        return;
    }
    // A connection that closes while the handshake is still Idle ends as an ordinary close; in any
    // other unfinished state it is an error.
    if (!handshakeFinished && handshake.state() != Handshake::State::Idle) {
        fail("connection closed during the handshake");
        return;
    }
    finishClose("connection closed by the peer");
}

void SessionCore::tick(uint32_t nowMs)
{
    // A timeout of 0 turns the check off, and without an unanswered ping there is nothing to time.
    if (closed || !pingSentAt || pingTimeoutMs == 0)
        return;
    // The limit itself still passes: with a timeout of 5000, a ping sent at 1000 fails the session
    // at 6001, not at 6000.
    if (nowMs - *pingSentAt > pingTimeoutMs)
        fail("no answer to ping within " + std::to_string(pingTimeoutMs) + " ms");
}

void SessionCore::ping(uint32_t nowMs)
{
    // Only one ping is outstanding at a time. Further calls do nothing until it is answered, so
    // they cannot push back the timeout.
    if (closed || !handshakeFinished || pingSentAt)
        return;
    pingSentAt = nowMs;
    // The send time doubles as the ping's value, which the peer echoes and handleControl()
    // matches.
    chunks.sendUserControl(UserControl{UserControlEvent::PingRequest, nowMs, 0});
}

void SessionCore::handleControl(const UserControl &control, uint32_t nowMs)
{
    switch (control.event) {
    case UserControlEvent::StreamBegin:
    case UserControlEvent::StreamEof:
    case UserControlEvent::StreamDry:
    case UserControlEvent::SetBufferLength:
    case UserControlEvent::StreamIsRecorded:
        report(StreamControlReceived{control.event, control.value, control.bufferLengthMs});
        break;
    case UserControlEvent::PingResponse:
        // Only an echo of the outstanding ping's time counts; other responses leave the timer
        // running. A ping sent at 1000 and answered at 1040 reports 40.
        if (pingSentAt && control.value == *pingSentAt) {
            report(PingAnswered{nowMs - *pingSentAt});
            pingSentAt.reset();
        }
        break;
    default:
        // Ping requests are answered by the chunk stream; other events (buffer empty and
        // ready of some servers) carry nothing we use.
        break;
    }
}

void SessionCore::handleMessage(RawMessage &&message, uint32_t nowMs)
{
    switch (message.messageType()) {
    case MessageType::CommandAmf0:
    case MessageType::CommandAmf3: {
        auto command = decodeCommand(message, sessionLimits);
        if (!command) {
            // A body that cannot be decoded ends the whole session, and the same holds for data,
            // shared object and aggregate messages below.
            fail(command.error());
            return;
        }
        handleCommand(std::move(command.value()), message.streamId);
        return;
    }
    case MessageType::DataAmf0:
    case MessageType::DataAmf3: {
        auto data = decodeData(message, sessionLimits);
        if (!data) {
            fail(data.error());
            return;
        }
        report(DataReceived{message.streamId, message.timestamp, std::move(data.value())});
        return;
    }
    case MessageType::SharedObjectAmf0:
    case MessageType::SharedObjectAmf3: {
        auto so = decodeSharedObject(message, sessionLimits);
        if (!so) {
            fail(so.error());
            return;
        }
        sharedObjectReceived(std::move(so.value()));
        return;
    }
    case MessageType::Audio:
    case MessageType::Video:
        // The payload is moved into the event, so media bodies are not copied on their way to the
        // owner.
        report(MediaReceived{message.streamId, message.messageType(), message.timestamp,
                             std::move(message.payload)});
        return;
    case MessageType::Aggregate: {
        auto parts = splitAggregate(message, sessionLimits);
        if (!parts) {
            fail(parts.error());
            return;
        }
        // Each part is handled as if it had arrived as a message of its own. A bad part can end
        // the session, so closed is tested before the next one.
        for (auto &part : parts.value()) {
            if (closed)
                return;
            handleMessage(std::move(part), nowMs);
        }
        return;
    }
    default:
        // Unknown message types are skipped, as every server does.
        return;
    }
}

void SessionCore::handleCommand(CommandMessage &&command, uint32_t streamId)
{
    const bool result = command.name == "_result";
    if (result || command.name == "_error") {
        const double id = command.transactionId;
        // Ids travel as doubles, but ours are whole numbers from 1 to 4294967295. Values such as 0
        // or 2.5 cannot match a call, and NaN is caught by the last comparison.
        if (id < 1 || id > 4294967295.0 || std::floor(id) != id)
            return;
        const auto it = pending.find(uint32_t(id));
        if (it == pending.end())
            return; // a late or unasked-for answer
        // The entry is taken out before the callback runs. If the reply handler closed the session
        // with the entry still there, finishClose() would report the same transaction again as
        // failed.
        const Pending p = std::move(it->second);
        pending.erase(it);
        replyReceived(p, uint32_t(id), result, std::move(command));
        return;
    }
    commandReceived(std::move(command), streamId);
}

void SessionCore::sharedObjectReceived(SharedObjectMessage &&message)
{
    report(SharedObjectReceived{std::move(message)});
}

bool SessionCore::sendCommand(const CommandMessage &command, uint32_t streamId,
                              AmfEncoding withEncoding)
{
    // canCall() is deliberately not tested, since the answer to connect has to pass through here
    // while connected is still false.
    if (closed)
        return false;
    auto message = encodeCommand(command, withEncoding, sessionLimits);
    // A command that cannot be encoded only fails this send; the session stays open.
    if (!message)
        return false;
    return checked(chunks.send(ChunkStream::commandChunkStream, message->messageType(), streamId, 0,
                               message->payload));
}

uint32_t SessionCore::addPending(PendingKind kind, std::string method)
{
    // 0 is the failure value for callers, which is why the loop below never gives it out as an id.
    if (pending.size() >= sessionLimits.maxPendingTransactions)
        return 0;
    // After 4294967295 the counter wraps to 0 and moves on to 1, or further if 1 is still waiting
    // for its answer.
    uint32_t id = nextTransaction;
    while (id == 0 || pending.count(id))
        ++id;
    nextTransaction = id + 1;
    pending[id] = Pending{kind, std::move(method)};
    return id;
}

uint32_t SessionCore::call(const std::string &method, std::vector<Value> arguments,
                           Value commandObject, uint32_t streamId)
{
    if (closed || !canCall())
        return 0;
    // Registered before sending because the command has to carry the id.
    const uint32_t id = addPending(PendingKind::Call, method);
    if (id == 0)
        return 0;
    CommandMessage command{method, double(id), std::move(commandObject), std::move(arguments)};
    if (!sendCommand(command, streamId)) {
        // Without this the unsent call would stay in pending, count toward maxPendingTransactions
        // and be reported as failed at the close.
        dropPending(id);
        return 0;
    }
    return id;
}

bool SessionCore::send(const std::string &method, std::vector<Value> arguments, Value commandObject,
                       uint32_t streamId)
{
    if (closed || !canCall())
        return false;
    // Transaction id 0 asks for no answer, so nothing is added to pending.
    return sendCommand(CommandMessage{method, 0, std::move(commandObject), std::move(arguments)},
                       streamId);
}

bool SessionCore::replyToCall(double transactionId, bool success, std::vector<Value> values,
                              Value commandObject)
{
    // A call with transaction id 0 expects no reply, so nothing is sent and the result is false.
    if (closed || transactionId == 0)
        return false;
    return sendCommand(CommandMessage{success ? "_result" : "_error", transactionId,
                                      std::move(commandObject), std::move(values)},
                       0);
}

bool SessionCore::sendAudio(uint32_t streamId, uint32_t timestamp, std::span<const uint8_t> body)
{
    // Media needs only a finished handshake, not canCall(); keeping it until after the connect is
    // up to the owner.
    return !closed && handshakeFinished &&
           checked(chunks.send(ChunkStream::audioChunkStream, MessageType::Audio, streamId,
                               timestamp, body));
}

bool SessionCore::sendVideo(uint32_t streamId, uint32_t timestamp, std::span<const uint8_t> body)
{
    return !closed && handshakeFinished &&
           checked(chunks.send(ChunkStream::videoChunkStream, MessageType::Video, streamId,
                               timestamp, body));
}

// Passes the shared pointer on instead of a span, so the chunk layer can hold a reference to the
// body while it is queued.
bool SessionCore::sendAudio(uint32_t streamId, uint32_t timestamp, const SharedBytes &body)
{
    return !closed && handshakeFinished &&
           checked(chunks.send(ChunkStream::audioChunkStream, MessageType::Audio, streamId,
                               timestamp, body));
}

bool SessionCore::sendVideo(uint32_t streamId, uint32_t timestamp, const SharedBytes &body)
{
    return !closed && handshakeFinished &&
           checked(chunks.send(ChunkStream::videoChunkStream, MessageType::Video, streamId,
                               timestamp, body));
}

bool SessionCore::sendData(uint32_t streamId, uint32_t timestamp, const DataMessage &data)
{
    if (closed || !handshakeFinished)
        return false;
    // Data goes as AMF0 even on AMF3 connections, as publishers do.
    auto message = encodeData(data, AmfEncoding::Amf0, sessionLimits);
    if (!message)
        return false;
    return checked(chunks.send(ChunkStream::dataChunkStream, message->messageType(), streamId,
                               timestamp, message->payload));
}

bool SessionCore::sendSharedObject(const SharedObjectMessage &so)
{
    if (closed || !canCall())
        return false;
    // Unlike sendData(), this follows the encoding agreed at connect, and it goes out on stream 0
    // with timestamp 0.
    auto message = encodeSharedObject(so, encoding, sessionLimits);
    if (!message)
        return false;
    return checked(chunks.send(ChunkStream::commandChunkStream, message->messageType(), 0, 0,
                               message->payload));
}

bool SessionCore::sendUserControl(const UserControl &control)
{
    if (closed || !handshakeFinished)
        return false;
    chunks.sendUserControl(control);
    // The result of queuing a control message is not looked at, so success is assumed and
    // checked() turns it into false if the chunk stream has failed.
    return checked(true);
}

// Sends pass their result through here so that a chunk stream failure closes the session at once.
// The caller then gets false even if its own message was accepted.
bool SessionCore::checked(bool sent)
{
    if (chunks.hasFailed())
        fail(chunks.errorText());
    return sent && !closed;
}

} // namespace rtmp
