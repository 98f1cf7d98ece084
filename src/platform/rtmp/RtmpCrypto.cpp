/*
 * Wraps OpenSSL's HMAC and Qt's system random generator in the plain functions that the RTMP
 * handshake takes as callbacks.
 */
#include "RtmpCrypto.h"

#include <QRandomGenerator>

#include <cstring>

#include <openssl/evp.h>
#include <openssl/hmac.h>

std::array<uint8_t, 32> RtmpCrypto::hmacSha256(std::span<const uint8_t> key,
                                               std::span<const uint8_t> data)
{
    std::array<uint8_t, 32> digest{};
    unsigned int length = 0;
    // The result counts only if OpenSSL reports success and wrote the full 32 bytes.
    if (!HMAC(EVP_sha256(), key.data(), int(key.size()), data.data(), data.size(), digest.data(),
              &length) ||
        length != digest.size()) {
        // A zero digest fails the peer's check, which ends the handshake cleanly.
        digest.fill(0);
    }
    return digest;
}

void RtmpCrypto::randomFill(std::span<uint8_t> out)
{
    QRandomGenerator *generator = QRandomGenerator::system();
    std::size_t i = 0;
    // Whole words first: for 10 bytes, two words fill bytes 0 to 7 and a third gives its first 2
    // bytes to the rest.
    while (i + 4 <= out.size()) {
        const quint32 word = generator->generate();
        std::memcpy(out.data() + i, &word, 4);
        i += 4;
    }
    if (i < out.size()) {
        const quint32 word = generator->generate();
        std::memcpy(out.data() + i, &word, out.size() - i);
    }
}
