// AMF3 encoding of the records a meeting moves most, written by the StreamWriter straight from
// the client's own data, beside memcpy of the same bytes and the Writer's encoding of the same
// record as a Value tree, in the same run. The data is built once; the writer is kept across
// iterations, as a connection keeps one. Before timing, the bytes are checked against
// Writer::encodeAmf3 of the Value form.

#include "rtmp/amf/StreamWriter.h"
#include "rtmp/amf/Value.h"
#include "rtmp/amf/Writer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

using rtmp::amf::StreamWriter;
using rtmp::amf::Value;
using rtmp::amf::Writer;

namespace {

// The cam/mic slots of 1,000 clients: client id -> "camera,microphone".
enum class CamMic { CameraOnly, MicrophoneOnly, Both, Neither };
const char *const camMicTexts[] = {"true,false", "false,true", "true,true", "false,false"};

struct Slot
{
    std::string id;
    CamMic state;
};

std::vector<Slot> camMicSlots()
{
    std::vector<Slot> slots;
    for (int i = 0; i < 1000; ++i)
        slots.push_back(
            {std::string("c").append(std::to_string(4711000 + i * 37)), CamMic((i * 7) % 4)});
    return slots;
}

Value camMicValue(const std::vector<Slot> &slots)
{
    std::vector<Value::Member> members;
    for (const Slot &slot : slots)
        members.emplace_back(slot.id, camMicTexts[int(slot.state)]);
    return Value::object(std::move(members));
}

// An annotation stroke of 20,000 points.
struct Point
{
    double x, y;
};

std::vector<Point> strokePoints()
{
    std::vector<Point> points;
    points.reserve(20000);
    for (int i = 0; i < 20000; ++i)
        points.push_back({100.5 + i % 640, 50.25 + (i * 3) % 480});
    return points;
}

Value strokeValue(const std::vector<Point> &points)
{
    std::vector<Value> items;
    items.reserve(points.size());
    for (const Point &p : points)
        items.push_back(Value::object({{"x", p.x}, {"y", p.y}}));
    return Value::object({{"type", "pen"},
                          {"color", 0xff0000},
                          {"width", 2},
                          {"points", Value::array(std::move(items))}});
}

// 500 chat messages among a dozen people.
struct ChatMessage
{
    std::string sender, text;
    double time;
    std::string recipient;
    // Where sender and recipient stand in chatRoster().
    std::uint32_t senderAt = 0, recipientAt = 0;
};

// "all", then the people: the texts a chat list's messages name.
std::vector<std::string> chatRoster();

std::vector<ChatMessage> chatMessages()
{
    static const char *const people[] = {"Anna Berg",   "Ben Okafor",  "Chen Li",     "Dora Silva",
                                         "Emil Novak",  "Fatima Aziz", "Gus Moreau",  "Hana Sato",
                                         "Ivan Petrov", "Julia Kim",   "Kofi Mensah", "Lea Roth"};
    std::vector<ChatMessage> messages;
    for (int i = 0; i < 500; ++i) {
        messages.push_back({people[i % 12],
                            "Message " + std::to_string(i) + ": could you share slide " +
                                std::to_string(i % 40 + 1) +
                                " again, the sound dropped for a moment",
                            1.7e12 + i * 2500.0, i % 5 ? "all" : people[(i + 3) % 12]});
        messages.back().senderAt = std::uint32_t(1 + i % 12);
        messages.back().recipientAt = i % 5 ? 0 : std::uint32_t(1 + (i + 3) % 12);
    }
    return messages;
}

std::vector<std::string> chatRoster()
{
    std::vector<std::string> roster{"all"};
    for (int i = 0; i < 12; ++i)
        roster.push_back(chatMessages()[std::size_t(i)].sender);
    return roster;
}

Value chatValue(const std::vector<ChatMessage> &messages)
{
    std::vector<Value> items;
    for (const ChatMessage &m : messages) {
        items.push_back(Value::object({{"sender", m.sender},
                                       {"text", m.text},
                                       {"time", m.time},
                                       {"recipient", m.recipient}}));
    }
    return Value::object({{"messages", Value::array(std::move(items))}});
}

// The chat history as the meeting's record holds it: "numberOfMessages", then "to - k",
// "user - k" and "chatMessage - k" for each message k from 1.
struct HistoryEntry
{
    std::string to, user, text;
    // Where to and user stand in the meeting's roster (historyRoster()), as a client that
    // keeps its attendees in a table refers to them.
    std::uint32_t toAt = 0, userAt = 0;
};

// Everyone, then the people by name and by id: the texts a history's messages name.
std::vector<std::string> historyRoster();

std::vector<HistoryEntry> historyEntries()
{
    std::vector<HistoryEntry> entries;
    for (const ChatMessage &m : chatMessages()) {
        std::size_t i = entries.size();
        entries.push_back(
            {i % 5 ? std::string("Everyone") : std::to_string(4711000 + ((i + 3) % 12) * 37),
             m.sender, m.text});
    }
    auto roster = historyRoster();
    for (HistoryEntry &e : entries) {
        e.toAt = std::uint32_t(std::find(roster.begin(), roster.end(), e.to) - roster.begin());
        e.userAt = std::uint32_t(std::find(roster.begin(), roster.end(), e.user) - roster.begin());
    }
    return entries;
}

std::vector<std::string> historyRoster()
{
    std::vector<std::string> roster{"Everyone"};
    for (const ChatMessage &m : chatMessages()) {
        if (std::find(roster.begin(), roster.end(), m.sender) == roster.end())
            roster.push_back(m.sender);
    }
    for (int k = 0; k < 12; ++k)
        roster.push_back(std::to_string(4711000 + k * 37));
    return roster;
}

Value historyValue(const std::vector<HistoryEntry> &entries)
{
    std::vector<Value::Member> members;
    members.emplace_back("numberOfMessages", int(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::string k = std::to_string(i + 1);
        members.emplace_back("to - " + k, entries[i].to);
        members.emplace_back("user - " + k, entries[i].user);
        members.emplace_back("chatMessage - " + k, entries[i].text);
    }
    return Value::object(std::move(members));
}

std::size_t countValues(const Value &v)
{
    std::size_t n = 1;
    for (const auto &item : v.asArray().dense)
        n += countValues(item);
    for (const auto &member : v.asObject().members)
        n += countValues(member.second);
    return n;
}

// The encoders, each with the handles it prepares once for its writer.

class CamMicEncoder
{
public:
    CamMicEncoder(StreamWriter &w, bool pieces) : pieces(pieces)
    {
        for (int i = 0; i < 4; ++i)
            states[std::size_t(i)] = w.name(camMicTexts[i]);
    }
    void operator()(StreamWriter &writer, const std::vector<Slot> &slots) const
    {
        auto w = writer.run();
        // Each slot takes 11 bytes: a new key of 8 and a state by reference.
        w.reserve(slots.size() * 11 + 8);
        w.beginObject();
        // Client ids are the keys of one object: none comes twice, and no value is one.
        if (pieces) {
            for (const Slot &slot : slots) {
                w.uniqueKey(slot.id);
                w.string(states[std::size_t(slot.state)]);
            }
        } else {
            for (const Slot &slot : slots)
                w.uniqueMember(slot.id, states[std::size_t(slot.state)]);
        }
        w.endObject();
    }

private:
    std::array<StreamWriter::Name, 4> states;
    bool pieces;
};

class StrokeEncoder
{
public:
    StrokeEncoder(StreamWriter &w, bool pieces)
        : type(w.name("type")), color(w.name("color")), width(w.name("width")),
          points(w.name("points")), pen(w.name("pen")), x(w.name("x")), y(w.name("y")),
          pieces(pieces)
    {}
    void operator()(StreamWriter &writer, const std::vector<Point> &stroke) const
    {
        auto w = writer.run();
        w.beginObject();
        w.key(type);
        w.string(pen);
        w.key(color);
        w.integer(0xff0000);
        w.key(width);
        w.integer(2);
        w.key(points);
        w.beginArray(stroke.size());
        for (const Point &p : stroke) {
            w.beginObject();
            if (pieces) {
                w.key(x);
                w.number(p.x);
                w.key(y);
                w.number(p.y);
            } else {
                w.member(x, p.x);
                w.member(y, p.y);
            }
            w.endObject();
        }
        w.endArray();
        w.endObject();
    }

private:
    StreamWriter::Name type, color, width, points, pen, x, y;
    bool pieces;
};

// The stroke as a client that keeps its coordinates in one flat list (x0, y0, x1, y1, ...)
// writes it: the rows in one call.
class StrokeRowsEncoder
{
public:
    explicit StrokeRowsEncoder(StreamWriter &w)
        : type(w.name("type")), color(w.name("color")), width(w.name("width")),
          points(w.name("points")), pen(w.name("pen")), xy{w.name("x"), w.name("y")}
    {}
    void operator()(StreamWriter &w, const std::vector<double> &coordinates) const
    {
        w.beginObject();
        w.key(type);
        w.string(pen);
        w.key(color);
        w.integer(0xff0000);
        w.key(width);
        w.integer(2);
        w.key(points);
        w.numberRows(xy, coordinates);
        w.endObject();
    }

private:
    StreamWriter::Name type, color, width, points, pen;
    std::array<StreamWriter::Name, 2> xy;
};

class ChatEncoder
{
public:
    // Texts may repeat ("ok", "thanks"), so they go through the table like any string unless
    // the caller knows better.
    ChatEncoder(StreamWriter &w, bool textsUnique)
        : messagesKey(w.name("messages")), sender(w.name("sender")), text(w.name("text")),
          time(w.name("time")), recipient(w.name("recipient")), unique(textsUnique)
    {}
    void operator()(StreamWriter &writer, const std::vector<ChatMessage> &messages) const
    {
        auto w = writer.run();
        w.beginObject();
        w.key(messagesKey);
        w.beginArray(messages.size());
        for (const ChatMessage &m : messages) {
            w.beginObject();
            w.key(sender);
            w.string(m.sender);
            w.key(text);
            if (unique)
                w.uniqueString(m.text);
            else
                w.string(m.text);
            w.key(time);
            w.number(m.time);
            w.key(recipient);
            w.string(m.recipient);
            w.endObject();
        }
        w.endArray();
        w.endObject();
    }

private:
    StreamWriter::Name messagesKey, sender, text, time, recipient;
    bool unique;
};

// The same list from a client that names people by their place in its roster.
class ChatRosterEncoder
{
public:
    explicit ChatRosterEncoder(StreamWriter &w)
        : messagesKey(w.name("messages")), sender(w.name("sender")), text(w.name("text")),
          time(w.name("time")), recipient(w.name("recipient"))
    {
        for (const std::string &person : chatRoster())
            roster.push_back(w.name(person));
    }
    void operator()(StreamWriter &writer, const std::vector<ChatMessage> &messages) const
    {
        auto w = writer.run();
        w.beginObject();
        w.key(messagesKey);
        w.beginArray(messages.size());
        for (const ChatMessage &m : messages) {
            w.beginObject();
            w.member(sender, roster[m.senderAt]);
            w.member(text, StreamWriter::Unique{m.text});
            w.member(time, m.time);
            w.member(recipient, roster[m.recipientAt]);
            w.endObject();
        }
        w.endArray();
        w.endObject();
    }

private:
    StreamWriter::Name messagesKey, sender, text, time, recipient;
    std::vector<StreamWriter::Name> roster;
};

// The record's keys are numbered, so none comes twice: they go out unique, made in the output
// from a fixed head and the number.
class HistoryEncoder
{
public:
    HistoryEncoder(StreamWriter &w, bool textsUnique)
        : count(w.name("numberOfMessages")), unique(textsUnique)
    {}
    void operator()(StreamWriter &writer, const std::vector<HistoryEntry> &entries) const
    {
        auto w = writer.run();
        w.beginObject();
        w.key(count);
        w.integer(std::int64_t(entries.size()));
        std::uint64_t k = 0;
        for (const HistoryEntry &e : entries) {
            ++k;
            w.uniqueKey("to - ", k);
            w.string(e.to);
            w.uniqueKey("user - ", k);
            w.string(e.user);
            w.uniqueKey("chatMessage - ", k);
            if (unique)
                w.uniqueString(e.text);
            else
                w.string(e.text);
        }
        w.endObject();
    }

private:
    StreamWriter::Name count;
    bool unique;
};

// The same record from a client that names people by their place in its roster: one handle per
// person, prepared with the writer.
class HistoryRosterEncoder
{
public:
    explicit HistoryRosterEncoder(StreamWriter &w) : count(w.name("numberOfMessages"))
    {
        for (const std::string &text : historyRoster())
            roster.push_back(w.name(text));
    }
    void operator()(StreamWriter &writer, const std::vector<HistoryEntry> &entries) const
    {
        auto w = writer.run();
        w.beginObject();
        w.key(count);
        w.integer(std::int64_t(entries.size()));
        StreamWriter::Decimal number(0);
        for (const HistoryEntry &e : entries) {
            ++number;
            w.uniqueMember("to - ", number, roster[e.toAt]);
            w.uniqueMember("user - ", number, roster[e.userAt]);
            w.uniqueMember("chatMessage - ", number, StreamWriter::Unique{e.text});
        }
        w.endObject();
    }

private:
    StreamWriter::Name count;
    std::vector<StreamWriter::Name> roster;
};

const char *const names[] = {"camMicSync1000",
                             "annotation20000Points",
                             "chat500",
                             "chat500, texts known unique",
                             "camMicSync1000, key and value apart",
                             "annotation20000Points, key and value apart",
                             "annotation20000Points, rows of numbers in one call",
                             "chatHistoryRecord500",
                             "chatHistoryRecord500, texts known unique",
                             "chatHistoryRecord500, people from the roster, texts known unique",
                             "chat500, people from the roster, texts known unique"};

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

// Runs encode over the workload's data with one writer kept across iterations.
template<typename Data, typename Encoder>
void run(benchmark::State &state, const Data &data, const Value &value, StreamWriter &w,
         const Encoder &encode)
{
    auto expected = *Writer::encodeAmf3(value);
    encode(w, data);
    auto body = w.body();
    if (!body.ok() || !std::equal(body->begin(), body->end(), expected.begin(), expected.end())) {
        state.SkipWithError("bytes differ from Writer::encodeAmf3");
        return;
    }
    for (auto _ : state) {
        w.clear();
        encode(w, data);
        auto written = w.body();
        benchmark::DoNotOptimize(written);
        benchmark::ClobberMemory();
    }
    report(state, expected.size(), countValues(value));
}

void streamAmf3(benchmark::State &state)
{
    StreamWriter w;
    // Rows as members in one call (key and value), or, from 4 on, as separate pieces.
    switch (state.range(0)) {
    case 0:
    case 4: {
        auto slots = camMicSlots();
        run(state, slots, camMicValue(slots), w, CamMicEncoder(w, state.range(0) == 4));
        break;
    }
    case 1:
    case 5: {
        auto points = strokePoints();
        run(state, points, strokeValue(points), w, StrokeEncoder(w, state.range(0) == 5));
        break;
    }
    case 6: {
        auto points = strokePoints();
        std::vector<double> coordinates;
        for (const Point &p : points) {
            coordinates.push_back(p.x);
            coordinates.push_back(p.y);
        }
        run(state, coordinates, strokeValue(points), w, StrokeRowsEncoder(w));
        break;
    }
    case 7:
    case 8: {
        auto entries = historyEntries();
        run(state, entries, historyValue(entries), w, HistoryEncoder(w, state.range(0) == 8));
        break;
    }
    case 9: {
        auto entries = historyEntries();
        run(state, entries, historyValue(entries), w, HistoryRosterEncoder(w));
        break;
    }
    case 10: {
        auto messages = chatMessages();
        run(state, messages, chatValue(messages), w, ChatRosterEncoder(w));
        break;
    }
    default: {
        auto messages = chatMessages();
        run(state, messages, chatValue(messages), w, ChatEncoder(w, state.range(0) == 3));
        break;
    }
    }
}

Value workloadValue(int which)
{
    switch (which) {
    case 0:
        return camMicValue(camMicSlots());
    case 1:
        return strokeValue(strokePoints());
    case 7:
        return historyValue(historyEntries());
    default:
        return chatValue(chatMessages());
    }
}

// The Writer from the Value form, for the same run.
void encodeValueTree(benchmark::State &state)
{
    Value value = workloadValue(int(state.range(0)));
    Writer writer;
    std::size_t size = 0;
    for (auto _ : state) {
        writer.clear();
        writer.writeAmf3(value);
        size = writer.size();
        benchmark::DoNotOptimize(writer.bytes().data());
        benchmark::ClobberMemory();
    }
    report(state, size, countValues(value));
}

void memcpySameBytes(benchmark::State &state)
{
    Value value = workloadValue(int(state.range(0)));
    auto bytes = *Writer::encodeAmf3(value);
    std::vector<std::uint8_t> target(bytes.size());
    for (auto _ : state) {
        std::memcpy(target.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    report(state, bytes.size(), countValues(value));
}

// The floor under any writer of these bytes from this data: the same bytes stored from the same
// vectors with nothing checked but the room, the references worked out beforehand. The output
// is compared with the Writer's once.
void storeWithoutChecks(benchmark::State &state)
{
    auto store = [](std::uint8_t *at, double v) {
        auto bits = std::bit_cast<std::uint64_t>(v);
        for (int i = 0; i < 8; ++i)
            at[i] = std::uint8_t(bits >> (56 - 8 * i));
    };
    std::vector<std::uint8_t> out(1 << 20);
    std::size_t size = 0;
    Value value;
    auto slots = camMicSlots();
    auto points = strokePoints();
    // Both bodies start the same way: the object marker and its traits, inline.
    const std::uint8_t camMicHead[] = {0x0A, 0x0B, 0x01};
    // type: "pen", color: 0xff0000, width: 2, points: [ n items; the first item inline.
    std::vector<std::uint8_t> strokeHead = *Writer::encodeAmf3(Value::object(
        {{"type", "pen"},
         {"color", 0xff0000},
         {"width", 2},
         {"points", Value::array({Value::object({{"x", points[0].x}, {"y", points[0].y}})})}}));
    strokeHead.pop_back(); // without the end of the object (an array has none)
    std::uint32_t count = std::uint32_t(points.size()) << 1 | 1;
    for (auto _ : state) {
        std::uint8_t *at = out.data();
        std::uint8_t *limit = out.data() + out.size();
        if (state.range(0) == 0) {
            std::memcpy(at, camMicHead, sizeof camMicHead);
            at += sizeof camMicHead;
            // States go out inline the first time, by reference after.
            std::uint8_t states[4] = {};
            std::uint8_t next = 0;
            for (const Slot &slot : slots) {
                std::size_t n = slot.id.size();
                if (limit - at < 64 || n < 8 || n > 16)
                    break;
                at[0] = std::uint8_t(n << 1 | 1);
                // Two overlapping words, as for any short text.
                std::uint64_t head, tail;
                std::memcpy(&head, slot.id.data(), 8);
                std::memcpy(&tail, slot.id.data() + n - 8, 8);
                std::memcpy(at + 1 + n - 8, &tail, 8);
                std::memcpy(at + 1, &head, 8);
                at += 1 + n;
                ++next;
                std::uint8_t &ref = states[int(slot.state)];
                *at++ = 0x06;
                if (ref != 0) {
                    *at++ = ref;
                } else {
                    const char *text = camMicTexts[int(slot.state)];
                    std::size_t length = std::strlen(text);
                    *at++ = std::uint8_t(length << 1 | 1);
                    std::memcpy(at, text, length);
                    at += length;
                    ref = std::uint8_t(next << 1);
                    ++next;
                }
            }
            *at++ = 0x01;
        } else {
            // The array's header in the stroke head carries a count of one; the real one
            // takes three bytes in its place.
            std::size_t before = strokeHead.size() - 25; // where the first item starts
            std::memcpy(at, strokeHead.data(), before - 2);
            at += before - 2;
            at[0] = std::uint8_t((count >> 14) | 0x80);
            at[1] = std::uint8_t(((count >> 7) & 0x7F) | 0x80);
            at[2] = std::uint8_t(count & 0x7F);
            at += 3;
            std::memcpy(at, strokeHead.data() + before - 1, 26);
            at += 26;
            for (std::size_t i = 1; i < points.size(); ++i) {
                if (limit - at < 23)
                    break;
                // Object, traits by reference, x by reference, number, y, number, end.
                at[0] = 0x0A;
                at[1] = 0x01;
                at[2] = 0x0A; // "x" and "y" are strings 5 and 6
                at[3] = 0x05;
                store(at + 4, points[i].x);
                at[12] = 0x0C;
                at[13] = 0x05;
                store(at + 14, points[i].y);
                at[22] = 0x01;
                at += 23;
            }
            *at++ = 0x01;
        }
        size = std::size_t(at - out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    value = state.range(0) == 0 ? camMicValue(slots) : strokeValue(points);
    auto expected = *Writer::encodeAmf3(value);
    if (size != expected.size() || !std::equal(expected.begin(), expected.end(), out.begin()))
        state.SkipWithError("bytes differ from Writer::encodeAmf3");
    report(state, size, countValues(value));
}

// What the chat floors share: the texts that repeat (names, people, recipients) found by their
// two words in a small open table, and the long texts copied in 16-byte pieces, the last
// overlapping the one before, as a writer would copy a chat line without a call.
class FloorTexts
{
public:
    void clear(std::uint32_t next)
    {
        std::memset(table, 0, sizeof table);
        strings = next;
    }
    // A text the body already holds under index.
    void know(std::string_view t, std::uint32_t index)
    {
        std::uint32_t next = strings;
        strings = index;
        find(t);
        strings = next;
    }
    // By reference when known; else inline, and known from now on.
    std::uint8_t *text(std::uint8_t *at, std::string_view t)
    {
        *at++ = 0x06;
        if (const Entry *e = find(t)) {
            std::uint32_t ref = e->index << 1;
            if (ref < 0x80) {
                *at++ = std::uint8_t(ref);
            } else {
                at[0] = std::uint8_t((ref >> 7) | 0x80);
                at[1] = std::uint8_t(ref & 0x7F);
                at += 2;
            }
            return at;
        }
        *at++ = std::uint8_t(t.size() << 1 | 1);
        std::memcpy(at, t.data(), t.size());
        ++strings;
        return at + t.size();
    }
    // A text of 64 to 8,191 bytes that never repeats.
    std::uint8_t *longText(std::uint8_t *at, std::string_view t)
    {
        std::size_t n = t.size();
        std::uint32_t header = std::uint32_t(n) << 1 | 1;
        at[0] = 0x06;
        at[1] = std::uint8_t((header >> 7) | 0x80);
        at[2] = std::uint8_t(header & 0x7F);
        at += 3;
        for (std::size_t k = 0; k + 16 <= n; k += 16)
            std::memcpy(at + k, t.data() + k, 16);
        std::memcpy(at + n - 16, t.data() + n - 16, 16);
        ++strings;
        return at + n;
    }
    // A text written by the caller.
    void count() { ++strings; }

private:
    struct Entry
    {
        std::uint64_t a, b;
        std::uint32_t length, index;
    };
    // The entry of a known text, or nullptr after taking it in under the next index.
    const Entry *find(std::string_view t)
    {
        std::uint64_t a = 0, b = 0;
        std::size_t n = t.size();
        if (n >= 8) {
            std::memcpy(&a, t.data(), 8);
            std::memcpy(&b, t.data() + n - 8, 8);
        } else {
            std::memcpy(&a, t.data(), n);
        }
        std::size_t i = ((a ^ (b * 0x9E3779B97F4A7C15ull) ^ n) * 0xFF51AFD7ED558CCDull) >> 56;
        for (;; i = (i + 1) & 255) {
            Entry &e = table[i];
            if (e.length == n && e.a == a && e.b == b)
                return &e;
            if (e.length == 0) {
                e = Entry{a, b, std::uint32_t(n), strings};
                return nullptr;
            }
        }
    }

    Entry table[256];
    std::uint32_t strings = 0;
};

// The same floor for the chat history: the rows after the first stored with no check but the
// room, what repeats found in a table that does nothing but find short texts. What a writer
// that keeps repeated texts apart cannot beat.
void storeChatWithoutChecks(benchmark::State &state)
{
    auto messages = chatMessages();
    const Value value = chatValue(messages);
    // {messages: [first row]} from the Writer: the head, the first row with its names inline,
    // and the end of the object.
    std::vector<std::uint8_t> head = *Writer::encodeAmf3(Value::object(
        {{"messages",
          Value::array(
              {chatValue({messages[0]}).asObject().members[0].second.asArray().dense[0]})}}));
    head.pop_back();
    // Object, traits, key "messages" (9 bytes), array marker: then the count of one.
    const std::size_t countAt = 3 + 9 + 1;
    const std::uint32_t count = std::uint32_t(messages.size()) << 1 | 1;
    std::vector<std::uint8_t> out(1 << 20);
    std::size_t size = 0;
    FloorTexts texts;
    for (auto _ : state) {
        std::uint8_t *at = out.data();
        std::memcpy(at, head.data(), countAt);
        at += countAt;
        at[0] = std::uint8_t((count >> 7) | 0x80);
        at[1] = std::uint8_t(count & 0x7F);
        at += 2;
        std::memcpy(at, head.data() + countAt + 1, head.size() - countAt - 1);
        at += head.size() - countAt - 1;
        // "messages" 0, "sender" 1, first sender 2, "text" 3, first text 4, "time" 5,
        // "recipient" 6, first recipient 7.
        texts.clear(8);
        texts.know("messages", 0);
        texts.know("sender", 1);
        texts.know(messages[0].sender, 2);
        texts.know("text", 3);
        texts.know("time", 5);
        texts.know("recipient", 6);
        texts.know(messages[0].recipient, 7);
        for (std::size_t i = 1; i < messages.size(); ++i) {
            const ChatMessage &m = messages[i];
            if (out.size() - std::size_t(at - out.data()) < 256 + m.text.size())
                break;
            at[0] = 0x0A;
            at[1] = 0x01; // traits by reference
            at[2] = 0x02; // "sender"
            at = texts.text(at + 3, m.sender);
            *at++ = 0x06; // "text"
            at = texts.longText(at, m.text);
            *at++ = 0x0A; // "time"
            *at++ = 0x05;
            auto bits = std::bit_cast<std::uint64_t>(m.time);
            for (int k = 0; k < 8; ++k)
                at[k] = std::uint8_t(bits >> (56 - 8 * k));
            at += 8;
            *at++ = 0x0C; // "recipient"
            at = texts.text(at, m.recipient);
            *at++ = 0x01;
        }
        *at++ = 0x01;
        size = std::size_t(at - out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    auto expected = *Writer::encodeAmf3(value);
    if (size != expected.size() || !std::equal(expected.begin(), expected.end(), out.begin()))
        state.SkipWithError("bytes differ from Writer::encodeAmf3");
    report(state, size, countValues(value));
}

// And for the chat history as the meeting's record: numbered keys made in the output.
void storeHistoryWithoutChecks(benchmark::State &state)
{
    auto entries = historyEntries();
    const Value value = historyValue(entries);
    std::vector<std::uint8_t> out(1 << 20);
    std::size_t size = 0;
    FloorTexts texts;
    for (auto _ : state) {
        std::uint8_t *at = out.data();
        // {, dynamic anonymous traits, "numberOfMessages": 500
        const std::uint8_t head[] = {0x0A, 0x0B, 0x01, 0x21, 'n', 'u', 'm', 'b', 'e', 'r', 'O',
                                     'f',  'M',  'e',  's',  's', 'a', 'g', 'e', 's', 0x04};
        std::memcpy(at, head, sizeof head);
        at += sizeof head;
        at[0] = std::uint8_t((entries.size() >> 7) | 0x80);
        at[1] = std::uint8_t(entries.size() & 0x7F);
        at += 2;
        texts.clear(1);
        auto key = [&](const char *name, std::size_t length, std::size_t k) {
            std::size_t digits = k >= 100 ? 3 : k >= 10 ? 2 : 1;
            std::size_t n = length + digits;
            *at++ = std::uint8_t(n << 1 | 1);
            std::memcpy(at, name, 16);
            std::uint8_t *d = at + n;
            for (std::size_t v = k; v; v /= 10)
                *--d = std::uint8_t('0' + v % 10);
            at += n;
            texts.count();
        };
        static const char to[16] = "to - ", user[16] = "user - ", message[16] = "chatMessage - ";
        std::size_t k = 0;
        for (const HistoryEntry &e : entries) {
            if (out.size() - std::size_t(at - out.data()) < 256 + e.text.size())
                break;
            ++k;
            key(to, 5, k);
            at = texts.text(at, e.to);
            key(user, 7, k);
            at = texts.text(at, e.user);
            key(message, 14, k);
            at = texts.longText(at, e.text);
        }
        *at++ = 0x01;
        size = std::size_t(at - out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    auto expected = *Writer::encodeAmf3(value);
    if (size != expected.size() || !std::equal(expected.begin(), expected.end(), out.begin()))
        state.SkipWithError("bytes differ from Writer::encodeAmf3");
    report(state, size, countValues(value));
}

} // namespace

BENCHMARK(storeWithoutChecks)->Arg(0)->Arg(1);
BENCHMARK(storeHistoryWithoutChecks)->Arg(7); // the label of record 7
BENCHMARK(storeChatWithoutChecks)->Arg(2);    // the label of record 2
BENCHMARK(streamAmf3)->DenseRange(0, 10);
BENCHMARK(encodeValueTree)->DenseRange(0, 2)->Arg(7);
BENCHMARK(memcpySameBytes)->DenseRange(0, 2)->Arg(7);

BENCHMARK_MAIN();
