#pragma once

#include <string>
#include <string_view>

// Hashing of passwords and access codes (Argon2id through libsodium) and the random values that
// the service hands out. Only hashes are ever stored; the secrets themselves pass through memory.
class SecretHash
{
public:
    static std::string hash(std::string_view secret);
    static bool verify(const std::string &storedHash, std::string_view secret);

    // Lower-case hexadecimal text of the given number of random bytes.
    static std::string randomHex(std::size_t bytes);
    // Random text of digits whose first digit is at least firstDigitMin.
    static std::string randomDigits(std::size_t length, int firstDigitMin);
    // Random letters and digits that begin with a letter.
    static std::string randomPassword(std::size_t length);
};
