#pragma once

#include "rtmp/amf/Markers.h"

#include <cstddef>
#include <cstdint>

namespace rtmp::amf {

// The AMF3 variable-length 29-bit integer, as the Writer stores it: the low 29 bits
// of v at at, which has room for four bytes; gives the bytes stored. Left to the compiler to
// inline: forced into every call site of the Writer it makes that slower.
inline std::size_t storeU29(std::uint8_t *at, std::uint32_t v)
{
    v &= markers::amf3::U29Max;
    if (v < 0x80) {
        // References and small integers, most of what goes out.
        at[0] = std::uint8_t(v);
        return 1;
    }
    if (v < 0x4000) {
        at[0] = std::uint8_t((v >> 7) | 0x80);
        at[1] = std::uint8_t(v & 0x7F);
        return 2;
    }
    if (v < 0x200000) {
        at[0] = std::uint8_t((v >> 14) | 0x80);
        at[1] = std::uint8_t(((v >> 7) & 0x7F) | 0x80);
        at[2] = std::uint8_t(v & 0x7F);
        return 3;
    }
    at[0] = std::uint8_t((v >> 22) | 0x80);
    at[1] = std::uint8_t(((v >> 15) & 0x7F) | 0x80);
    at[2] = std::uint8_t(((v >> 8) & 0x7F) | 0x80);
    at[3] = std::uint8_t(v);
    return 4;
}

} // namespace rtmp::amf
