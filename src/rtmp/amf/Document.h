#pragma once

#include "rtmp/Limits.h"
#include "rtmp/amf/DocumentNode.h"
#include "rtmp/amf/Result.h"
#include "rtmp/amf/ValueView.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace rtmp::amf {

// AMF3 read once and thrown away, without a heap object per value: a flat list of nodes over the
// received bytes, read through ValueView. Accepts and refuses exactly what Reader does, with the
// same error codes and offsets, under the same Limits.
//
// Parsing again reuses the storage of the last parse (nodes, reference tables, traits), so a
// connection that keeps one document parses its messages without allocating once the storage
// has grown to its largest message.
//
// The document does not copy the bytes: they must outlive the document's views and stay
// unchanged until the next parse. Views are valid until the next parse or the document's end.
class Document
{
public:
    explicit Document(const Limits &limits = {});

    // Exactly one value that fills the bytes (as Reader::decodeAmf3).
    Result<void> parseAmf3(std::span<const std::uint8_t> bytes);
    // Every value up to the end, one set of reference tables for all (as
    // Reader::readAmf3Sequence).
    Result<void> parseAmf3Sequence(std::span<const std::uint8_t> bytes);

    // The first (or only) value; a null view when the last parse failed or read nothing.
    ValueView root() const { return at(0); }
    // Top-level values of the last successful parse.
    std::size_t size() const { return tops.size(); }
    ValueView at(std::size_t index) const
    {
        if (index >= tops.size())
            return {};
        return ValueView(this, (nodes.data() + tops[index])->resolved());
    }
    std::span<const std::uint8_t> bytes() const { return input; }

private:
    friend class ValueView;
    class Parser;

    struct Traits
    {
        std::string_view className;
        std::uint32_t firstName = 0; // into sealedNames
        std::uint32_t sealedCount = 0;
        std::size_t textBytes = 0; // class and member names, charged again by every object
        bool dynamic = false;
        bool externalizable = false;
        bool wrapper = false; // externalizable class whose body is one value
    };
    // Eight bytes, as a table of many small rows writes one per row.
    struct TableEntry
    {
        static constexpr std::uint32_t Open = 0xFFFFFFFF; // still being read: not referable
        std::uint32_t node = 0;
        // Compound levels inside, for the nesting limit through references; never near Open, as
        // every level takes a node.
        std::uint32_t height = Open;
    };

    Result<void> parse(std::span<const std::uint8_t> bytes, bool sequence);
    const Traits &traitsOf(const DocumentNode &node) const { return traits[node.a]; }

    Limits limits;
    std::span<const std::uint8_t> input;
    // Grown by resizing and never shrunk: nodeCount of them are in use.
    std::vector<DocumentNode> nodes;
    std::size_t nodeCount = 0;
    std::vector<std::uint32_t> tops;
    std::vector<Traits> traits;
    std::vector<std::string_view> sealedNames;
    // Storage of the reference tables, used from the start by every parse.
    std::vector<std::string_view> strings;
    std::vector<TableEntry> objects;
};

} // namespace rtmp::amf
