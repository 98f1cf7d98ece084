#pragma once

// Shared pieces of the protocol engine's fuzz targets. The fuzz build links the engine only,
// so the handshake's HMAC is a cheap deterministic stand-in: what matters here is that both
// sides agree, not that the digest is SHA-256.

#include "rtmp/Handshake.h"
#include "rtmp/amf/Value.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <span>

namespace rtmpfuzz {

inline std::array<uint8_t, 32> fakeHmac(std::span<const uint8_t> key, std::span<const uint8_t> data)
{
    std::array<uint8_t, 32> out{};
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : key)
        h = (h ^ b) * 1099511628211ull;
    for (size_t i = 0; i < data.size(); ++i) {
        h = (h ^ data[i]) * 1099511628211ull;
        out[i % 32] ^= uint8_t(h >> 29);
    }
    for (size_t i = 0; i < 32; ++i)
        out[i] ^= uint8_t(h >> (i % 8 * 8));
    return out;
}

inline rtmp::RandomFill fakeRandom()
{
    return [state = uint32_t(12345)](std::span<uint8_t> out) mutable {
        for (auto &b : out) {
            state = state * 1103515245u + 12345u;
            b = uint8_t(state >> 16);
        }
    };
}

// Cuts the input into pieces whose sizes come from a small pseudo-random sequence seeded by
// the input's first byte, so one input always splits the same way.
template<typename Sink>
void feedInPieces(std::span<const uint8_t> data, uint8_t seed, Sink &&sink)
{
    uint32_t state = seed * 2654435761u + 1;
    size_t pos = 0;
    while (pos < data.size()) {
        state = state * 1664525u + 1013904223u;
        size_t n = 1 + (state >> 8) % 700;
        if ((state & 3) == 0)
            n = data.size() - pos;
        n = std::min(n, data.size() - pos);
        sink(data.subspan(pos, n));
        pos += n;
    }
}

// An externalizable object of a class the codec does not know keeps the rest of its input as
// opaque bytes, so its round trip is not a fixed point; inputs holding one are not compared.
inline bool holdsExternalBytes(const rtmp::amf::Value &value)
{
    using rtmp::amf::Value;
    switch (value.type()) {
    case Value::Type::Object: {
        const auto &object = value.asObject();
        if (object.externalizable && !object.externalBytes.empty())
            return true;
        for (const auto &member : object.members) {
            if (holdsExternalBytes(member.second))
                return true;
        }
        return false;
    }
    case Value::Type::Array: {
        for (const auto &item : value.asArray().dense) {
            if (holdsExternalBytes(item))
                return true;
        }
        for (const auto &member : value.asArray().assoc) {
            if (holdsExternalBytes(member.second))
                return true;
        }
        return false;
    }
    case Value::Type::ObjectVector:
        for (const auto &item : value.asObjectVector().items) {
            if (holdsExternalBytes(item))
                return true;
        }
        return false;
    case Value::Type::Dictionary:
        for (const auto &[key, item] : value.asDictionary().entries) {
            if (holdsExternalBytes(key) || holdsExternalBytes(item))
                return true;
        }
        return false;
    default:
        return false;
    }
}

template<typename Values>
bool anyExternalBytes(const Values &values)
{
    for (const auto &v : values) {
        if (holdsExternalBytes(v))
            return true;
    }
    return false;
}

[[noreturn]] inline void invariantBroken()
{
    std::abort();
}

} // namespace rtmpfuzz
