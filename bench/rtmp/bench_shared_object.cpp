// The cam/mic shared object's sync on use: one AMF3 shared-object message of 1,000 slots, each a
// client id and a text of two words. Decoded into a tree, read by SharedObjectReader (alone and
// with every key and text looked at once), encoded from a tree and written by
// SharedObjectWriter from the application's own list, beside memcpy of the same bytes, all in
// one run. Counters: bytes and slots per message, ns per slot, MB/s.

#include "rtmp/Messages.h"
#include "rtmp/SharedObjectReader.h"
#include "rtmp/SharedObjectWriter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr size_t slotCount = 1000;
constexpr std::string_view states[] = {"microphone camera", "microphone null", "null camera",
                                       "null null"};

struct Participant
{
    std::string id;
    int state;
};

const std::vector<Participant> &participants()
{
    static const std::vector<Participant> list = [] {
        std::vector<Participant> out;
        for (size_t i = 0; i < slotCount; ++i)
            out.push_back({std::to_string(4711000 + i * 37), int((i * 7) % 4)});
        return out;
    }();
    return list;
}

const rtmp::SharedObjectMessage &tree()
{
    static const rtmp::SharedObjectMessage so = [] {
        rtmp::SharedObjectMessage m{"cammicSO-12", 7, false, {}};
        for (const auto &p : participants())
            m.events.push_back(rtmp::SharedObjectEvent::change(
                p.id, rtmp::amf::Value(std::string(states[p.state]))));
        return m;
    }();
    return so;
}

const rtmp::RawMessage &sync()
{
    static const rtmp::RawMessage message =
        rtmp::encodeSharedObject(tree(), rtmp::AmfEncoding::Amf3).value();
    return message;
}

void writeSync(rtmp::SharedObjectWriter &writer)
{
    writer.start(rtmp::AmfEncoding::Amf3, "cammicSO-12", 7, false);
    for (const auto &p : participants())
        writer.writeChangeText(p.id, states[p.state]);
}

// Once, outside any timing: the writer makes the encoder's bytes and the reader reads them all.
void checkOnce()
{
    rtmp::SharedObjectWriter writer;
    writeSync(writer);
    const auto bytes = writer.bytes();
    const auto &payload = sync().payload;
    if (bytes.size() != payload.size() || std::memcmp(bytes.data(), payload.data(), bytes.size())) {
        std::fprintf(stderr, "SharedObjectWriter's bytes differ from encodeSharedObject's\n");
        std::exit(1);
    }
    rtmp::SharedObjectReader reader;
    if (!reader.parse(sync()) || reader.events().size() != slotCount ||
        !(reader.toMessage() == tree())) {
        std::fprintf(stderr, "SharedObjectReader does not read the sync as the tree decoder\n");
        std::exit(1);
    }
}

void count(benchmark::State &state)
{
    const double bytes = double(sync().payload.size());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.counters["bytes"] = bytes;
    state.counters["slots"] = double(slotCount);
    state.counters["ns_per_slot"] =
        benchmark::Counter(double(slotCount) * double(state.iterations()) * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void decodeTree(benchmark::State &state)
{
    for (auto _ : state) {
        auto decoded = rtmp::decodeSharedObject(sync());
        benchmark::DoNotOptimize(decoded);
    }
    count(state);
}

void readerParse(benchmark::State &state)
{
    rtmp::SharedObjectReader reader;
    for (auto _ : state) {
        bool ok = reader.parse(sync());
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(reader.events().data());
    }
    count(state);
}

void readerParseAndRead(benchmark::State &state)
{
    rtmp::SharedObjectReader reader;
    for (auto _ : state) {
        reader.parse(sync());
        // What a handler of the sync does: every client id and its state, once.
        size_t sum = 0;
        for (const auto &event : reader.events()) {
            const std::string_view key = event.key();
            const std::string_view text = event.textValue();
            sum += key.size() + size_t(key.back()) + text.size() + size_t(text.front());
        }
        benchmark::DoNotOptimize(sum);
    }
    count(state);
}

void encodeTree(benchmark::State &state)
{
    for (auto _ : state) {
        auto encoded = rtmp::encodeSharedObject(tree(), rtmp::AmfEncoding::Amf3);
        benchmark::DoNotOptimize(encoded);
    }
    count(state);
}

void writer(benchmark::State &state)
{
    rtmp::SharedObjectWriter writer;
    for (auto _ : state) {
        writeSync(writer);
        benchmark::DoNotOptimize(writer.bytes().data());
        benchmark::ClobberMemory();
    }
    count(state);
}

void copy(benchmark::State &state)
{
    const auto &payload = sync().payload;
    std::vector<uint8_t> target(payload.size());
    for (auto _ : state) {
        std::memcpy(target.data(), payload.data(), payload.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    count(state);
}

} // namespace

BENCHMARK(decodeTree);
BENCHMARK(readerParse);
BENCHMARK(readerParseAndRead);
BENCHMARK(encodeTree);
BENCHMARK(writer);
BENCHMARK(copy);

int main(int argc, char **argv)
{
    checkOnce();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
