#pragma once

// Helpers shared by the protocol engine's tests: OpenSSL's HMAC for the handshake, a
// deterministic random source, and feeding the same bytes whole, byte by byte and at random
// splits.

#include "rtmp/Handshake.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <span>
#include <vector>

namespace rtmptest {

inline std::array<uint8_t, 32> opensslHmac(std::span<const uint8_t> key,
                                           std::span<const uint8_t> data)
{
    std::array<uint8_t, 32> out{};
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), int(key.size()), data.data(), data.size(), out.data(), &length);
    return out;
}

// The same seed gives the same bytes, so two runs of a session produce identical output.
inline rtmp::RandomFill seededRandom(uint32_t seed)
{
    return [engine = std::mt19937(seed)](std::span<uint8_t> out) mutable {
        for (auto &b : out)
            b = uint8_t(engine());
    };
}

enum class Split { Whole, ByteByByte, Random1, Random2, Random3 };

inline const char *splitName(Split split)
{
    switch (split) {
    case Split::Whole:
        return "whole";
    case Split::ByteByByte:
        return "byte by byte";
    case Split::Random1:
        return "random splits 1";
    case Split::Random2:
        return "random splits 2";
    case Split::Random3:
        return "random splits 3";
    }
    return "?";
}

inline constexpr Split allSplits[] = {Split::Whole, Split::ByteByByte, Split::Random1,
                                      Split::Random2, Split::Random3};

// Cuts bytes into pieces as the split asks and hands each to sink.
inline void feedSplit(std::span<const uint8_t> bytes, Split split,
                      const std::function<void(std::span<const uint8_t>)> &sink)
{
    if (split == Split::Whole) {
        sink(bytes);
        return;
    }
    std::mt19937 engine(uint32_t(split) * 7919u);
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t n = 1;
        if (split != Split::ByteByByte)
            n = std::uniform_int_distribution<size_t>(1, 300)(engine);
        n = std::min(n, bytes.size() - pos);
        sink(bytes.subspan(pos, n));
        pos += n;
    }
}

inline std::vector<uint8_t> fromHex(const char *hex)
{
    const QByteArray bytes = QByteArray::fromHex(QByteArray(hex));
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

inline QString toHex(std::span<const uint8_t> bytes)
{
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size())).toHex());
}

inline void append(std::vector<uint8_t> &out, std::span<const uint8_t> bytes)
{
    out.insert(out.end(), bytes.begin(), bytes.end());
}

} // namespace rtmptest
