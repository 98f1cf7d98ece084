/*
 * Moves integers of 16, 24 and 32 bits between memory and wire order byte by byte, so neither the
 * host's byte order nor alignment matters. The read and write helpers check no bounds: the caller
 * must have that many bytes at p. The append helpers grow the vector instead.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// Byte order helpers for the RTMP wire: big-endian everywhere except the message stream id
// of a type-0 chunk header, which is little-endian.
namespace rtmp::wire {

inline uint16_t readU16(const uint8_t *p)
{
    return uint16_t((uint16_t(p[0]) << 8) | p[1]);
}

inline uint32_t readU24(const uint8_t *p)
{
    return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
}

inline uint32_t readU32(const uint8_t *p)
{
    // Widening before the shift matters: a byte of 0x80 or more shifted by 24 as a plain int would
    // reach the sign bit.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

inline uint32_t readU32Le(const uint8_t *p)
{
    return (uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
}

inline void writeU16(uint8_t *p, uint16_t v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

// The top byte is dropped: 0x01020304 is stored as 02 03 04.
inline void writeU24(uint8_t *p, uint32_t v)
{
    p[0] = uint8_t(v >> 16);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v);
}

inline void writeU32(uint8_t *p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

inline void writeU32Le(uint8_t *p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

inline void appendU8(std::vector<uint8_t> &out, uint8_t v)
{
    out.push_back(v);
}

inline void appendU16(std::vector<uint8_t> &out, uint16_t v)
{
    uint8_t b[2];
    writeU16(b, v);
    out.insert(out.end(), b, b + 2);
}

inline void appendU24(std::vector<uint8_t> &out, uint32_t v)
{
    uint8_t b[3];
    writeU24(b, v);
    out.insert(out.end(), b, b + 3);
}

inline void appendU32(std::vector<uint8_t> &out, uint32_t v)
{
    uint8_t b[4];
    writeU32(b, v);
    out.insert(out.end(), b, b + 4);
}

// bytes must not view out itself, since a vector cannot insert its own range.
inline void appendBytes(std::vector<uint8_t> &out, std::span<const uint8_t> bytes)
{
    out.insert(out.end(), bytes.begin(), bytes.end());
}

} // namespace rtmp::wire
