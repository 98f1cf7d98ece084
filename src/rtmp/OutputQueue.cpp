#include "rtmp/OutputQueue.h"

#include <algorithm>

namespace rtmp {

namespace {

// What a queue that never quite drains may keep of bytes and pieces it has sent, at most.
constexpr size_t keptOwnBytes = 64 * 1024;
constexpr size_t keptPieces = 256;
// The memory a drained queue keeps for its next messages: enough for a relay's headers and small
// bodies, while a burst (a long shared-object sync, a backlog) gives its memory back, which would
// otherwise stay with every connection that ever had one.
constexpr size_t idleOwnBytes = 8 * 1024;
constexpr size_t idlePieces = 64;

} // namespace

void OutputQueue::append(std::span<const uint8_t> bytes)
{
    if (bytes.empty())
        return;
    const bool joins = pieces.size() > head && !pieces.back().shared &&
                       pieces.back().offset + pieces.back().length == own.size();
    if (!joins)
        pieces.push_back({nullptr, own.size(), 0});
    own.insert(own.end(), bytes.begin(), bytes.end());
    pieces.back().length += bytes.size();
    total += bytes.size();
}

void OutputQueue::appendShared(const SharedBytes &body, size_t offset, size_t length)
{
    if (!body || offset >= body->size())
        return;
    length = std::min(length, body->size() - offset);
    if (length == 0)
        return;
    pieces.push_back({body, offset, length});
    total += length;
}

size_t OutputQueue::peek(std::span<std::span<const uint8_t>> out) const
{
    size_t filled = 0;
    for (size_t i = head; i < pieces.size() && filled < out.size(); ++i) {
        const auto &piece = pieces[i];
        const size_t skip = i == head ? headSent : 0;
        out[filled++] = std::span<const uint8_t>(data(piece) + skip, piece.length - skip);
    }
    return filled;
}

void OutputQueue::consume(size_t bytes)
{
    bytes = std::min(bytes, total);
    total -= bytes;
    while (bytes > 0) {
        auto &piece = pieces[head];
        const size_t left = piece.length - headSent;
        if (bytes < left) {
            headSent += bytes;
            break;
        }
        bytes -= left;
        piece.shared.reset();
        ++head;
        headSent = 0;
    }
    if (head == pieces.size()) {
        // Drained: keep the memory for the next messages, if it is not a burst's.
        pieces.clear();
        own.clear();
        if (pieces.capacity() > idlePieces)
            pieces.shrink_to_fit();
        if (own.capacity() > idleOwnBytes)
            own.shrink_to_fit();
        head = 0;
        headSent = 0;
    } else if (head >= keptPieces || own.size() > keptOwnBytes) {
        compact();
    }
}

void OutputQueue::compact()
{
    size_t ownStart = own.size();
    for (size_t i = head; i < pieces.size(); ++i) {
        if (!pieces[i].shared) {
            ownStart = pieces[i].offset;
            break;
        }
    }
    if (head < keptPieces && ownStart < keptOwnBytes)
        return;
    own.erase(own.begin(), own.begin() + std::ptrdiff_t(ownStart));
    pieces.erase(pieces.begin(), pieces.begin() + std::ptrdiff_t(head));
    head = 0;
    for (auto &piece : pieces) {
        if (!piece.shared)
            piece.offset -= ownStart;
    }
}

std::vector<uint8_t> OutputQueue::take()
{
    std::vector<uint8_t> out;
    if (pieces.size() == head + 1 && !pieces[head].shared && pieces[head].offset == 0 &&
        headSent == 0) {
        // One run of own bytes, the usual case outside a relay: no copy.
        out.swap(own);
    } else {
        out.reserve(total);
        for (size_t i = head; i < pieces.size(); ++i) {
            const size_t skip = i == head ? headSent : 0;
            out.insert(out.end(), data(pieces[i]) + skip, data(pieces[i]) + pieces[i].length);
        }
    }
    pieces.clear();
    own.clear();
    head = 0;
    headSent = 0;
    total = 0;
    return out;
}

} // namespace rtmp
