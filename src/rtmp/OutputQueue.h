#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace rtmp {

// A message body that many connections send: each queues a reference instead of a copy.
using SharedBytes = std::shared_ptr<const std::vector<uint8_t>>;

// The bytes one connection has yet to send, in order: runs of its own bytes (chunk headers,
// small messages) and slices of shared bodies. A relay to many players then writes each body's
// bytes from one place, and a socket takes the pieces in one gathered write. A busy queue
// reuses its memory instead of allocating for every message.
class OutputQueue
{
public:
    void append(std::span<const uint8_t> bytes);
    void appendShared(const SharedBytes &body, size_t offset, size_t length);

    size_t size() const { return total; }
    bool empty() const { return total == 0; }

    // The first pieces still to send, at most pieces.size(); returns how many were filled.
    // They stay valid until the queue changes.
    size_t peek(std::span<std::span<const uint8_t>> pieces) const;
    // Drops bytes from the front (what a write took); at most size().
    void consume(size_t bytes);
    // Everything queued as one buffer; the queue is empty afterwards.
    std::vector<uint8_t> take();

private:
    struct Piece
    {
        SharedBytes shared; // empty: the bytes are in own, from offset
        size_t offset = 0;
        size_t length = 0;
    };

    const uint8_t *data(const Piece &piece) const
    {
        return piece.shared ? piece.shared->data() + piece.offset : own.data() + piece.offset;
    }
    void compact();

    std::vector<Piece> pieces;
    size_t head = 0;     // first piece not yet sent
    size_t headSent = 0; // bytes of that piece already sent
    size_t total = 0;
    std::vector<uint8_t> own;
};

} // namespace rtmp
