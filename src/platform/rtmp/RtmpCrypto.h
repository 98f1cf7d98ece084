#pragma once

#include "rtmp/Handshake.h"

// The handshake's cryptography: HMAC-SHA256 from OpenSSL, randomness from QRandomGenerator's
// system source.
class RtmpCrypto
{
public:
    static std::array<uint8_t, 32> hmacSha256(std::span<const uint8_t> key,
                                              std::span<const uint8_t> data);
    static void randomFill(std::span<uint8_t> out);

    static rtmp::HmacSha256 hmac() { return &RtmpCrypto::hmacSha256; }
    static rtmp::RandomFill random() { return &RtmpCrypto::randomFill; }

    RtmpCrypto() = delete;
};
