#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Hashing of passwords and access codes (Argon2id through libsodium) and the random values that
// the service hands out. Only hashes are ever stored; the secrets themselves pass through memory.
class SecretHash
{
public:
    enum class Cost {
        // The stored secrets' protection: tens of megabytes and about a tenth of a second each.
        Strong,
        // The smallest parameters libsodium takes, for runs whose subject is not the hashing.
        Light,
    };
    // Applies to hashes made from now on; stored hashes carry their own parameters.
    static void setCost(Cost cost);
    static std::string hash(std::string_view secret);
    static bool verify(const std::string &storedHash, std::string_view secret);
    // Verifications since the start: what sign-ins have cost in hashing, for the operator.
    static std::uint64_t verifications();

    // A keyed digest (HMAC-SHA-256, hexadecimal) by which a secret's record is found without
    // trying every stored hash.
    static std::string lookupKey(std::string_view key, std::string_view secret);

    // Lower-case hexadecimal text of the given number of random bytes.
    static std::string randomHex(std::size_t bytes);
    // Random text of digits whose first digit is at least firstDigitMin.
    static std::string randomDigits(std::size_t length, int firstDigitMin);
    // Random letters and digits that begin with a letter.
    static std::string randomPassword(std::size_t length);
};
