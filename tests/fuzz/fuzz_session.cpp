// A whole session: a client and a server shake hands and connect, then one of them (chosen by
// the first byte) receives arbitrary bytes as if from its peer, while the fuzzer's owner answers
// every event the way an application would.

#include "RtmpFuzzSupport.h"

#include "rtmp/ClientSession.h"
#include "rtmp/ServerSession.h"

#include <variant>

namespace {

using namespace rtmp;
using amf::Value;

// Carries bytes between the two sessions in memory until neither has output, accepting each
// connect request on the way. The client's events are taken and dropped.
void pump(ClientSession &client, ServerSession &server)
{
    // The cap on rounds ends the exchange even if the two sessions keep answering each other.
    for (int i = 0; i < 8; ++i) {
        if (client.hasOutput())
            server.feed(client.takeOutput(), 1);
        // Events are handled before the server's output is collected, so output that accepting the
        // connect leaves behind goes to the client in the same round.
        for (auto &e : server.takeEvents()) {
            if (std::holds_alternative<ConnectRequested>(e))
                server.acceptConnect(Value::object({{"clientid", "c1"}}));
        }
        if (server.hasOutput())
            client.feed(server.takeOutput(), 1);
        client.takeEvents();
        if (!client.hasOutput() && !server.hasOutput())
            return;
    }
}

// What an owner does with events: answer, start streams, use the API on what came in.
void answer(SessionCore &session, ServerSession *server, ClientSession *client)
{
    for (auto &e : session.takeEvents()) {
        if (auto *c = std::get_if<PeerCall>(&e)) {
            // The peer's own arguments are sent back, so that values decoded from arbitrary bytes
            // also go through the reply path.
            if (c->expectsReply())
                session.replyToCall(c->transactionId, true, c->arguments);
        } else if (auto *p = std::get_if<PublishRequested>(&e); p && server) {
            // `server` is null when the client is under test and after the transport has closed;
            // publish, play and media events are then passed over.
            server->startPublish(p->streamId, p->name);
        } else if (auto *p = std::get_if<PlayRequested>(&e); p && server) {
            server->startPlay(p->streamId, p->name);
            server->sendVideo(p->streamId, 0, std::vector<uint8_t>{0x17, 0, 0, 0, 0});
        } else if (auto *s = std::get_if<SharedObjectReceived>(&e)) {
            if (server)
                server->sendSharedObject(s->message);
            else if (client && !client->isUsingSharedObject(s->message.name))
                client->useSharedObject(s->message.name, s->message.persistent);
        } else if (auto *c = std::get_if<StreamCreated>(&e); c && client && c->success) {
            client->play(c->streamId, "x");
        } else if (auto *m = std::get_if<MediaReceived>(&e); m && server) {
            server->sendVideo(m->streamId, m->timestamp, m->payload);
        }
    }
    // Nobody reads this output: the peer's side is played by the fuzzer's input, which cannot
    // react to it.
    session.takeOutput();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    ClientSession::Config clientConfig;
    clientConfig.hmac = rtmpfuzz::fakeHmac;
    clientConfig.random = rtmpfuzz::fakeRandom();
    // The clock below moves 7 ms per piece, so a second passes only after about 143 pieces.
    clientConfig.pingTimeoutMs = 1000;
    ServerSession::Config serverConfig;
    serverConfig.hmac = rtmpfuzz::fakeHmac;
    serverConfig.random = rtmpfuzz::fakeRandom();
    serverConfig.pingTimeoutMs = 1000;
    ClientSession client(clientConfig);
    ServerSession server(serverConfig);

    ClientSession::ConnectParams params;
    params.app = "live";
    params.objectEncoding = data[0] & 2 ? AmfEncoding::Amf3 : AmfEncoding::Amf0;
    client.connect(params, 0);
    // Handshake and connect are exchanged before any arbitrary byte arrives, so that the input
    // meets a connected session and not the handshake.
    pump(client, server);
    // These leave a shared object, a stream and a call in each direction behind, giving the input
    // more session state to act on.
    client.useSharedObject("so", true);
    client.createStream();
    client.call("m", {Value(1)});
    server.call("n", {Value("x")});
    pump(client, server);

    const bool attackServer = data[0] & 1;
    // The cast gives both branches the common base type; without it the conditional would have two
    // unrelated session types.
    SessionCore &victim = attackServer ? static_cast<SessionCore &>(server) : client;
    uint32_t now = 10;
    rtmpfuzz::feedInPieces({data + 1, size - 1}, data[0], [&](std::span<const uint8_t> piece) {
        victim.feed(piece, now);
        victim.tick(now += 7);
        answer(victim, attackServer ? &server : nullptr, attackServer ? nullptr : &client);
        if (victim.pendingOutput() > 3 * victim.limits().maxOutputQueueBytes)
            rtmpfuzz::invariantBroken();
    });
    victim.transportClosed(now);
    // With both pointers null only calls are still answered, now on a closed transport, and the
    // session must stay closed through that.
    answer(victim, nullptr, nullptr);
    if (!victim.isClosed())
        rtmpfuzz::invariantBroken();
    return 0;
}
