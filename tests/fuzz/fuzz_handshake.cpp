// Both roles of the handshake against arbitrary peer bytes, cut at arbitrary places.

#include "RtmpFuzzSupport.h"

#include "rtmp/Handshake.h"

// Bit 0 of the first byte picks the server role, bit 1 the simple client form, and bit 2 leaves
// the HMAC function unset. So 5 gives a server without HMAC, its clientForm set to Digest.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    using rtmp::Handshake;
    Handshake::Config config;
    config.role = data[0] & 1 ? Handshake::Role::Server : Handshake::Role::Client;
    config.clientForm = data[0] & 2 ? Handshake::Form::Simple : Handshake::Form::Digest;
    if (!(data[0] & 4))
        config.hmac = rtmpfuzz::fakeHmac;
    config.random = rtmpfuzz::fakeRandom();
    Handshake handshake(config);
    handshake.start(1);
    size_t output = handshake.takeOutput().size();

    size_t consumed = 0;
    rtmpfuzz::feedInPieces({data + 1, size - 1}, data[0], [&](std::span<const uint8_t> piece) {
        const size_t used = handshake.feed(piece, 2);
        if (used > piece.size())
            rtmpfuzz::invariantBroken();
        // The callback returns nothing, so a remainder would be lost. Bytes may be left over only
        // once the handshake is done or has failed.
        if (used < piece.size() && !handshake.isDone() && !handshake.hasFailed())
            rtmpfuzz::invariantBroken();
        consumed += used;
        output += handshake.takeOutput().size();
    });
    // Whatever happened, the handshake never asks for more than its three packets.
    if (consumed > 1 + 2 * Handshake::packetSize || output > 1 + 2 * Handshake::packetSize)
        rtmpfuzz::invariantBroken();
    // One version byte and two packets is the peer's whole share, and a server that is done must
    // have read exactly that.
    if (handshake.isDone() && consumed != 1 + 2 * Handshake::packetSize &&
        config.role == Handshake::Role::Server)
        rtmpfuzz::invariantBroken();
    return 0;
}
