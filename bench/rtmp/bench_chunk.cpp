// Chunk decoding of video messages beside memcpy of the same bytes and beside what one TCP
// stream over 127.0.0.1 carries, all measured in the same run: the decoder should never be
// what limits a connection.

#include "rtmp/ChunkDecoder.h"
#include "rtmp/ChunkEncoder.h"
#include "rtmp/RawMessage.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

// 8 MiB of encoded bytes, chunk headers included. It is a lower limit: the last message is written
// whole and may run past it.
constexpr size_t streamBytes = 8u << 20; // per iteration
constexpr size_t readSize = 64 * 1024;   // what one socket read typically hands over

// A run of video messages (plus the set chunk size that announces their chunk size), as a
// publisher would send them.
std::vector<uint8_t> encodedVideo(size_t bodySize, uint32_t chunkSize)
{
    // One encoder writes the whole run, because the chunk size set on it has to hold for all the
    // messages that follow.
    rtmp::ChunkEncoder encoder;
    std::vector<uint8_t> out;
    // The new size as four bytes, highest first: 4096 becomes 0, 0, 16, 0.
    const uint8_t announce[4] = {uint8_t(chunkSize >> 24), uint8_t(chunkSize >> 16),
                                 uint8_t(chunkSize >> 8), uint8_t(chunkSize)};
    encoder.encode(2, uint8_t(rtmp::MessageType::SetChunkSize), 0, 0, announce, out);
    // Only after the announcement is encoded, since a decoder cuts chunks by the old size until it
    // has read that message.
    encoder.setChunkSize(chunkSize);
    std::vector<uint8_t> body(bodySize);
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = uint8_t(i * 131 + 7);
    body[0] = 0x27;
    // Timestamps step by 40 ms, the pace of 25 frames a second.
    for (uint32_t ts = 0; out.size() < streamBytes; ts += 40)
        encoder.encode(6, uint8_t(rtmp::MessageType::Video), 1, ts, body, out);
    return out;
}

// Feeds the stream in read-sized pieces that take no notice of chunk borders, so the decoder also
// has to carry partial chunks over from one call to the next.
void decode(benchmark::State &state)
{
    const size_t bodySize = size_t(state.range(0));
    const uint32_t chunkSize = uint32_t(state.range(1));
    const auto bytes = encodedVideo(bodySize, chunkSize);
    std::vector<rtmp::RawMessage> messages;
    // Room for more messages than the stream holds, about 275 for 30 KiB bodies. As clear keeps
    // the capacity, the vector itself does not grow in the timed loop.
    messages.reserve(bytes.size() / bodySize + 2);
    for (auto _ : state) {
        // A new decoder for each pass, as the bytes begin with the chunk size announcement and are
        // written for a decoder still at its initial chunk size.
        rtmp::ChunkDecoder decoder;
        for (size_t pos = 0; pos < bytes.size(); pos += readSize) {
            const size_t n = std::min(readSize, bytes.size() - pos);
            decoder.decode(std::span<const uint8_t>(bytes.data() + pos, n), messages);
            // The owner hands each message on and lets it go.
            messages.clear();
        }
        benchmark::DoNotOptimize(decoder.chunkSize());
    }
    // Counts the encoded bytes, headers included, as the other two benchmarks do, so the three
    // rates can be compared directly.
    state.SetBytesProcessed(int64_t(state.iterations() * bytes.size()));
}

// Copies the same stream in the same pieces as decode, so that the two differ only in the work
// done on each piece.
void copy(benchmark::State &state)
{
    const auto bytes = encodedVideo(size_t(state.range(0)), uint32_t(state.range(1)));
    std::vector<uint8_t> target(bytes.size());
    for (auto _ : state) {
        for (size_t pos = 0; pos < bytes.size(); pos += readSize) {
            const size_t n = std::min(readSize, bytes.size() - pos);
            std::memcpy(target.data() + pos, bytes.data() + pos, n);
        }
        // Together with the clobber below, this keeps the compiler from dropping copies whose
        // result is never read.
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations() * bytes.size()));
}

// One TCP connection over loopback: a sender thread writes, this thread reads.
void loopbackTcp(benchmark::State &state)
{
    const auto bytes = encodedVideo(size_t(state.range(0)), uint32_t(state.range(1)));
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, so the system picks a free one at bind; getsockname then writes it into
    // address for the connect below.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
        ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        state.SkipWithError("no loopback socket");
        return;
    }
    const int sender = ::socket(AF_INET, SOCK_STREAM, 0);
    // Needs no second thread: the kernel completes the connection into the listen queue, and
    // accept picks it up afterwards.
    if (::connect(sender, reinterpret_cast<sockaddr *>(&address), length) != 0) {
        state.SkipWithError("cannot connect over loopback");
        ::close(listener);
        return;
    }
    const int receiver = ::accept(listener, nullptr, nullptr);
    ::close(listener);

    // In practice endless. The writer does not know how many iterations will run, so it keeps
    // sending until the sockets are shut down.
    const int64_t rounds = 1 << 30;
    std::thread writer([&] {
        for (int64_t r = 0; r < rounds; ++r) {
            size_t pos = 0;
            while (pos < bytes.size()) {
                // send may take only part of the rest, hence the loop over pos. MSG_NOSIGNAL turns
                // the expected failure at the end into a return value, where SIGPIPE would kill
                // the process.
                const ssize_t n =
                    ::send(sender, bytes.data() + pos, bytes.size() - pos, MSG_NOSIGNAL);
                if (n <= 0)
                    return;
                pos += size_t(n);
            }
        }
    });
    std::vector<uint8_t> buffer(readSize);
    for (auto _ : state) {
        size_t got = 0;
        while (got < bytes.size()) {
            // Never asks for more than this iteration's share, so each one reads exactly one
            // stream length and leaves the next copy in the socket.
            const ssize_t n =
                ::recv(receiver, buffer.data(), std::min(readSize, bytes.size() - got), 0);
            if (n <= 0) {
                state.SkipWithError("loopback read failed");
                break;
            }
            got += size_t(n);
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations() * bytes.size()));
    ::shutdown(sender, SHUT_RDWR);
    ::shutdown(receiver, SHUT_RDWR);
    // The shutdowns come first because the writer may be blocked in send on a full buffer and
    // would never return. The descriptors are closed only after the join, when it can no longer
    // use them.
    writer.join();
    ::close(sender);
    ::close(receiver);
}

// Four cases, from 8 chunks a message (30 KiB in 4096) to 800 (100 KiB in 128), which shows what
// the chunk headers cost.
void sizes(benchmark::internal::Benchmark *b)
{
    b->ArgNames({"body", "chunk"});
    for (int64_t body : {30 * 1024, 100 * 1024})
        for (int64_t chunk : {128, 4096})
            b->Args({body, chunk});
    b->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(decode)->Apply(sizes);
BENCHMARK(copy)->Apply(sizes);
// Wall-clock time, because this thread spends part of each pass blocked in recv; its CPU time
// alone would make the rate look too high.
BENCHMARK(loopbackTcp)->Apply(sizes)->UseRealTime();

BENCHMARK_MAIN();
