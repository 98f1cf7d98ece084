/*
 * Turns secrets into salted Argon2id strings, which can be verified but not searched for, and into
 * repeatable keyed digests, by which a record can be found first. Hashing and verifying share one
 * pool of slots and wait while it is empty. The random helpers draw from libsodium, which is
 * initialised on first use.
 */
#include "SecretHash.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <atomic>
#include <semaphore>
#include <sodium.h>
#include <stdexcept>

namespace {

// Each hash takes tens of megabytes for a moment; a few at a time keep a burst of sign-ins from
// exhausting memory.
std::counting_semaphore<8> hashSlots(2);

// Held as a local, it gives the slot back on every way out, including the throw in hash.
class HashSlot
{
public:
    HashSlot() { hashSlots.acquire(); }
    ~HashSlot() { hashSlots.release(); }
};

std::atomic<SecretHash::Cost> currentCost = SecretHash::Cost::Strong;

void ensureSodium()
{
    // A static local is initialised once even when threads race here, and later calls only read
    // the result.
    static const bool ready = sodium_init() >= 0;
    if (!ready) {
        throw std::runtime_error("libsodium could not be initialised");
    }
}

} // namespace

void SecretHash::setCost(Cost cost)
{
    currentCost = cost;
}

std::string SecretHash::hash(std::string_view secret)
{
    ensureSodium();
    char out[crypto_pwhash_STRBYTES];
    HashSlot slot;
    const bool strong = currentCost == Cost::Strong;
    const auto ops = strong ? crypto_pwhash_OPSLIMIT_INTERACTIVE : crypto_pwhash_OPSLIMIT_MIN;
    const auto mem = strong ? crypto_pwhash_MEMLIMIT_INTERACTIVE : crypto_pwhash_MEMLIMIT_MIN;
    // The text written to out carries its own salt and parameters, so hashing one secret twice
    // gives different strings.
    if (crypto_pwhash_str(out, secret.data(), secret.size(), ops, mem) != 0) {
        throw std::runtime_error("out of memory while hashing");
    }
    return out;
}

namespace {

std::atomic<std::uint64_t> verificationCount{0};

} // namespace

std::uint64_t SecretHash::verifications()
{
    return verificationCount.load();
}

bool SecretHash::verify(const std::string &storedHash, std::string_view secret)
{
    ensureSodium();
    // Counted before waiting for a slot, so failed and still waiting checks are included.
    ++verificationCount;
    HashSlot slot;
    return crypto_pwhash_str_verify(storedHash.c_str(), secret.data(), secret.size()) == 0;
}

std::string SecretHash::lookupKey(std::string_view key, std::string_view secret)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char *>(secret.data()), secret.size(), digest, &length);
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    // SHA-256 yields 32 bytes, hence 64 characters.
    for (unsigned int i = 0; i < length; ++i) {
        out += digits[digest[i] >> 4];
        out += digits[digest[i] & 0x0f];
    }
    return out;
}

std::string SecretHash::randomHex(std::size_t bytes)
{
    ensureSodium();
    std::string raw(bytes, '\0');
    randombytes_buf(raw.data(), raw.size());
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes * 2);
    // The byte must be unsigned: 0xa7 then gives 10 and 7, "a7", while a negative char would index
    // outside digits.
    for (unsigned char c : raw) {
        out += digits[c >> 4];
        out += digits[c & 0x0f];
    }
    return out;
}

std::string SecretHash::randomDigits(std::size_t length, int firstDigitMin)
{
    ensureSodium();
    std::string out;
    for (std::size_t i = 0; i < length; ++i) {
        // With firstDigitMin 1 the first draw is 0 to 8, giving 1 to 9; later digits span 0 to 9.
        // The minimum must lie within 0 to 9.
        const int low = i == 0 ? firstDigitMin : 0;
        out += static_cast<char>('0' + low + static_cast<int>(randombytes_uniform(10 - low)));
    }
    return out;
}

std::string SecretHash::randomPassword(std::size_t length)
{
    ensureSodium();
    // No 0, O, 1, l or I: the text is read off a screen and typed on a phone.
    static constexpr std::string_view letters = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ";
    static constexpr std::string_view alphabet =
        "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::string out;
    for (std::size_t i = 0; i < length; ++i) {
        // The first character is one of 49 letters, the others one of 57 characters;
        // randombytes_uniform picks without the bias of a plain remainder.
        const std::string_view set = i == 0 ? letters : alphabet;
        out += set[randombytes_uniform(static_cast<std::uint32_t>(set.size()))];
    }
    return out;
}
