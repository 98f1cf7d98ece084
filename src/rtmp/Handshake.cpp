/*
 * Carries out the RTMP handshake for either role as a state machine that accepts input in pieces
 * of any size and collects its answers in output. A client begins with start(), a server with the
 * first bytes fed; both then read a version byte, the peer's packet and the peer's response. The
 * peer's packet decides between the digest form, signed with HMAC, and the simple form, in which
 * each side echoes the other's packet. The own packet and its digest must stay unchanged until the
 * response has been compared with them. feed() returns how many bytes it used, so whatever follows
 * the handshake stays with the caller.
 */
#include "rtmp/Handshake.h"

#include "rtmp/Wire.h"

#include <algorithm>
#include <cstring>

namespace rtmp {

namespace {

// "Genuine Adobe Flash Player 001" followed by the published 32-byte constant.
constexpr std::array<uint8_t, 62> flashPlayerKey = {
    'G',  'e',  'n',  'u',  'i',  'n',  'e',  ' ',  'A',  'd',  'o',  'b',  'e',  ' ',  'F',  'l',
    'a',  's',  'h',  ' ',  'P',  'l',  'a',  'y',  'e',  'r',  ' ',  '0',  '0',  '1',  0xF0, 0xEE,
    0xC2, 0x4A, 0x80, 0x68, 0xBE, 0xE8, 0x2E, 0x00, 0xD0, 0xD1, 0x02, 0x9E, 0x7E, 0x57, 0x6E, 0xEC,
    0x5D, 0x2D, 0x29, 0x80, 0x6F, 0xAB, 0x93, 0xB8, 0xE6, 0x36, 0xCF, 0xEB, 0x31, 0xAE};

// "Genuine Adobe Flash Media Server 001" followed by the same constant.
constexpr std::array<uint8_t, 68> mediaServerKey = {
    'G',  'e',  'n',  'u',  'i',  'n',  'e',  ' ',  'A',  'd',  'o',  'b',  'e',  ' ',
    'F',  'l',  'a',  's',  'h',  ' ',  'M',  'e',  'd',  'i',  'a',  ' ',  'S',  'e',
    'r',  'v',  'e',  'r',  ' ',  '0',  '0',  '1',  0xF0, 0xEE, 0xC2, 0x4A, 0x80, 0x68,
    0xBE, 0xE8, 0x2E, 0x00, 0xD0, 0xD1, 0x02, 0x9E, 0x7E, 0x57, 0x6E, 0xEC, 0x5D, 0x2D,
    0x29, 0x80, 0x6F, 0xAB, 0x93, 0xB8, 0xE6, 0x36, 0xCF, 0xEB, 0x31, 0xAE};

// Lengths of the readable text at the start of each key. The first packets are signed with the
// text alone (30 or 36 bytes), the responses with the whole key (62 or 68 bytes).
constexpr size_t clientKeyTextSize = 30;
constexpr size_t serverKeyTextSize = 36;
constexpr uint8_t rtmpVersion = 3;
constexpr std::array<uint8_t, 4> defaultClientVersion = {0x0A, 0x00, 0x2D, 0x02};
constexpr std::array<uint8_t, 4> defaultServerVersion = {0x04, 0x05, 0x00, 0x01};
// In a response the digest fills the last 32 bytes and covers everything before them.
constexpr size_t responseDigestOffset = Handshake::packetSize - Handshake::digestSize;

bool allZero(std::span<const uint8_t> bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

} // namespace

Handshake::Handshake(Config c) : config(std::move(c))
{
    // A server has nothing to send first, so it can take input at once; a client takes none until
    // start().
    if (config.role == Role::Server)
        currentState = State::AwaitingVersion;
    if (allZero(config.version))
        config.version = config.role == Role::Client ? defaultClientVersion : defaultServerVersion;
    if (!config.random) {
        // Randomness here only makes packets look different; it protects nothing.
        config.random = [state = uint64_t(0x9E3779B97F4A7C15ull)](std::span<uint8_t> out) mutable {
            // The state lives in the lambda, so each call continues the sequence. It must not
            // start at zero, because these shifts and xors would then yield only zeros.
            for (auto &b : out) {
                state ^= state << 13;
                state ^= state >> 7;
                state ^= state << 17;
                b = uint8_t(state);
            }
        };
    }
    // Without an HMAC function no digest can be computed, and makeOwnPacket() would call an empty
    // function.
    if (!config.hmac)
        config.clientForm = Form::Simple;
}

std::span<const uint8_t> Handshake::clientKey(bool full)
{
    return std::span<const uint8_t>(flashPlayerKey.data(),
                                    full ? flashPlayerKey.size() : clientKeyTextSize);
}

std::span<const uint8_t> Handshake::serverKey(bool full)
{
    return std::span<const uint8_t>(mediaServerKey.data(),
                                    full ? mediaServerKey.size() : serverKeyTextSize);
}

// Four bytes of the packet tell where its digest lies. With all four at 255 the sum is 1020, 1020
// % 728 is 292, and scheme 0 gives offset 304. The largest offsets are 739 and 1503, so a scheme 0
// digest ends before byte 772, where the scheme 1 position bytes begin, and a scheme 1 digest
// still fits in the 1536-byte packet.
size_t Handshake::digestOffset(std::span<const uint8_t> packet, int scheme)
{
    const size_t at = scheme == 0 ? 8 : 772;
    const size_t base = scheme == 0 ? 12 : 776;
    const unsigned sum = unsigned(packet[at]) + packet[at + 1] + packet[at + 2] + packet[at + 3];
    return sum % 728 + base;
}

// Computes the HMAC over the packet with the 32 digest bytes cut out, so the same function serves
// for signing and for checking. The packet must be full size and the offset at most packetSize -
// digestSize, or the second copy length would wrap around.
std::array<uint8_t, 32> Handshake::packetDigest(const HmacSha256 &hmac,
                                                std::span<const uint8_t> packet, size_t offset,
                                                std::span<const uint8_t> key)
{
    std::array<uint8_t, packetSize - digestSize> joined;
    std::memcpy(joined.data(), packet.data(), offset);
    std::memcpy(joined.data() + offset, packet.data() + offset + digestSize,
                packetSize - offset - digestSize);
    return hmac(key, joined);
}

// Returns the scheme whose digest matches, or -1 if neither does, if there is no HMAC function or
// if the size is wrong. The caller gets the position back by calling digestOffset() with that
// scheme.
int Handshake::findDigest(const HmacSha256 &hmac, std::span<const uint8_t> packet,
                          std::span<const uint8_t> key)
{
    if (!hmac || packet.size() != packetSize)
        return -1;
    for (int scheme = 0; scheme < 2; ++scheme) {
        const size_t offset = digestOffset(packet, scheme);
        const auto digest = packetDigest(hmac, packet, offset, key);
        if (std::memcmp(digest.data(), packet.data() + offset, digestSize) == 0)
            return scheme;
    }
    return -1;
}

void Handshake::start(uint32_t nowMs)
{
    if (config.role != Role::Client || currentState != State::Idle)
        return;
    // Version byte and packet go out together, without waiting for the server. The client places
    // its digest by scheme 0; a server using this class accepts either scheme.
    output.push_back(rtmpVersion);
    makeOwnPacket(nowMs, config.clientForm == Form::Digest, clientKey(false), 0);
    output.insert(output.end(), own.begin(), own.end());
    currentState = State::AwaitingVersion;
}

std::vector<uint8_t> Handshake::takeOutput()
{
    std::vector<uint8_t> out;
    // The swap empties the member, so each byte is handed out once.
    out.swap(output);
    return out;
}

void Handshake::fail(std::string text)
{
    error = std::move(text);
    currentState = State::Failed;
    // Partial input is dropped, while output already queued can still be taken. From here on
    // feed() uses no bytes.
    pending.clear();
}

size_t Handshake::collect(std::span<const uint8_t> bytes, size_t wanted)
{
    // Takes no more than the packet still lacks: with 1500 of 1536 bytes held and 100 arriving, 36
    // are taken and 64 left. pending must not be longer than wanted, or the unsigned subtraction
    // would wrap.
    const size_t take = std::min(bytes.size(), wanted - pending.size());
    pending.insert(pending.end(), bytes.begin(), bytes.begin() + take);
    return take;
}

void Handshake::makeOwnPacket(uint32_t nowMs, bool digest, std::span<const uint8_t> key, int scheme)
{
    // The order matters: the digest covers the time, version and random bytes, and its position is
    // read from the random ones. All of them must be final before digestOffset() and
    // packetDigest() run.
    config.random(std::span<uint8_t>(own.data() + 8, packetSize - 8));
    wire::writeU32(own.data(), nowMs);
    if (digest) {
        std::memcpy(own.data() + 4, config.version.data(), 4);
        ownScheme = scheme;
        const size_t offset = digestOffset(own, scheme);
        ownDigest = packetDigest(config.hmac, own, offset, key);
        std::memcpy(own.data() + offset, ownDigest.data(), digestSize);
    } else {
        // Zero version bytes mark the simple form; both feed functions look at them before
        // searching for a digest.
        std::memset(own.data() + 4, 0, 4);
    }
}

std::vector<uint8_t> Handshake::makeDigestResponse(std::span<const uint8_t> peerDigest,
                                                   std::span<const uint8_t> fullKey)
{
    std::vector<uint8_t> response(packetSize);
    config.random(response);
    // The signing key is itself an HMAC of the peer's digest under our full key, which ties the
    // response to the packet the peer sent.
    const auto key = config.hmac(fullKey, peerDigest);
    const auto digest =
        config.hmac(key, std::span<const uint8_t>(response.data(), responseDigestOffset));
    std::memcpy(response.data() + responseDigestOffset, digest.data(), digestSize);
    return response;
}

bool Handshake::checkDigestResponse(std::span<const uint8_t> response,
                                    std::span<const uint8_t> fullKey)
{
    // Mirrors makeDigestResponse(): the peer derived its key from the digest in our packet, so
    // ownDigest is the input here.
    const auto key = config.hmac(fullKey, ownDigest);
    const auto digest = config.hmac(key, response.first(responseDigestOffset));
    return std::memcmp(digest.data(), response.data() + responseDigestOffset, digestSize) == 0;
}

size_t Handshake::feed(std::span<const uint8_t> bytes, uint32_t nowMs)
{
    // These states take no input; a caller can tell from the returned 0 that the bytes are still
    // its own.
    if (currentState == State::Done || currentState == State::Failed || currentState == State::Idle)
        return 0;
    return config.role == Role::Client ? feedClient(bytes, nowMs) : feedServer(bytes, nowMs);
}

size_t Handshake::feedClient(std::span<const uint8_t> bytes, uint32_t nowMs)
{
    size_t used = 0;
    // One call may pass through several states when the bytes for them arrive together. The loop
    // condition also guarantees that rest[0] exists.
    while (used < bytes.size()) {
        const auto rest = bytes.subspan(used);
        switch (currentState) {
        case State::AwaitingVersion:
            if (rest[0] != rtmpVersion) {
                fail("handshake: server answered with RTMP version " + std::to_string(rest[0]));
                return used;
            }
            ++used;
            currentState = State::AwaitingPeerPacket;
            break;
        case State::AwaitingPeerPacket: {
            used += collect(rest, packetSize);
            if (pending.size() < packetSize)
                return used;
            // A view into pending, valid only until the clear() below, so C2 has to be built
            // before that.
            const std::span<const uint8_t> s1(pending);
            const bool sentDigest = config.clientForm == Form::Digest;
            int scheme = -1;
            // A digest is looked for only if we sent one and the server's version bytes are not
            // zero.
            if (sentDigest && !allZero(s1.subspan(4, 4)))
                scheme = findDigest(config.hmac, s1, serverKey(false));
            if (scheme >= 0) {
                negotiatedForm = Form::Digest;
                const auto digest = s1.subspan(digestOffset(s1, scheme), digestSize);
                const auto c2 = makeDigestResponse(digest, clientKey(true));
                output.insert(output.end(), c2.begin(), c2.end());
            } else {
                // Zero version bytes (or a digest that does not check out): the old form,
                // in which C2 echoes S1.
                negotiatedForm = Form::Simple;
                output.insert(output.end(), s1.begin(), s1.end());
            }
            pending.clear();
            currentState = State::AwaitingResponse;
            break;
        }
        case State::AwaitingResponse:
            // Returns instead of looping, because bytes after the response no longer belong to the
            // handshake.
            return used + takeResponse(rest, serverKey(true));
        default:
            return used;
        }
    }
    return used;
}

// The peer's answer to our packet: a digest made with its full key, or (simple form) an echo of
// our packet, whose time fields a peer may rewrite.
size_t Handshake::takeResponse(std::span<const uint8_t> bytes, std::span<const uint8_t> peerFullKey)
{
    const size_t used = collect(bytes, packetSize);
    // An incomplete response leaves the state alone, and the next feed() continues filling
    // pending.
    if (pending.size() < packetSize)
        return used;
    if (negotiatedForm == Form::Digest)
        responseOk = checkDigestResponse(pending, peerFullKey);
    else
        responseOk = std::equal(pending.begin() + 8, pending.end(), own.begin() + 8);
    pending.clear();
    pending.shrink_to_fit();
    // The handshake is done whether or not the response matched; the result is only recorded in
    // responseOk.
    currentState = State::Done;
    return used;
}

// The server stays silent until the client's whole packet is in, then queues its version byte, its
// own packet and its response in one go.
size_t Handshake::feedServer(std::span<const uint8_t> bytes, uint32_t nowMs)
{
    size_t used = 0;
    while (used < bytes.size()) {
        const auto rest = bytes.subspan(used);
        switch (currentState) {
        case State::AwaitingVersion:
            if (rest[0] != rtmpVersion) {
                fail("handshake: client asked for RTMP version " + std::to_string(rest[0]));
                return used;
            }
            ++used;
            currentState = State::AwaitingPeerPacket;
            break;
        case State::AwaitingPeerPacket: {
            used += collect(rest, packetSize);
            if (pending.size() < packetSize)
                return used;
            const std::span<const uint8_t> c1(pending);
            int scheme = -1;
            // A client with zero version bytes gets the simple form without a digest search, as
            // does one whose digest matches neither scheme.
            if (!allZero(c1.subspan(4, 4)))
                scheme = findDigest(config.hmac, c1, clientKey(false));
            output.push_back(rtmpVersion);
            if (scheme >= 0) {
                negotiatedForm = Form::Digest;
                std::array<uint8_t, digestSize> peerDigest;
                std::memcpy(peerDigest.data(), c1.data() + digestOffset(c1, scheme), digestSize);
                // The server puts its digest where the client put its own, by reusing the scheme
                // that was found.
                makeOwnPacket(nowMs, true, serverKey(false), scheme);
                output.insert(output.end(), own.begin(), own.end());
                const auto s2 = makeDigestResponse(peerDigest, serverKey(true));
                output.insert(output.end(), s2.begin(), s2.end());
            } else {
                negotiatedForm = Form::Simple;
                makeOwnPacket(nowMs, false, {}, 0);
                output.insert(output.end(), own.begin(), own.end());
                // The simple response is the client's packet unchanged. c1 views pending, so the
                // copy comes before the clear().
                output.insert(output.end(), c1.begin(), c1.end());
            }
            pending.clear();
            currentState = State::AwaitingResponse;
            break;
        }
        case State::AwaitingResponse:
            // The client signs its response with its full key, so that key is used to check it.
            return used + takeResponse(rest, clientKey(true));
        default:
            return used;
        }
    }
    return used;
}

} // namespace rtmp
