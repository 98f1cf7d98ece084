// The cam/mic shared object's sync on use: one AMF3 shared-object message of 1,000 slots, each a
// client id and a text of two words, as the client decodes it on arrival and the service encodes
// it for every subscriber, beside memcpy of the same bytes. Counters: bytes and slots per message,
// ns per slot, MB/s.

#include "rtmp/Messages.h"

#include <benchmark/benchmark.h>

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

void encodeTree(benchmark::State &state)
{
    for (auto _ : state) {
        auto encoded = rtmp::encodeSharedObject(tree(), rtmp::AmfEncoding::Amf3);
        benchmark::DoNotOptimize(encoded);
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
BENCHMARK(encodeTree);
BENCHMARK(copy);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
