#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace rtmp {

// The engine does no cryptography of its own: the owner plugs in OpenSSL (or, in fuzzers, any
// deterministic function) through these two callbacks.
using HmacSha256 = std::function<std::array<uint8_t, 32>(std::span<const uint8_t> key,
                                                         std::span<const uint8_t> data)>;
using RandomFill = std::function<void(std::span<uint8_t> out)>;

// RTMP handshake (C0/C1/C2 and S0/S1/S2), sans-I/O.
//
// The client sends the digest form that Flash Player clients send, because some servers refuse
// a non-zero version without a valid digest; it answers a server that replies with zero version
// bytes with the simple echo. The server accepts both forms and answers in kind.
//
// feed() consumes only handshake bytes: whatever follows S2/C2 in the same buffer is left to the
// caller (the chunk stream), as the count returned tells.
class Handshake
{
public:
    static constexpr size_t packetSize = 1536;
    static constexpr size_t digestSize = 32;

    enum class Role { Client, Server };
    enum class Form { Simple, Digest };
    enum class State {
        Idle,               // client: start() not yet called
        AwaitingVersion,    // waiting for S0 (client) or C0 (server)
        AwaitingPeerPacket, // waiting for S1 (client) or C1 (server)
        AwaitingResponse,   // waiting for S2 (client) or C2 (server)
        Done,
        Failed,
    };

    struct Config
    {
        Role role = Role::Client;
        HmacSha256 hmac;
        RandomFill random;
        // Client: the form of C1. Digest unless a test wants the old form.
        Form clientForm = Form::Digest;
        // The version written into C1/S1 of the digest form (Flash Player 10.0.45.2 for a
        // client, a media server version for a server).
        std::array<uint8_t, 4> version = {0, 0, 0, 0};
    };

    explicit Handshake(Config config);

    // Client: queues C0 and C1. The server starts by itself when C0/C1 arrive.
    void start(uint32_t nowMs);

    // Hands in received bytes; returns how many of them belong to the handshake.
    size_t feed(std::span<const uint8_t> bytes, uint32_t nowMs);

    std::vector<uint8_t> takeOutput();
    bool hasOutput() const { return !output.empty(); }

    State state() const { return currentState; }
    bool isDone() const { return currentState == State::Done; }
    bool hasFailed() const { return currentState == State::Failed; }
    const std::string &errorText() const { return error; }

    // The form the peer used (known once its C1/S1 arrived).
    Form peerForm() const { return negotiatedForm; }
    // Whether the peer's S2/C2 carried the digest (or echo) it should. Informational: servers
    // and clients in the field differ here, so a mismatch does not fail the handshake.
    bool responseVerified() const { return responseOk; }

    // Offset of the 32 digest bytes in a digest-form packet for the two known layouts
    // (scheme 0: offset bytes at 8, scheme 1: offset bytes at 772).
    static size_t digestOffset(std::span<const uint8_t> packet, int scheme);
    // Digest of a packet without its 32 digest bytes at the given offset.
    static std::array<uint8_t, 32> packetDigest(const HmacSha256 &hmac,
                                                std::span<const uint8_t> packet, size_t offset,
                                                std::span<const uint8_t> key);
    // Finds a valid digest in a packet with the given key; returns the scheme or -1.
    static int findDigest(const HmacSha256 &hmac, std::span<const uint8_t> packet,
                          std::span<const uint8_t> key);

    // The published keys: the text part alone signs C1/S1, text plus the 32-byte constant
    // signs C2/S2.
    static std::span<const uint8_t> clientKey(bool full);
    static std::span<const uint8_t> serverKey(bool full);

private:
    size_t feedClient(std::span<const uint8_t> bytes, uint32_t nowMs);
    size_t feedServer(std::span<const uint8_t> bytes, uint32_t nowMs);
    size_t collect(std::span<const uint8_t> bytes, size_t wanted);
    size_t takeResponse(std::span<const uint8_t> bytes, std::span<const uint8_t> peerFullKey);
    void fail(std::string text);
    void makeOwnPacket(uint32_t nowMs, bool digest, std::span<const uint8_t> key, int scheme);
    std::vector<uint8_t> makeDigestResponse(std::span<const uint8_t> peerDigest,
                                            std::span<const uint8_t> fullKey);
    bool checkDigestResponse(std::span<const uint8_t> response, std::span<const uint8_t> fullKey);

    Config config;
    State currentState = State::Idle;
    Form negotiatedForm = Form::Simple;
    bool responseOk = false;
    std::string error;
    std::vector<uint8_t> output;
    std::vector<uint8_t> pending;          // partial packet being collected
    std::array<uint8_t, packetSize> own{}; // our C1/S1
    std::array<uint8_t, 32> ownDigest{};   // digest inside our C1/S1 (digest form)
    int ownScheme = 0;
};

} // namespace rtmp
