// AMF3 decoding and encoding of the records a meeting moves most, beside memcpy of the same
// bytes in the same run: a cam/mic shared-object sync, an annotation record and a chat history.

#include "rtmp/amf/Reader.h"
#include "rtmp/amf/Writer.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

using rtmp::amf::Reader;
using rtmp::amf::Value;
using rtmp::amf::Writer;

namespace {

// The cam/mic slots of 1,000 clients: client id -> "camera,microphone".
Value camMicSync()
{
    static const char *const states[] = {"true,false", "false,true", "true,true", "false,false"};
    std::vector<Value::Member> slots;
    for (int i = 0; i < 1000; ++i) {
        // The step of 37 keeps the ids distinct, from c4711000 for i = 0 to c4747963 for i = 999.
        std::string id = std::to_string(4711000 + i * 37);
        // (i * 7) % 4 steps through the states in the order 0, 3, 2, 1, so each of the four texts
        // comes 250 times under keys that never repeat.
        slots.emplace_back(id.insert(0, 1, 'c'), states[(i * 7) % 4]);
    }
    return Value::object(std::move(slots));
}

// An annotation stroke of 20,000 points, as {x, y} objects.
Value annotationPoints()
{
    std::vector<Value> points;
    points.reserve(20000);
    // The halves and quarters keep every coordinate fractional, so none can go out as an AMF3
    // integer: x runs from 100.5 to 739.5 and y from 50.25 to 527.25.
    for (int i = 0; i < 20000; ++i)
        points.push_back(Value::object({{"x", 100.5 + i % 640}, {"y", 50.25 + (i * 3) % 480}}));
    return Value::object({{"type", "pen"},
                          {"color", 0xff0000},
                          {"width", 2},
                          {"points", Value::array(std::move(points))}});
}

// The same stroke as a flat array of numbers x0, y0, x1, y1, ...
Value annotationNumbers()
{
    std::vector<Value> numbers;
    numbers.reserve(40000);
    // Point i lands at indexes 2i and 2i + 1, with the coordinates annotationPoints() gives it;
    // only the nesting and the keys differ between the two workloads.
    for (int i = 0; i < 20000; ++i) {
        numbers.push_back(100.5 + i % 640);
        numbers.push_back(50.25 + (i * 3) % 480);
    }
    return Value::object({{"type", "pen"},
                          {"color", 0xff0000},
                          {"width", 2},
                          {"points", Value::array(std::move(numbers))}});
}

// 500 chat messages among a dozen people.
Value chatHistory()
{
    static const char *const people[] = {"Anna Berg",   "Ben Okafor",  "Chen Li",     "Dora Silva",
                                         "Emil Novak",  "Fatima Aziz", "Gus Moreau",  "Hana Sato",
                                         "Ivan Petrov", "Julia Kim",   "Kofi Mensah", "Lea Roth"};
    std::vector<Value> messages;
    for (int i = 0; i < 500; ++i) {
        // The message number makes each text distinct, although the slide number starts over every
        // 40 messages.
        std::string text = "Message " + std::to_string(i) + ": could you share slide " +
                           std::to_string(i % 40 + 1) + " again, the sound dropped for a moment";
        // Every fifth message goes to one person, the rest to "all". For i = 5 the sender is
        // people[5] and the recipient people[8]; the offset of 3 means nobody writes to
        // themselves.
        messages.push_back(Value::object({{"sender", people[i % 12]},
                                          {"text", std::move(text)},
                                          {"time", 1.7e12 + i * 2500.0},
                                          {"recipient", i % 5 ? "all" : people[(i + 3) % 12]}}));
    }
    return Value::object({{"messages", Value::array(std::move(messages))}});
}

// The same 500 messages as the meeting's chat history travels to a client that joins: one
// object of "numberOfMessages" and, for each message k, "to - k", "user - k" and
// "chatMessage - k".
Value chatHistoryRecord()
{
    static const char *const people[] = {"Anna Berg",   "Ben Okafor",  "Chen Li",     "Dora Silva",
                                         "Emil Novak",  "Fatima Aziz", "Gus Moreau",  "Hana Sato",
                                         "Ivan Petrov", "Julia Kim",   "Kofi Mensah", "Lea Roth"};
    std::vector<Value::Member> entries;
    // This count must match the loop bound below.
    entries.emplace_back("numberOfMessages", 500);
    for (int i = 0; i < 500; ++i) {
        // Keys count from 1 while the texts count from 0, so "chatMessage - 1" holds "Message 0:
        // ...".
        std::string k = std::to_string(i + 1);
        std::string text = "Message " + std::to_string(i) + ": could you share slide " +
                           std::to_string(i % 40 + 1) + " again, the sound dropped for a moment";
        // Every fifth message names its recipient by id: i = 5 gives 4711000 + 8 * 37 = 4711296.
        entries.emplace_back("to - " + k, i % 5 ? std::string("Everyone")
                                                : std::to_string(4711000 + ((i + 3) % 12) * 37));
        entries.emplace_back("user - " + k, people[i % 12]);
        entries.emplace_back("chatMessage - " + k, std::move(text));
    }
    return Value::object(std::move(entries));
}

// Counts v itself and, recursively, everything below it; keys are not counted. There is no test of
// the type, so this relies on asArray() and asObject() giving empty lists for other kinds of
// value. annotationPoints() gives 60,005: the object, its three plain members, the array, and
// three for each of 20,000 points.
std::size_t countValues(const Value &v)
{
    std::size_t n = 1;
    for (const auto &item : v.asArray().dense)
        n += countValues(item);
    for (const auto &member : v.asArray().assoc)
        n += countValues(member.second);
    for (const auto &member : v.asObject().members)
        n += countValues(member.second);
    return n;
}

// The case numbers are the benchmark arguments and must keep the order of names; 4 arrives through
// default.
Value workload(int which)
{
    switch (which) {
    case 0:
        return camMicSync();
    case 1:
        return annotationPoints();
    case 2:
        return annotationNumbers();
    case 3:
        return chatHistory();
    default:
        return chatHistoryRecord();
    }
}

const char *const names[] = {"camMicSync1000", "annotation20000Points", "annotation20000Numbers",
                             "chat500", "chatHistoryRecord500"};

// Call it after the timing loop, when the iteration count is final. per_value is the inverted
// rate, hence seconds per value: 1,000 iterations over 40,005 values in 0.4 s give about 10 ns.
void report(benchmark::State &state, std::size_t bytes, std::size_t values)
{
    state.SetBytesProcessed(std::int64_t(state.iterations() * bytes));
    state.counters["bytes"] = double(bytes);
    state.counters["values"] = double(values);
    state.counters["per_value"] =
        benchmark::Counter(double(values), benchmark::Counter::kIsIterationInvariantRate |
                                               benchmark::Counter::kInvert);
    state.SetLabel(names[state.range(0)]);
}

// The input is encoded once, outside the timing. The decoded result dies at the end of each
// iteration, so releasing it is timed along with building it.
void decodeAmf3(benchmark::State &state)
{
    Value value = workload(int(state.range(0)));
    auto bytes = *Writer::encodeAmf3(value);
    for (auto _ : state) {
        auto decoded = Reader::decodeAmf3(bytes);
        if (!decoded.ok())
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(decoded);
    }
    report(state, bytes.size(), countValues(value));
}

void encodeAmf3(benchmark::State &state)
{
    Value value = workload(int(state.range(0)));
    // An untimed encoding supplies the size for the report.
    std::size_t size = Writer::encodeAmf3(value)->size();
    for (auto _ : state) {
        auto encoded = Writer::encodeAmf3(value);
        benchmark::DoNotOptimize(encoded);
    }
    report(state, size, countValues(value));
}

// The target is allocated before the loop, so only the copy is timed. DoNotOptimize and
// ClobberMemory make the copied bytes count as used; otherwise the compiler could drop the memcpy.
void memcpySameBytes(benchmark::State &state)
{
    Value value = workload(int(state.range(0)));
    auto bytes = *Writer::encodeAmf3(value);
    std::vector<std::uint8_t> target(bytes.size());
    for (auto _ : state) {
        std::memcpy(target.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    report(state, bytes.size(), countValues(value));
}

} // namespace

// DenseRange includes both ends, so each benchmark runs for 0 to 4; a larger argument would read
// past names.
BENCHMARK(decodeAmf3)->DenseRange(0, 4);
BENCHMARK(encodeAmf3)->DenseRange(0, 4);
BENCHMARK(memcpySameBytes)->DenseRange(0, 4);

BENCHMARK_MAIN();
