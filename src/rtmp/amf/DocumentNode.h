#pragma once

#include <cstdint>

namespace rtmp::amf {

// One value (or one member key) of a Document, 16 bytes. Nodes are laid out in wire order; a
// compound is followed by its whole subtree and knows how many nodes that takes, so readers step
// over a subtree in one move. Text and number vectors stay in the received bytes: b points at
// them. What a and b hold depends on the type:
//
//   Boolean, Integer              a = value
//   Number, Date                  b = bits of the double
//   String, Xml, XmlDocument      a = length, b = address of the text (string references resolved)
//   ByteArray                     a = length, b = address of the bytes
//   Int/UInt/DoubleVector         a = count, b = address of the first big-endian item
//   Array                         a = dense count, b = span | associative count << 32;
//                                 children: (key node, value) per associative entry, then dense
//   Object                        a = traits index, b = span | member count << 32; children: the
//                                 sealed values, then (key node, value) per dynamic member, or
//                                 the one wrapped value of a known externalizable class
//   Object with ExternalBytes     a = traits index, b = address of the opaque body (to the end)
//   ObjectVector                  a = count, b = span; children: type name node, then the items
//   Dictionary                    a = count, b = span; children: (key, value) per entry
//   reference (Reference flag)    type of the target, b = distance back to the target node
//
// span counts the nodes of the subtree, this one included.
struct DocumentNode
{
    enum Flag : std::uint16_t {
        Children = 1 << 8,       // b's low half is the span
        Reference = 1 << 9,      // stands for an earlier node
        Referenced = 1 << 10,    // some reference points here: toValue() shares its payload
        Fixed = 1 << 11,         // vectors
        WeakKeys = 1 << 12,      // dictionaries
        ExternalBytes = 1 << 13, // externalizable object of an unknown class
        Flat = 1 << 14,          // every child takes one node, so items are found by index
    };

    std::uint16_t info; // Value::Type in the low byte, Flag bits above
    std::uint16_t spare;
    std::uint32_t a;
    std::uint64_t b;

    std::uint8_t typeByte() const { return static_cast<std::uint8_t>(info); }
    bool has(Flag flag) const { return (info & flag) != 0; }
    std::uint32_t span() const { return has(Children) ? static_cast<std::uint32_t>(b) : 1u; }
    std::uint32_t extra() const { return static_cast<std::uint32_t>(b >> 32); }
    const DocumentNode *next() const { return this + span(); }
    const DocumentNode *resolved() const { return has(Reference) ? this - b : this; }
    const char *text() const
    {
        return reinterpret_cast<const char *>(static_cast<std::uintptr_t>(b));
    }
};

static_assert(sizeof(DocumentNode) == 16);

} // namespace rtmp::amf
