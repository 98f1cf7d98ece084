#pragma once

#include <cstddef>

namespace rtmp {

// Bounds that every decoder of the engine enforces. A value outside them is a protocol error for
// the message or connection at hand, never a crash, a hang or an allocation without bound.
struct Limits
{
    // AMF values (per message, i.e. per reader)

    // Compound values (arrays, objects, vectors, dictionaries) nested inside each other, counted
    // through references as well, so that recursive consumers never run out of stack.
    std::size_t maxNestingDepth = 32;
    // Bytes of one string, XML text or byte array.
    std::size_t maxStringLength = 1u << 20;
    // Elements of one collection; a claimed count is also checked against the bytes left.
    std::size_t maxCollectionLength = 1u << 20;
    // AMF3 reference tables and the AMF0 object reference table.
    std::size_t maxStringReferences = 65536;
    std::size_t maxObjectReferences = 65536;
    std::size_t maxTraitReferences = 4096;
    // Values of every kind decoded from one message, references included.
    std::size_t maxValuesPerMessage = 1u << 18;
    // Bytes of text materialised from one message; AMF3 string references copy their text, so this
    // keeps a small message from expanding into a large one.
    std::size_t maxStringBytesPerMessage = 16u << 20;

    // Chunk stream and sessions

    // Chunk sizes a peer may announce; anything else ends the connection.
    std::size_t minPeerChunkSize = 128;
    std::size_t maxPeerChunkSize = 65536;
    // Body of one command, data, shared-object or control message.
    std::size_t maxMessageSize = 1u << 20;
    // Body of one audio, video or aggregate message (the 24-bit length allows just under 16 MiB).
    std::size_t maxMediaMessageSize = 16u << 20;
    // Chunk stream ids one connection may use.
    std::size_t maxChunkStreams = 64;
    // Bytes of all partly received messages together (each is reserved in full when it starts).
    std::size_t maxReassemblyBytes = 32u << 20;
    // Bytes waiting in takeOutput(): media is refused beyond it, and a peer that lets control
    // and command output pile up to twice as much is dropped.
    std::size_t maxOutputQueueBytes = 8u << 20;
    // Transactions awaiting _result/_error, and streams, per connection.
    std::size_t maxPendingTransactions = 1024;
    std::size_t maxStreams = 256;
    // Remote shared objects one client keeps open.
    std::size_t maxSharedObjects = 256;
    // Sub-messages of one aggregate message.
    std::size_t maxAggregateParts = 4096;
};

} // namespace rtmp
