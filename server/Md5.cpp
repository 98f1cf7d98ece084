/*
 * Hashes the bytes with a single OpenSSL call and spells the digest in hexadecimal, throwing when
 * OpenSSL reports failure.
 */
#include "Md5.h"

#include <openssl/evp.h>
#include <stdexcept>

namespace md5 {

std::string hex(std::string_view bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1) {
        throw std::runtime_error("MD5 digest failed");
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    // High half first, and leading zeros stay: 0x0a becomes "0a".
    for (unsigned int i = 0; i < length; ++i) {
        out += digits[digest[i] >> 4];
        out += digits[digest[i] & 0x0f];
    }
    return out;
}

} // namespace md5
