// The streaming AMF3 writer against the Writer: records built piece by piece must come out as
// the bytes the Writer makes of the equivalent Value, read back as that Value, and every call
// out of order or past a limit must end in an error rather than in bytes.

#include "AmfTestSupport.h"

#include "rtmp/amf/Markers.h"
#include "rtmp/amf/Reader.h"
#include "rtmp/amf/StreamWriter.h"
#include "rtmp/amf/Writer.h"

#include <QTest>

#include <array>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace rtmp::amf;
using rtmp::Limits;

namespace {

using Write = std::function<void(StreamWriter &)>;

// A body written both ways: piece by piece, and as Values through the Writer, whose tables are
// reset before the value at resetBefore.
struct Record
{
    // Called four times for a row of sameBytesAsWriter, so it has to build the same record each
    // time: it makes its handles anew from the writer it is given and leaves what it captured
    // unchanged.
    Write write;
    // The top-level values of the body, in the order in which write produces them. The order of
    // members inside them counts too, since the comparison is by bytes.
    std::vector<Value> values;
    // An index into values; -1 matches no index, so the Writer's tables last through the whole
    // body. A row that sets it has to call resetReferences at the same place in write.
    int resetBefore = -1;
};

using LimitedWrite = std::function<void(StreamWriter &, bool over)>;

} // namespace

// Qt keeps the test data in QVariants, which need these declarations for types it does not know.
// The macro must stand outside every namespace, which is why the unnamed namespace closes above
// and opens again below.
Q_DECLARE_METATYPE(Record)
Q_DECLARE_METATYPE(Write)
Q_DECLARE_METATYPE(LimitedWrite)
Q_DECLARE_METATYPE(rtmp::Limits)

namespace {

// The reference bytes for a record. One Writer takes the values in turn, so a string written in
// the first value is a reference in the second unless the tables are reset between them. A failure
// gives an empty vector, which sameBytesAsWriter rejects before it compares anything.
std::vector<std::uint8_t> writerBytes(const Record &record)
{
    // Stays alive for the whole loop, because its tables have to carry over from value to value
    // just as those of the StreamWriter do.
    Writer writer;
    for (std::size_t i = 0; i < record.values.size(); ++i) {
        // The reset comes before the value of that index: with resetBefore 1, value 0 is written
        // with fresh tables, then value 1 with fresh ones again.
        if (int(i) == record.resetBefore)
            writer.resetAmf3References();
        // An empty result stands for failure here, so a record without values could not be told
        // from one that the Writer refused.
        if (!writer.writeAmf3(record.values[i]).ok())
            return {};
    }
    return writer.take();
}

// The same pieces through a Run of the writer, or through the writer itself.
template<typename Pieces>
void inRunOrNot(StreamWriter &writer, bool inRun, const Pieces &pieces)
{
    // A Run and a StreamWriter are different types, so the pieces have to be a generic lambda
    // taking auto &. Handles must exist before this call, since making one while a run is open is
    // an error.
    if (inRun) {
        // The run ends with this block, before the caller asks for the body; a writer whose run is
        // still open would refuse to give it.
        auto run = writer.run();
        pieces(run);
    } else {
        pieces(writer);
    }
}

// Runs the pieces and returns the finished body. What the single calls return is not looked at:
// the first error stays in the writer and makes body() fail, which comes back as an empty vector,
// and the caller then finds the reason in status().
std::vector<std::uint8_t> streamBytes(StreamWriter &writer, const Write &write)
{
    write(writer);
    auto body = writer.body();
    if (!body.ok())
        return {};
    // Copied out, since the caller goes on to clear the writer, fill it again and take from it
    // while it still compares against these bytes.
    return std::vector<std::uint8_t>(body->begin(), body->end());
}

// What a reader makes of a value: integers beyond 29 bits travel as numbers.
Value travelled(const Value &value)
{
    namespace m3 = markers::amf3;
    // AMF3 integers run from -2^28 to 2^28 - 1. So 268435455 stays an integer, while 268435456 has
    // to be expected back as the number 268435456.0.
    if (value.isInteger() &&
        (value.asInteger() < m3::IntegerMin || value.asInteger() > m3::IntegerMax))
        return Value(double(value.asInteger()));
    // An integer out of range may sit at any depth, so containers are copied and walked item by
    // item. The caller's value is left as it was.
    if (value.isArray()) {
        Value copy = value;
        for (Value &item : copy.mutableArray().dense)
            item = travelled(item);
        return copy;
    }
    // Sealed and dynamic members sit in the same list, so one loop covers typed and anonymous
    // objects; keys and class names are unaffected.
    if (value.isObject()) {
        Value copy = value;
        for (auto &member : copy.mutableObject().members)
            member.second = travelled(member.second);
        return copy;
    }
    // Strings, doubles, dates, byte arrays and the like come back as they went out.
    return value;
}

// The records a meeting sends most, as the client holds them.

struct Slot
{
    std::string id;
    // An index into camMicStates, so it has to stay within 0 to 3.
    int state;
};

// Only four texts serve a thousand members: the body holds each once in full and refers back to it
// afterwards, which is what handles are meant to make quick.
const char *const camMicStates[] = {"true,false", "false,true", "true,true", "false,false"};

// Shared ownership lets the closures in the test rows hold the list after the function that made
// the rows has returned, without copying a thousand entries whenever a Record is copied.
std::shared_ptr<std::vector<Slot>> camMicSlots()
{
    auto clients = std::make_shared<std::vector<Slot>>();
    // The ids run from c4711000 to c4747963 in steps of 37. They are all different, as uniqueKey
    // requires, and all eight characters long. The states come in the order 0, 3, 2, 1 and then
    // repeat, so all four are in use after four entries.
    for (int i = 0; i < 1000; ++i)
        clients->push_back(
            {std::string("c").append(std::to_string(4711000 + i * 37)), (i * 7) % 4});
    return clients;
}

// The members follow the order of the list, since the streamed records walk the same list and have
// to meet the same texts in the same order.
Value camMicValue(const std::vector<Slot> &clients)
{
    std::vector<Value::Member> members;
    for (const Slot &slot : clients)
        members.emplace_back(slot.id, camMicStates[slot.state]);
    return Value::object(std::move(members));
}

// One row of two numbers under the keys x and y.
struct Point
{
    double x, y;
};

// Twenty thousand points, enough that the cost and the correctness of repeated keys dominate the
// body. The halves and quarters are exact in a double: point 0 is (100.5, 50.25) and point 1 is
// (101.5, 53.25).
std::shared_ptr<std::vector<Point>> strokePoints()
{
    auto points = std::make_shared<std::vector<Point>>();
    for (int i = 0; i < 20000; ++i)
        points->push_back({100.5 + i % 640, 50.25 + (i * 3) % 480});
    return points;
}

// The order type, color, width, points has to be kept by the rows that stream a stroke. The color
// 0xff0000 is 16711680, well inside the 29-bit range, so it goes out as an integer.
Value strokeValue(const std::vector<Point> &points)
{
    std::vector<Value> items;
    for (const Point &p : points)
        items.push_back(Value::object({{"x", p.x}, {"y", p.y}}));
    return Value::object({{"type", "pen"},
                          {"color", 0xff0000},
                          {"width", 2},
                          {"points", Value::array(std::move(items))}});
}

// The recipient is either the text all or one of the senders' names, so the two columns share
// strings in the table.
struct ChatMessage
{
    std::string sender, text;
    double time;
    std::string recipient;
};

std::shared_ptr<std::vector<ChatMessage>> chatMessages()
{
    // Twelve names for 500 messages: beyond their first use they are references.
    static const char *const people[] = {"Anna Berg",   "Ben Okafor",  "Chen Li",     "Dora Silva",
                                         "Emil Novak",  "Fatima Aziz", "Gus Moreau",  "Hana Sato",
                                         "Ivan Petrov", "Julia Kim",   "Kofi Mensah", "Lea Roth"};
    auto messages = std::make_shared<std::vector<ChatMessage>>();
    // Every fifth message goes to one person, the rest to all. Message 0 goes from people[0] to
    // people[3], so when people[3] first sends, in message 3, the name is already in the table by
    // way of a recipient.
    for (int i = 0; i < 500; ++i) {
        // The message number stands in the text, which makes each text different from the others.
        // The row that passes the texts as unique depends on that.
        messages->push_back({people[i % 12],
                             "Message " + std::to_string(i) + ": could you share slide " +
                                 std::to_string(i % 40 + 1) +
                                 " again, the sound dropped for a moment",
                             1.7e12 + i * 2500.0, i % 5 ? "all" : people[(i + 3) % 12]});
    }
    return messages;
}

// Members come in the order sender, text, time, recipient, and the array hangs under a single key,
// exactly as the chat rows stream it.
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

// The Value for an object begun with dynamic traits: the sealed values come first in the order of
// the traits, then the keyed members. Sealed a and b with dynamic c correspond to two values
// without keys followed by key c and its value.
Value typedDynamic(std::string className, std::vector<Value::Member> sealed,
                   std::vector<Value::Member> dynamic)
{
    Value value = Value::typedObject(std::move(className), std::move(sealed));
    Value::Object &object = value.mutableObject();
    object.dynamic = true;
    // Appended behind the sealed ones; in front of them they would shift the sealed values against
    // their names.
    for (auto &member : dynamic)
        object.members.push_back(std::move(member));
    return value;
}

// Objects nested depth deep, or arrays of one item.
void nest(StreamWriter &w, int depth, bool arrays)
{
    // A depth of 4 opens four containers inside one another. An error on the way in needs no
    // handling here, since the calls after it are refused and the first error stays.
    for (int i = 0; i < depth; ++i) {
        if (arrays) {
            w.beginArray(1);
        } else {
            w.beginObject();
            w.key("k");
        }
    }
    // The innermost container still owes a value: its array has announced one item, or its key is
    // open. Without this the first end call would be the error instead of the depth.
    w.null();
    // All the containers are of one kind, so closing them from the inside out takes just the
    // count.
    for (int i = 0; i < depth; ++i) {
        if (arrays)
            w.endArray();
        else
            w.endObject();
    }
}

} // namespace

// Qt Test runs the private slots one after another. A slot ending in _data fills the table for the
// slot of the same name, which then runs once for each row; the two slots without such a partner
// run once.
class tst_AmfStreamWriter : public QObject
{
    Q_OBJECT

private slots:
    void sameBytesAsWriter_data();
    void sameBytesAsWriter();
    void uniqueTextRepeatedStillReadsBack();
    void handlesBelongToOneWriter();
    void misuse_data();
    void misuse();
    void limits_data();
    void limits();
};

void tst_AmfStreamWriter::sameBytesAsWriter_data()
{
    // One column suffices, because a Record carries both the streamed pieces and the Values they
    // must match.
    QTest::addColumn<Record>("record");

    auto clients = camMicSlots();
    QTest::addRow("cam/mic sync, unique keys and state handles")
        << Record{[clients](StreamWriter &w) {
                      // Making a name writes nothing. The Writer puts a state into the body at its
                      // first use, so the handles made here must not show in the bytes until
                      // string() takes them.
                      StreamWriter::Name states[4];
                      for (int i = 0; i < 4; ++i)
                          states[i] = w.name(camMicStates[i]);
                      // A member takes 11 bytes here: one for the key's length, eight for the key,
                      // one marker and one byte of reference. The first uses of the four states
                      // add 40 bytes and the object itself 4, so the body of 11,044 bytes outgrows
                      // the 11,016 reserved, and output has to be able to grow past a reservation.
                      w.reserve(clients->size() * 11 + 16);
                      w.beginObject();
                      for (const Slot &slot : *clients) {
                          // The caller promises that this text is new, but it still takes a place
                          // in the string table. Here the first key gets index 0 and its state
                          // index 1, so the fifth member, with the same state again, refers to
                          // index 1.
                          w.uniqueKey(slot.id);
                          w.string(states[slot.state]);
                      }
                      w.endObject();
                  },
                  {camMicValue(*clients)}};
    // The same record without handles or promises: repeated states have to be found by their
    // content, and the bytes may not differ.
    QTest::addRow("cam/mic sync, plain strings")
        << Record{[clients](StreamWriter &w) {
                      w.beginObject();
                      for (const Slot &slot : *clients) {
                          w.key(slot.id);
                          w.string(camMicStates[slot.state]);
                      }
                      w.endObject();
                  },
                  {camMicValue(*clients)}};

    QTest::addRow("cam/mic sync through a run")
        << Record{[clients](StreamWriter &writer) {
                      // Handles come before the run, because the writer itself may not be called
                      // while one is open.
                      StreamWriter::Name states[4];
                      for (int i = 0; i < 4; ++i)
                          states[i] = writer.name(camMicStates[i]);
                      // The run closes when it goes out of scope at the end of the closure, before
                      // streamBytes asks for the body.
                      auto w = writer.run();
                      w.reserve(clients->size() * 11 + 16);
                      w.beginObject();
                      for (const Slot &slot : *clients) {
                          w.uniqueKey(slot.id);
                          w.string(states[slot.state]);
                      }
                      w.endObject();
                  },
                  {camMicValue(*clients)}};

    // uniqueMember writes the key and the value in one call, and has to produce what uniqueKey
    // followed by string produces.
    QTest::addRow("cam/mic sync, members in one call")
        << Record{[clients](StreamWriter &writer) {
                      StreamWriter::Name states[4];
                      for (int i = 0; i < 4; ++i)
                          states[i] = writer.name(camMicStates[i]);
                      auto w = writer.run();
                      w.beginObject();
                      for (const Slot &slot : *clients)
                          w.uniqueMember(slot.id, states[slot.state]);
                      w.endObject();
                      // And the writer's own, after the run.
                      w.close();
                      // A second top-level value, written by the writer itself once the run is
                      // closed. The states that the run put into the table have to be known here,
                      // so states[0] and states[1] go out as references.
                      writer.beginObject();
                      writer.uniqueMember("c1", states[0]);
                      // Names can be made again now that no run is open, even in the middle of an
                      // object.
                      writer.member(writer.name("c2"), states[1]);
                      writer.member(writer.name("c3"), 0.5);
                      writer.endObject();
                  },
                  {camMicValue(*clients),
                   Value::object({{"c1", camMicStates[0]}, {"c2", camMicStates[1]}, {"c3", 0.5}})}};

    auto points = strokePoints();
    QTest::addRow("annotation stroke, members in one call")
        << Record{[points](StreamWriter &writer) {
                      // All handles are made up front, since none can be made once the run below
                      // is open.
                      auto x = writer.name("x"), y = writer.name("y"), pen = writer.name("pen");
                      auto type = writer.name("type");
                      auto w = writer.run();
                      w.beginObject();
                      w.member(type, pen); // both new: written in full
                      w.key("color");
                      w.integer(0xff0000);
                      w.key("width");
                      w.integer(2);
                      w.key("points");
                      // The number of items has to be known when the array begins, as AMF3 puts it
                      // in front of them; endArray checks it against the items written.
                      w.beginArray(points->size());
                      for (const Point &p : *points) {
                          // From the second point on both keys are references, so nearly the whole
                          // body comes from these four calls.
                          w.beginObject();
                          w.member(x, p.x);
                          w.member(y, p.y);
                          w.endObject();
                      }
                      w.endArray();
                      w.endObject();
                      // Keys and values share one string table. type went in at index 0 and pen at
                      // index 1, so here the former value serves as a key and the former key as a
                      // value, both as references.
                      w.beginObject();
                      w.member(pen, type);
                      // The key is new while the value is known, so one call has to mix full text
                      // with a reference.
                      w.uniqueMember("q", pen);
                      w.endObject();
                  },
                  {strokeValue(*points), Value::object({{"pen", "type"}, {"q", "pen"}})}};
    QTest::addRow("annotation stroke through a run") << Record{
        [points](StreamWriter &writer) {
            auto x = writer.name("x"), y = writer.name("y"), type = writer.name("type");
            auto width = writer.name("width");
            // Traits, like names, are made before the run. These have one sealed member, a, and
            // accept further members after it.
            auto t = writer.traits("T", {"a"}, true);
            auto w = writer.run();
            w.beginObject();
            // Handles, plain keys and unique texts alternate in this row, so that the run has to
            // keep one table for the three ways of writing a string.
            w.key(type);
            w.uniqueString("pen");
            w.key("color");
            w.integer(0xff0000);
            w.key(width);
            // 2^40 does not fit in 29 bits, so integer() has to fall back to a number. The
            // expected value below holds a double for the same reason.
            w.integer(std::int64_t(1) << 40);
            w.key("points");
            w.beginArray(points->size());
            for (const Point &p : *points) {
                w.beginObject();
                w.key(x);
                w.number(p.x);
                w.key(y);
                w.number(p.y);
                w.endObject();
            }
            w.endArray();
            w.key("flags");
            // Six items, each of a different kind, to take a run through the values that the
            // stroke itself does not use.
            w.beginArray(6);
            w.null();
            w.undefined();
            w.boolean(true);
            w.date(5);
            w.byteArray({});
            w.beginObject(t);
            // The first value of the object belongs to the sealed member and takes no key. Its
            // text was the first key of the stroke, so it goes out as a reference.
            w.string(type);
            w.key(x);
            // An empty string has nothing to refer to, so the promise of uniqueness has to leave
            // the table alone.
            w.uniqueString("");
            w.endObject();
            w.endArray();
            w.endObject();
        },
        {[&points] {
            // Starts from the plain stroke and changes two members. set has to replace width where
            // it stands and append flags at the end, since any other order of members would give
            // other bytes.
            Value value = strokeValue(*points);
            value.set("width", Value(double(std::int64_t(1) << 40)));
            value.set("flags",
                      Value::array({nullptr, Value(), true, Value::date(5), Value::byteArray({}),
                                    typedDynamic("T", {{"a", "type"}}, {{"x", ""}})}));
            return value;
        }()}};
    // Handles made on the spot, between the calls that write. Outside a run this is allowed even
    // while an object or array is open.
    QTest::addRow("annotation stroke, name handles") << Record{[points](StreamWriter &w) {
                                                                   auto x = w.name("x"),
                                                                        y = w.name("y");
                                                                   w.beginObject();
                                                                   w.key(w.name("type"));
                                                                   w.string("pen");
                                                                   w.key(w.name("color"));
                                                                   w.integer(0xff0000);
                                                                   w.key(w.name("width"));
                                                                   w.integer(2);
                                                                   w.key(w.name("points"));
                                                                   w.beginArray(points->size());
                                                                   for (const Point &p : *points) {
                                                                       w.beginObject();
                                                                       w.key(x);
                                                                       w.number(p.x);
                                                                       w.key(y);
                                                                       w.number(p.y);
                                                                       w.endObject();
                                                                   }
                                                                   w.endArray();
                                                                   w.endObject();
                                                               },
                                                               {strokeValue(*points)}};
    // Without handles the keys x and y are looked up by content 20,000 times each, and must still
    // come out as the same references.
    QTest::addRow("annotation stroke, plain keys") << Record{[points](StreamWriter &w) {
                                                                 w.beginObject();
                                                                 w.key("type");
                                                                 w.string("pen");
                                                                 w.key("color");
                                                                 w.integer(0xff0000);
                                                                 w.key("width");
                                                                 w.integer(2);
                                                                 w.key("points");
                                                                 w.beginArray(points->size());
                                                                 for (const Point &p : *points) {
                                                                     w.beginObject();
                                                                     w.key("x");
                                                                     w.number(p.x);
                                                                     w.key("y");
                                                                     w.number(p.y);
                                                                     w.endObject();
                                                                 }
                                                                 w.endArray();
                                                                 w.endObject();
                                                             },
                                                             {strokeValue(*points)}};

    auto chat = chatMessages();
    // The same body twice. Declaring the texts unique may spare a lookup but may not change a
    // byte.
    for (bool unique : {false, true}) {
        QTest::addRow(unique ? "chat history, texts known unique" : "chat history")
            << Record{[chat, unique](StreamWriter &w) {
                          auto sender = w.name("sender"), text = w.name("text"),
                               time = w.name("time"), recipient = w.name("recipient");
                          // The most frequent recipient gets a handle; the others go through plain
                          // string().
                          auto all = w.name("all");
                          w.beginObject();
                          w.key("messages");
                          w.beginArray(chat->size());
                          for (const ChatMessage &m : *chat) {
                              w.beginObject();
                              w.key(sender);
                              w.string(m.sender);
                              w.key(text);
                              // Both branches have to enter the text into the table. If the unique
                              // one did not, the references after it would point at the wrong
                              // strings.
                              if (unique)
                                  w.uniqueString(m.text);
                              else
                                  w.string(m.text);
                              w.key(time);
                              w.number(m.time);
                              w.key(recipient);
                              // The handle and the plain names meet in one column. A name may have
                              // entered the table as a sender, as a recipient, or through neither
                              // yet, and each case has to give what the Writer gives.
                              if (m.recipient == "all")
                                  w.string(all);
                              else
                                  w.string(m.recipient);
                              w.endObject();
                          }
                          w.endArray();
                          w.endObject();
                      },
                      {chatValue(*chat)}};
    }

    // Just sender and all have handles here; the other keys are found by content within the run.
    QTest::addRow("chat history through a run") << Record{[chat](StreamWriter &writer) {
                                                              auto sender = writer.name("sender"),
                                                                   all = writer.name("all");
                                                              auto w = writer.run();
                                                              w.beginObject();
                                                              w.key("messages");
                                                              w.beginArray(chat->size());
                                                              for (const ChatMessage &m : *chat) {
                                                                  w.beginObject();
                                                                  w.key(sender);
                                                                  w.string(m.sender);
                                                                  w.key("text");
                                                                  w.string(m.text);
                                                                  w.key("time");
                                                                  w.number(m.time);
                                                                  w.key("recipient");
                                                                  if (m.recipient == "all")
                                                                      w.string(all);
                                                                  else
                                                                      w.string(m.recipient);
                                                                  w.endObject();
                                                              }
                                                              w.endArray();
                                                              w.endObject();
                                                          },
                                                          {chatValue(*chat)}};

    // Checks that an ending container gives back the state of the one around it: after the inner
    // array ends the object goes on with d, and after that object ends the outer one goes on with
    // e.
    QTest::addRow("nested objects and arrays") << Record{
        [](StreamWriter &w) {
            w.beginObject();
            w.key("a");
            w.beginObject();
            w.key("b");
            // Three items: the integer, the object holding an empty array, and the array holding
            // an empty array. A nested container counts as one item, whatever it contains.
            w.beginArray(3);
            w.integer(1);
            w.beginObject();
            w.key("c");
            w.beginArray(0);
            w.endArray();
            w.endObject();
            w.beginArray(1);
            w.beginArray(0);
            w.endArray();
            w.endArray();
            w.endArray();
            // The array just closed was the value of b, so the object is ready for its next key.
            w.key("d");
            w.null();
            w.endObject();
            w.key("e");
            w.boolean(true);
            w.key("f");
            // Undefined is what a default Value stands for, and differs from the null above.
            w.undefined();
            w.key("g");
            w.boolean(false);
            w.endObject();
        },
        {Value::object(
            {{"a", Value::object({{"b", Value::array({1, Value::object({{"c", Value::array()}}),
                                                      Value::array({Value::array()})})},
                                  {"d", nullptr}})},
             {"e", true},
             {"f", Value()},
             {"g", false}})}};

    {
        namespace m3 = markers::amf3;
        // AMF3 stores these integers in one to four bytes. One byte reaches 127, two reach 0x3FFF,
        // three reach 0x1FFFFF, and four the rest, with negative ones among them. The pairs stand
        // on either side of those borders and of both ends of the 29-bit range, past which a
        // double is written. -2^53 is still exact as a double.
        std::vector<std::int64_t> edges = {0,
                                           1,
                                           -1,
                                           127,
                                           128,
                                           0x3FFF,
                                           0x4000,
                                           0x1FFFFF,
                                           0x200000,
                                           m3::IntegerMax - 1,
                                           m3::IntegerMax,
                                           m3::IntegerMax + 1,
                                           m3::IntegerMin + 1,
                                           m3::IntegerMin,
                                           m3::IntegerMin - 1,
                                           std::numeric_limits<std::int32_t>::max(),
                                           std::numeric_limits<std::int32_t>::min(),
                                           std::int64_t(1) << 40,
                                           -(std::int64_t(1) << 53)};
        std::vector<Value> items;
        for (std::int64_t v : edges)
            items.emplace_back(v); // beyond 32 bits a Number, as the Value type keeps it
        QTest::addRow("integers around the 29-bit range") << Record{[edges](StreamWriter &w) {
                                                                        w.beginArray(edges.size());
                                                                        for (std::int64_t v : edges)
                                                                            w.integer(v);
                                                                        w.endArray();
                                                                    },
                                                                    {Value::array(items)}};
    }

    QTest::addRow("empty strings are never in the table")
        << Record{[](StreamWriter &w) {
                      // Three ways of writing an empty string come before the first a. If any of
                      // them took a place in the table, a would not be at index 0 and the
                      // reference for the second a would be wrong.
                      w.beginArray(7);
                      w.string("");
                      w.uniqueString("");
                      w.string(w.name(""));
                      w.string("a");
                      w.string("a");
                      // An empty string is fine as a value; as a key it is refused, which the
                      // misuse rows check.
                      w.beginObject();
                      w.key("k");
                      w.string("");
                      w.endObject();
                      w.string(w.name(""));
                      w.endArray();
                  },
                  {Value::array({"", "", "", "a", "a", Value::object({{"k", ""}}), ""})}};

    QTest::addRow("repeated strings, handles and plain mixed") << Record{
        [](StreamWriter &w) {
            // The three handles exist before any of their texts is written. a enters the table at
            // index 0 through the plain call, b at 1 through its handle, c at 2 as a plain key,
            // and d at 3.
            auto a = w.name("a"), b = w.name("b"), c = w.name("c");
            w.beginArray(8);
            w.string("a");
            w.string(a); // found among the plain ones
            w.string(b); // new, then found by the plain ones
            w.string("b");
            // Keys and values of the same text: c is new as a key and a reference right after it
            // as a value, while a and b are references in both places.
            w.beginObject();
            w.key("c");
            w.string(c);
            w.key(a);
            w.string("a");
            w.key(b);
            w.string(b);
            w.endObject();
            w.string(w.name("b")); // the same handle again
            w.string("c");
            w.uniqueString("d");
            w.endArray();
        },
        {Value::array({"a", "a", "b", "b", Value::object({{"c", "c"}, {"a", "a"}, {"b", "b"}}), "b",
                       "c", "d"})}};

    // A writer may guess that a row repeats the keys of the one before, but the guess may not
    // show. These rows swap the keys, leave one out, and have none at all.
    QTest::addRow("rows in other member orders") << Record{
        [](StreamWriter &w) {
            auto x = w.name("x"), y = w.name("y");
            w.beginArray(4);
            w.beginObject();
            w.key(x);
            w.integer(1);
            w.key(y);
            w.integer(2);
            w.endObject();
            // y comes first in this row, so its index has to come from the key itself and not from
            // its position in the previous row.
            w.beginObject();
            w.key(y);
            w.integer(3);
            w.key(x);
            w.integer(4);
            w.endObject();
            w.beginObject();
            // A plain key where the earlier rows used a handle; it has to find the same entry.
            w.key("x");
            w.integer(5);
            w.endObject();
            // An object without members still has its header and its end, and takes a place among
            // the objects.
            w.beginObject();
            w.endObject();
            w.endArray();
        },
        {Value::array({Value::object({{"x", 1}, {"y", 2}}), Value::object({{"y", 3}, {"x", 4}}),
                       Value::object({{"x", 5}}), Value::object()})}};

    QTest::addRow("typed objects, new traits for another member order")
        << Record{[](StreamWriter &w) {
                      // Five sets of traits that differ in class name, in the order of the
                      // members, or in being dynamic. Each is written in full at its first use and
                      // as a reference later, so mixing two of them up would give the values to
                      // the wrong members.
                      auto ab = w.traits("T", {"a", "b"}, false);
                      auto ba = w.traits("T", {"b", "a"}, false);
                      auto abDynamic = w.traits("T", {"a", "b"}, true);
                      auto empty = w.traits("U", {}, false);
                      auto anonymousSealed = w.traits("", {"a"}, false);
                      w.beginArray(8);
                      w.beginObject(ab);
                      w.integer(1);
                      w.integer(2);
                      w.endObject();
                      w.beginObject(ba);
                      w.integer(3);
                      w.integer(4);
                      w.endObject();
                      // ab was written first, so this object has to refer to traits 0. Its two
                      // values repeat the member names, which the traits already put into the
                      // string table, and therefore go out as references too.
                      w.beginObject(w.traits("T", {"a", "b"}, false)); // asked for again: the same
                      w.string("a");
                      w.string("b");
                      w.endObject();
                      // Two sealed values without keys, then a keyed member. Not before both
                      // sealed values are written is a key accepted.
                      w.beginObject(abDynamic);
                      w.integer(5);
                      w.integer(6);
                      w.key("c");
                      w.integer(7);
                      w.endObject();
                      // No sealed members and not dynamic, so the object consists of its header
                      // alone.
                      w.beginObject(empty);
                      w.endObject();
                      // Without a class name but with a sealed member, so it must not be taken for
                      // the ordinary anonymous object.
                      w.beginObject(anonymousSealed);
                      // T is known as a class name: class names, member names and values share the
                      // string table.
                      w.string("T");
                      w.endObject();
                      // Known traits again, and no keyed member this time. A dynamic object still
                      // has to mark the end of its members.
                      w.beginObject(abDynamic);
                      w.null();
                      w.null();
                      w.endObject();
                      w.beginObject();
                      w.key("T");
                      w.string("U");
                      w.endObject();
                      w.endArray();
                  },
                  {Value::array({Value::typedObject("T", {{"a", 1}, {"b", 2}}),
                                 Value::typedObject("T", {{"b", 3}, {"a", 4}}),
                                 Value::typedObject("T", {{"a", "a"}, {"b", "b"}}),
                                 typedDynamic("T", {{"a", 5}, {"b", 6}}, {{"c", 7}}),
                                 Value::typedObject("U", {}), Value::typedObject("", {{"a", "T"}}),
                                 typedDynamic("T", {{"a", nullptr}, {"b", nullptr}}, {}),
                                 Value::object({{"T", "U"}})})}};

    {
        // Enough strings that references take two and three bytes, handles among them.
        std::vector<Value> items;
        // A string reference is its index shifted left by one bit. Index 63 gives 126 and fits in
        // one byte, 64 gives 128 and needs two; 8191 gives 16382 and still fits in two, 8192 gives
        // 16384 and needs three.
        for (int i = 0; i < 10000; ++i)
            items.emplace_back("s" + std::to_string(i));
        // The first and last string, and those on either side of both borders.
        for (int i : {0, 63, 64, 65, 8191, 8192, 9999})
            items.emplace_back("s" + std::to_string(i));
        items.push_back(Value::object({{"s70", "s9000"}, {"s9001", "s63"}}));
        QTest::addRow("references of one, two and three bytes")
            << Record{[](StreamWriter &w) {
                          // 10,000 new strings, seven references and one object.
                          w.beginArray(10008);
                          for (int i = 0; i < 10000; ++i)
                              w.string("s" + std::to_string(i));
                          // These handles are made after their texts were written as plain
                          // strings, so each has to find the entry that is already there.
                          for (int i : {0, 63, 64, 65, 8191, 8192, 9999})
                              w.string(w.name("s" + std::to_string(i)));
                          w.beginObject();
                          w.key(w.name("s70"));
                          w.string(w.name("s9000"));
                          w.key("s9001");
                          w.string("s63");
                          w.endObject();
                          w.endArray();
                      },
                      {Value::array(items)}};
    }

    {
        // With its lowest bit marking inline text, the length of medium gives 201 and takes two
        // bytes, that of large gives 140001 and takes three.
        std::string medium(100, 'm'), large(70000, 'l');
        // One odd character near the front keeps the long text from being the same byte
        // throughout.
        large[123] = 'x';
        QTest::addRow("long strings") << Record{
            [medium, large](StreamWriter &w) {
                w.beginArray(7);
                w.string(medium);
                w.string(w.name(medium));
                w.string(large);
                // Differs from large in its last character alone. A comparison that looked at the
                // beginning only would take the two for one text.
                w.uniqueString(large + "#");
                w.beginObject();
                // A long text known as a value comes back as a key, as a reference.
                w.key(medium);
                w.string(medium + "!");
                w.uniqueKey(large + "?");
                // The handle is made after the plain string of the same text and has to refer to
                // it.
                w.string(w.name(medium + "!"));
                w.endObject();
                w.string(w.name(large));
                w.string(large + "!");
                w.endArray();
            },
            {Value::array({medium, medium, large, large + "#",
                           Value::object({{medium, medium + "!"}, {large + "?", medium + "!"}}),
                           large, large + "!"})}};
    }

    {
        std::vector<std::uint8_t> bytes = {0, 1, 2, 0xFF};
        // -0.0 equals 0.0 in a comparison of doubles, so it takes the comparison of bytes to show
        // that the sign is kept.
        std::vector<double> doubles = {1.5, -0.0, 1e300};
        Value vector(Value::DoubleVector{doubles, true});
        QTest::addRow("dates, byte arrays and vectors count as objects")
            << Record{[bytes, doubles](StreamWriter &w) {
                          // Empty byte arrays and empty vectors are among the items, so that a
                          // length of zero is covered for both.
                          w.beginArray(6);
                          w.date(1.7e12);
                          w.byteArray(bytes);
                          w.byteArray({});
                          w.doubleVector(doubles, true);
                          w.doubleVector({});
                          w.beginObject();
                          w.key("when");
                          w.date(-1);
                          w.endObject();
                          w.endArray();
                      },
                      {Value::array({Value::date(1.7e12), Value::byteArray(bytes),
                                     Value::byteArray({}), vector, Value(Value::DoubleVector{}),
                                     Value::object({{"when", Value::date(-1)}})})}};
    }

    QTest::addRow("tables last across top-level values") << Record{
        [](StreamWriter &w) {
            // Five values follow one another without a container around them. The a of the second
            // serves as the key of the third, and b goes from inside the third to the top level.
            auto a = w.name("a");
            w.number(0.5);
            w.string("a");
            w.beginObject();
            w.key(a);
            w.string(w.name("b"));
            w.endObject();
            w.string("b");
            w.beginObject();
            w.endObject();
        },
        {Value(0.5), Value("a"), Value::object({{"a", "b"}}), Value("b"), Value::object()}};

    QTest::addRow("tables reset between top-level values")
        << Record{[](StreamWriter &w) {
                      // The handle is made once and used on both sides of the reset. After the
                      // reset its text has to be written in full again, and the plain a behind it
                      // has to find that new entry, not the old one.
                      auto a = w.name("a");
                      w.beginObject();
                      w.key(a);
                      w.string(a);
                      w.endObject();
                      w.resetReferences();
                      w.beginObject();
                      w.key(a);
                      w.string("a");
                      w.endObject();
                  },
                  {Value::object({{"a", "a"}}), Value::object({{"a", "a"}})},
                  1};

    {
        // What the last row of this function expects, the long array of scalars. The blocks in
        // between declare their own lists; the loop here and the one in that row have to agree
        // case by case.
        std::vector<Value> items;
        for (int i = 0; i < 1000; ++i) {
            switch (i % 4) {
            case 0:
                items.emplace_back(i * 0.25);
                break;
            case 1:
                items.emplace_back(i % 3 == 0);
                break;
            case 2:
                items.emplace_back(nullptr);
                break;
            default:
                items.emplace_back(Value());
                break;
            }
        }
        // Numbered keys, made in the output, through a Run and without; long unique keys.
        {
            // Numbers of one to twenty digits, among them both sides of 9 to 10 and 99 to 100, and
            // the largest that 64 bits hold.
            const std::uint64_t numbers[] = {0, 1, 9, 10, 99, 100, 4711, 18446744073709551615u};
            std::vector<Value::Member> members;
            for (std::uint64_t k : numbers) {
                members.emplace_back("to - " + std::to_string(k), "Everyone");
                members.emplace_back("chatMessage - " + std::to_string(k), "hi");
            }
            // The length of a 40-character key fits in one byte, as 81, while that of a
            // 70-character key gives 141 and takes two.
            members.emplace_back(std::string(40, 'k'), 1);
            members.emplace_back(std::string(70, 'l'), 2);
            const Value expected = Value::object(members);
            for (bool inRun : {false, true}) {
                QTest::addRow(inRun ? "numbered keys through a run" : "numbered keys")
                    << Record{[numbers, inRun](StreamWriter &writer) {
                                  // Generic over the type of w, so that the very same calls are
                                  // tried on the writer and on a run.
                                  auto write = [&](auto &w) {
                                      w.beginObject();
                                      for (std::uint64_t k : numbers) {
                                          // The prefix and the number are passed apart and have to
                                          // come out as the one text that the expected member has,
                                          // such as to - 4711.
                                          w.uniqueKey("to - ", k);
                                          w.string("Everyone");
                                          w.uniqueKey("chatMessage - ", k);
                                          w.string("hi");
                                      }
                                      w.uniqueKey(std::string(40, 'k'));
                                      w.integer(1);
                                      w.uniqueKey(std::string(70, 'l'));
                                      w.integer(2);
                                      w.endObject();
                                  };
                                  inRunOrNot(writer, inRun, write);
                              },
                              {expected}};
            }
        }
        // Numbered members from a Decimal raised entry by entry, across its carries (the last
        // start crosses eight digits, past which the digits are made anew); people from a
        // roster long enough that later references take two bytes; unique texts of every size
        // class the copy treats apart.
        for (std::uint64_t first :
             {std::uint64_t(0), std::uint64_t(95), std::uint64_t(9990), std::uint64_t(99999990),
              std::uint64_t(18446744073709551555u)}) {
            // Lengths around multiples of 16, where a copy in blocks changes its course, and
            // around 64, from which on the length itself takes a second byte. Two large ones
            // follow.
            const std::size_t lengths[] = {1,  2,   7,   8,   15,  16,  17,  31,  32,
                                           33, 48,  63,  64,  65,  79,  80,  81,  96,
                                           97, 112, 113, 127, 128, 129, 300, 5000};
            std::vector<std::string> roster, texts;
            for (int i = 0; i < 80; ++i)
                roster.push_back("person " + std::to_string(i));
            std::vector<Value::Member> members;
            // Raised before its first use, so the keys begin at first + 1. From 95 they run over
            // 99 to 100, from 9990 over 9999 to 10000, and the last start ends exactly at the
            // largest 64-bit number, without wrapping round.
            std::uint64_t k = first;
            for (std::size_t i = 0; i < 60; ++i) {
                ++k;
                std::string text(lengths[i % std::size(lengths)], char('a' + i % 26));
                // The first character tells the ones of i and the last one the tens. In a text of
                // length 1 the second assignment wins, so i = 0, 26 and 52 give A, C and F, which
                // are still different.
                text.front() = char('0' + i % 10); // unique within the body
                text.back() = char('A' + i / 10);
                texts.push_back(text);
                members.emplace_back("to - " + std::to_string(k), roster[(i * 7) % 80]);
                members.emplace_back("chatMessage - " + std::to_string(k), text);
            }
            const Value expected = Value::object(members);
            for (bool inRun : {false, true}) {
                // The cast makes the argument fit %llu on platforms where the 64-bit type is an
                // unsigned long.
                QTest::addRow("numbered members from %llu%s", (unsigned long long)first,
                              inRun ? " through a run" : "")
                    << Record{[=](StreamWriter &writer) {
                                  std::vector<StreamWriter::Name> people;
                                  // Made before inRunOrNot can open a run, and in the order of the
                                  // roster, so that an index into roster also works for people.
                                  for (const std::string &person : roster)
                                      people.push_back(writer.name(person));
                                  auto write = [&](auto &w) {
                                      w.beginObject();
                                      // Begins at first and is raised at the top of the loop, in
                                      // step with k above, so the two members of one pass share a
                                      // number.
                                      StreamWriter::Decimal number(first);
                                      for (std::size_t i = 0; i < texts.size(); ++i) {
                                          ++number;
                                          w.uniqueMember("to - ", number, people[(i * 7) % 80]);
                                          // Unique marks the value as a text not written before,
                                          // the promise that uniqueKey makes for a key. Both key
                                          // and text take a place in the table.
                                          w.uniqueMember("chatMessage - ", number,
                                                         StreamWriter::Unique{texts[i]});
                                      }
                                      w.endObject();
                                  };
                                  inRunOrNot(writer, inRun, write);
                              },
                              {expected}};
            }
        }
        // Rows whose members take a handle and a unique text in one call; the last key is
        // first written after 70 other strings, so that its reference, in the last row, takes
        // two bytes.
        {
            std::vector<Value> rows;
            // The texts have 1 to 70 letters with the row number behind, so no two are equal and
            // their lengths pass the point where the length takes two bytes.
            for (int i = 0; i < 70; ++i)
                rows.push_back(Value::object(
                    {{"who", "p" + std::to_string(i % 3)},
                     {"text", std::string(std::size_t(i % 90) + 1, char('a' + i % 26)) +
                                  std::to_string(i)}}));
            // By now the table holds two keys, three people and 70 texts, so late gets index 75.
            // The reference to it in the next row is 150 and takes two bytes.
            rows.push_back(Value::object({{"late", "unique late text"}}));
            rows.push_back(Value::object({{"late", "and another"}}));
            for (bool inRun : {false, true}) {
                QTest::addRow(inRun ? "members with unique texts through a run"
                                    : "members with unique texts")
                    << Record{[inRun](StreamWriter &writer) {
                                  // late gets its handle first and its place in the table much
                                  // later: the index comes from the first use, not from the order
                                  // in which names are made.
                                  auto who = writer.name("who"), text = writer.name("text"),
                                       late = writer.name("late");
                                  StreamWriter::Name people[3] = {
                                      writer.name("p0"), writer.name("p1"), writer.name("p2")};
                                  inRunOrNot(writer, inRun, [&](auto &w) {
                                      // The 70 rows and the two with the late key.
                                      w.beginArray(72);
                                      for (int i = 0; i < 70; ++i) {
                                          // Has to build exactly the text of the expected row with
                                          // the same i.
                                          std::string t(std::size_t(i % 90) + 1,
                                                        char('a' + i % 26));
                                          t += std::to_string(i);
                                          w.beginObject();
                                          w.member(who, people[i % 3]);
                                          w.member(text, StreamWriter::Unique{t});
                                          w.endObject();
                                      }
                                      w.beginObject();
                                      w.member(late, StreamWriter::Unique{"unique late text"});
                                      w.endObject();
                                      w.beginObject();
                                      w.member(late, StreamWriter::Unique{"and another"});
                                      w.endObject();
                                      w.endArray();
                                  });
                              },
                              {Value::array(rows)}};
            }
        }
        // Handles and keys whose references take two bytes and, past 8,191 strings, three.
        {
            std::vector<Value> items;
            std::vector<Value::Member> members;
            // 300 names, so those from index 64 on need two bytes for a reference. The first 200
            // passes also give the object at the end its members, with 70 of the names as values,
            // some below that border and some above.
            for (int i = 0; i < 9000; ++i) {
                items.emplace_back("n" + std::to_string(i % 300));
                if (i < 200)
                    members.emplace_back("u" + std::to_string(i), "n" + std::to_string(i % 70));
            }
            for (int i = 0; i < 9000; ++i)
                items.emplace_back("t" + std::to_string(i));
            items.emplace_back("n5");
            items.emplace_back("n299");
            items.emplace_back("late"); // first written as string 9,300
            items.emplace_back("late");
            items.emplace_back(Value::object(members));
            QTest::addRow("handles past one-byte references through a run")
                << Record{[](StreamWriter &writer) {
                              std::vector<StreamWriter::Name> names;
                              for (int i = 0; i < 300; ++i)
                                  names.push_back(writer.name("n" + std::to_string(i)));
                              auto late = writer.name("late");
                              auto w = writer.run();
                              // 9,000 uses of names, 9,000 unique strings, four single strings and
                              // one object.
                              w.beginArray(18005);
                              for (int i = 0; i < 9000; ++i)
                                  w.string(names[i % 300]);
                              // Unique strings that push the table to 9,300 entries, so that what
                              // is new after them lies beyond the two-byte references.
                              for (int i = 0; i < 9000; ++i)
                                  w.uniqueString("t" + std::to_string(i));
                              // Index 5 takes one byte and index 299 two. late is then written in
                              // full at index 9300, and its second use is a reference of three
                              // bytes.
                              w.string(names[5]);
                              w.string(names[299]);
                              w.string(late);
                              w.string(late);
                              w.beginObject();
                              for (int i = 0; i < 200; ++i)
                                  w.uniqueMember("u" + std::to_string(i), names[i % 70]);
                              w.endObject();
                              w.endArray();
                          },
                          {Value::array(items)}};
        }
        // Rows of numbers in one call, against the same rows written as objects.
        for (auto [rows, columns] :
             {std::pair{0, 2}, {1, 2}, {2, 2}, {3, 2}, {17, 2}, {2000, 2}, {5, 1}, {40, 7}}) {
            // The numbers lie row by row, as numberRows expects them: with two columns the values
            // at 2 and 3 form the second row. Row 2, column 1 is 2.75.
            std::vector<double> values;
            std::vector<Value> objects;
            for (int r = 0; r < rows; ++r) {
                std::vector<Value::Member> members;
                for (int c = 0; c < columns; ++c) {
                    values.push_back(r * 1.5 - c * 0.25);
                    members.emplace_back(std::string(1, char('a' + c)), values.back());
                }
                objects.push_back(Value::object(std::move(members)));
            }
            // The number of columns is captured by a new name of its own, since a structured
            // binding cannot be captured directly in every version of the language.
            QTest::addRow("%d rows of %d numbers", rows, columns)
                << Record{[values, columns = columns](StreamWriter &w) {
                              std::vector<StreamWriter::Name> keys;
                              // The order of the keys is the order of the numbers within a row.
                              for (int c = 0; c < columns; ++c)
                                  keys.push_back(w.name(std::string(1, char('a' + c))));
                              w.beginObject();
                              w.key(w.name("a")); // a name already in the table
                              // The call writes the whole array as the one value of key a. Because
                              // a is already in the table, the first row has to refer to it while
                              // it writes the other keys in full. With zero rows an empty array
                              // must come out.
                              w.numberRows(keys, values);
                              w.endObject();
                          },
                          {Value::object({{"a", Value::array(objects)}})}};
        }
        QTest::addRow("a long array of scalars") << Record{[](StreamWriter &w) {
                                                               // Scalars take no place in any table; what is tried
                                                               // here is that the count of items holds over a long
                                                               // array.
                                                               w.beginArray(1000);
                                                               for (int i = 0; i < 1000; ++i) {
                                                                   switch (i % 4) {
                                                                   case 0:
                                                                       w.number(i * 0.25);
                                                                       break;
                                                                   case 1:
                                                                       w.boolean(i % 3 == 0);
                                                                       break;
                                                                   case 2:
                                                                       w.null();
                                                                       break;
                                                                   default:
                                                                       w.undefined();
                                                                       break;
                                                                   }
                                                               }
                                                               w.endArray();
                                                           },
                                                           {Value::array(items)}};
    }
}

void tst_AmfStreamWriter::sameBytesAsWriter()
{
    QFETCH(Record, record);
    // Made first and independently, so that the streamed bytes have something to be measured
    // against.
    std::vector<std::uint8_t> expected = writerBytes(record);
    // Without this check a record refused by both writers would pass, as one empty vector against
    // another.
    QVERIFY(!expected.empty());

    StreamWriter writer;
    std::vector<std::uint8_t> bytes = streamBytes(writer, record.write);
    // Looked at before the bytes are compared, so that a refused call is reported with its reason
    // and not as a difference in size.
    QVERIFY2(writer.status().ok(), amftest::why(writer.status()));
    // The sizes first, because a failure then shows two numbers; the comparison below it says no
    // more than that the bodies differ.
    QCOMPARE(bytes.size(), expected.size());
    QVERIFY(bytes == expected);

    // Again with the same writer and handles: nothing of the first body may carry over.
    writer.clear();
    QVERIFY(streamBytes(writer, record.write) == expected);
    // take() hands the body over and leaves the writer ready for another one. The next step counts
    // on that and writes again without calling clear().
    auto taken = writer.take();
    QVERIFY2(taken.ok(), amftest::why(taken));
    QVERIFY(*taken == expected);
    QVERIFY(streamBytes(writer, record.write) == expected);

    // After bytes that the caller put in front.
    std::vector<std::uint8_t> header = {0x11, 0x22, 0x33};
    header.reserve(7);
    // The body starts behind these three bytes and they are part of what it returns, so everything
    // expected moves back by 3. References count entries in the tables, not positions, and must
    // not be affected.
    StreamWriter behind(header);
    auto withHeader = streamBytes(behind, record.write);
    QCOMPARE(withHeader.size(), header.size() + expected.size());
    QVERIFY(std::equal(header.begin(), header.end(), withHeader.begin()));
    QVERIFY(std::equal(expected.begin(), expected.end(), withHeader.begin() + 3));

    Reader reader(bytes);
    if (record.resetBefore >= 0)
        return; // a reader cannot know where the tables were reset
    // Matching the Writer would not show an error that both share, so the bytes are also read
    // back. The record may consist of several values, hence the sequence.
    auto decoded = reader.readAmf3Sequence();
    QVERIFY2(decoded.ok(), amftest::why(decoded));
    QCOMPARE(decoded->size(), record.values.size());
    // The Values are passed through travelled first, since an integer beyond 29 bits comes back as
    // a number.
    for (std::size_t i = 0; i < record.values.size(); ++i)
        QCOMPARE((*decoded)[i], travelled(record.values[i]));
}

void tst_AmfStreamWriter::uniqueTextRepeatedStillReadsBack()
{
    // A text wrongly passed as unique goes out inline again and takes a second index; the body
    // stays valid, and the strings after it keep their right indices.
    StreamWriter w;
    // The two inline copies of dup take indices 0 and 1, k takes 2, x takes 3 and k2 takes 4. The
    // later k, x and k2 refer to 2, 3 and 4; if the second dup were not counted, the reader would
    // resolve them to other strings.
    w.beginArray(6);
    w.uniqueString("dup");
    w.uniqueString("dup");
    w.string("dup");
    w.beginObject();
    w.uniqueKey("k");
    w.string("x");
    w.uniqueKey("k2");
    w.string("k");
    w.endObject();
    w.string("x");
    // A handle made now has to find the text that went in through uniqueKey.
    w.string(w.name("k2"));
    w.endArray();
    auto body = w.body();
    QVERIFY2(body.ok(), amftest::why(body));
    // Read back rather than compared with the Writer, which would write the second dup as a
    // reference and so give other bytes.
    auto decoded = Reader::decodeAmf3(*body);
    QVERIFY2(decoded.ok(), amftest::why(decoded));
    QCOMPARE(*decoded, Value::array({"dup", "dup", "dup", Value::object({{"k", "x"}, {"k2", "k"}}),
                                     "x", "k2"}));
}

void tst_AmfStreamWriter::handlesBelongToOneWriter()
{
    // A handle has to be recognized by its owner and not merely by its place, or a foreign one
    // would silently stand for another text.
    StreamWriter one, other;
    // Prepared in the same order, so that both writers hold them in the same places.
    other.name("a");
    other.traits("T", {"a"}, false);
    auto name = one.name("a");
    auto traits = one.traits("T", {"a"}, false);
    // The text a exists in both writers, and yet the handle of the other one is refused.
    QVERIFY(!other.string(name));
    QCOMPARE(other.status().error().code, ErrorCode::NotEncodable);
    // The error would otherwise stay and refuse the next call too, which would then prove nothing
    // about traits.
    other.clear();
    QVERIFY(!other.beginObject(traits));
    other.clear();
    // A handle made by default belongs to no writer at all.
    QVERIFY(!other.string(StreamWriter::Name()));
    // Not cleared this time: the refused call has to make the body fail as well.
    QVERIFY(!other.body().ok());
    // The writer that made them takes them.
    QVERIFY(one.beginObject(traits));
    // The sealed value repeats the name of its member, so it goes out as a reference to the string
    // that the traits have just written.
    QVERIFY(one.string(name));
    QVERIFY(one.endObject());
    auto body = one.body();
    QVERIFY2(body.ok(), amftest::why(body));
    QVERIFY(std::vector<std::uint8_t>(body->begin(), body->end()) ==
            *Writer::encodeAmf3(Value::typedObject("T", {{"a", "a"}})));
}

void tst_AmfStreamWriter::misuse_data()
{
    QTest::addColumn<Write>("write");
    QTest::addColumn<bool>("sticks"); // false: nothing went wrong, the body is merely unfinished

    // Rows are errors that stay unless stated otherwise. The name goes through %s because addRow
    // takes a format.
    auto row = [](const char *name, Write write, bool sticks = true) {
        QTest::addRow("%s", name) << write << sticks;
    };
    row("end of an object at the top", [](StreamWriter &w) { w.endObject(); });
    // Without names a row has no width, so even an empty list of numbers has no meaning.
    row("rows of numbers without names", [](StreamWriter &w) { w.numberRows({}, {}); });
    // Three numbers for two keys make a row and a half.
    row("rows of numbers not filling the last row", [](StreamWriter &w) {
        std::array<StreamWriter::Name, 2> keys{w.name("x"), w.name("y")};
        std::array<double, 3> values{1, 2, 3};
        w.numberRows(keys, values);
    });
    // The rows come out as an array, which is a value like any other, and the open object is
    // waiting for a key.
    row("rows of numbers where a key belongs", [](StreamWriter &w) {
        std::array<StreamWriter::Name, 1> keys{w.name("x")};
        std::array<double, 2> values{1, 2};
        w.beginObject();
        w.numberRows(keys, values);
    });
    row("end of an array at the top", [](StreamWriter &w) { w.endArray(); });
    row("key at the top", [](StreamWriter &w) { w.key("a"); });
    row("handle as key at the top", [](StreamWriter &w) { w.key(w.name("a")); });
    row("unique key at the top", [](StreamWriter &w) { w.uniqueKey("a"); });
    row("key in an array", [](StreamWriter &w) {
        w.beginArray(1);
        w.key("a");
    });
    row("value without its key", [](StreamWriter &w) {
        w.beginObject();
        w.number(1);
    });
    row("object without its key", [](StreamWriter &w) {
        w.beginObject();
        w.beginObject();
    });
    // The first value uses up the key, so the object is waiting for another key when the second
    // value arrives. A handle makes no exception.
    row("two values for one key", [](StreamWriter &w) {
        w.beginObject();
        w.key("a");
        w.number(1);
        w.string(w.name("b"));
    });
    row("two keys in a row", [](StreamWriter &w) {
        w.beginObject();
        w.key(w.name("a"));
        w.uniqueKey("b");
    });
    row("end of an object before the value", [](StreamWriter &w) {
        w.beginObject();
        w.key("a");
        w.endObject();
    });
    // The count went out in front of the items and cannot be taken back, so one item short is an
    // error rather than a shorter array.
    row("end of an array short of its items", [](StreamWriter &w) {
        w.beginArray(2);
        w.number(1);
        w.endArray();
    });
    // 99 of 100 items, so that a count kept over many items is checked as well as a small one.
    row("end of a long array short of its items", [](StreamWriter &w) {
        w.beginArray(100);
        for (int i = 0; i < 99; ++i)
            w.number(i);
        w.endArray();
    });
    row("more items than announced", [](StreamWriter &w) {
        w.beginArray(1);
        w.number(1);
        w.integer(2);
    });
    row("end of an array for an object", [](StreamWriter &w) {
        w.beginObject();
        w.endArray();
    });
    // An empty array may be closed at once, so the kind of the end is the only thing wrong here.
    row("end of an object for an array", [](StreamWriter &w) {
        w.beginArray(0);
        w.endObject();
    });
    // AMF3 marks the end of the dynamic members with an empty name. An empty key would end the
    // object early and leave its value to be read as something else.
    row("empty key", [](StreamWriter &w) {
        w.beginObject();
        w.key("");
    });
    row("empty unique key", [](StreamWriter &w) {
        w.beginObject();
        w.uniqueKey("");
    });
    row("empty handle as key", [](StreamWriter &w) {
        w.beginObject();
        w.key(w.name(""));
    });
    row("handle of no writer as key", [](StreamWriter &w) {
        w.beginObject();
        w.key(StreamWriter::Name());
    });
    row("traits of no writer", [](StreamWriter &w) { w.beginObject(StreamWriter::Traits()); });
    // One of two sealed values is there. That the object is dynamic does not excuse the missing
    // one.
    row("sealed object ended early", [](StreamWriter &w) {
        w.beginObject(w.traits("T", {"a", "b"}, true));
        w.number(1);
        w.endObject();
    });
    // Sealed values are matched by their order and carry no names, so a key has no place until the
    // last of them is written.
    row("key among the sealed values", [](StreamWriter &w) {
        w.beginObject(w.traits("T", {"a", "b"}, true));
        w.key("a");
    });
    row("key in an object that is not dynamic", [](StreamWriter &w) {
        w.beginObject(w.traits("T", {"a"}, false));
        w.number(1);
        w.key("b");
    });
    // All sealed values are written and no keyed members are allowed, so the object has to end
    // here.
    row("value after the sealed ones", [](StreamWriter &w) {
        w.beginObject(w.traits("T", {"a"}, false));
        w.number(1);
        w.number(2);
    });
    // Raw bytes may stand between top-level values, not inside one, where a reader would take them
    // for part of it.
    row("bytes inside a value", [](StreamWriter &w) {
        w.beginObject();
        std::uint8_t byte = 0x11;
        w.writeBytes({&byte, 1});
    });
    // References inside the open value count on the tables as they are.
    row("tables reset inside a value", [](StreamWriter &w) {
        w.beginArray(1);
        w.resetReferences();
    });
    // The calls on the run form a complete object, so the error can only come from the call on the
    // writer, and it has to outlast the run.
    row("writer called while a run is open", [](StreamWriter &w) {
        auto run = w.run();
        run.beginObject();
        w.key("a");
        run.key("a");
        run.null();
        run.endObject();
    });
    row("handle made while a run is open", [](StreamWriter &w) {
        auto run = w.run();
        run.beginObject();
        run.key(w.name("a"));
    });
    row("member outside an object", [](StreamWriter &w) {
        auto a = w.name("a");
        auto run = w.run();
        run.member(a, 1.0);
    });
    row("unique member in an array", [](StreamWriter &w) {
        auto a = w.name("a");
        auto run = w.run();
        run.beginArray(1);
        run.uniqueMember("k", a);
    });
    // Both runs write a value that would be valid alone; opening the second while the first is
    // open is what is refused.
    row("second run of one writer", [](StreamWriter &w) {
        auto run = w.run();
        auto second = w.run();
        second.null();
        run.null();
    });
    // clear() normally drops an error, as the tests above use it, but it must not hide that the
    // body was touched under an open run. The run then ends its array properly, and the writer
    // still has to report the misuse.
    row("body taken while a run is open", [](StreamWriter &w) {
        auto run = w.run();
        run.beginArray(1);
        w.take();
        w.clear();
        w.reserve(1u << 20);
        run.null();
        run.endArray();
    });
    row("run misused", [](StreamWriter &w) {
        auto run = w.run();
        run.beginObject();
        run.number(1);
    });
    row("run with an array short of its items", [](StreamWriter &w) {
        auto run = w.run();
        run.beginArray(20);
        for (int i = 0; i < 19; ++i)
            run.number(i);
        run.endArray();
    });
    // Nothing wrong was called here, so ok() stays true, while status() and body() still report
    // that the value is not finished.
    row(
        "array left open", [](StreamWriter &w) { w.beginArray(1); }, false);
    row(
        "object left open",
        [](StreamWriter &w) {
            w.beginObject();
            w.key("a");
            w.string("b");
        },
        false);
}

void tst_AmfStreamWriter::misuse()
{
    QFETCH(Write, write);
    QFETCH(bool, sticks);
    StreamWriter w;
    write(w);
    // ok() tells whether a call was refused. status() also counts an unfinished value, so it is an
    // error for both kinds of row.
    QCOMPARE(w.ok(), !sticks);
    QVERIFY(!w.status().ok());
    QCOMPARE(w.status().error().code, ErrorCode::NotEncodable);
    QVERIFY(!w.body().ok());
    if (sticks) {
        // The first error stays; nothing more is written.
        std::size_t size = w.size();
        // The calls that follow an error have to fail whatever they are, and leave the size alone.
        // Without that a body could go on after a gap.
        QVERIFY(!w.number(1));
        QVERIFY(!w.string("x"));
        QVERIFY(!w.beginObject());
        QVERIFY(!w.endObject());
        QVERIFY(!w.endArray());
        QCOMPARE(w.size(), size);
        QCOMPARE(w.status().error().code, ErrorCode::NotEncodable);
    }
    // Refused like body(), but it also drops the broken body together with its error, open
    // containers and tables.
    QVERIFY(!w.take().ok());
    // take() started a new body.
    QVERIFY(w.beginObject());
    // A name made now has to work, and its text has to be written in full, whatever the misuse
    // left behind.
    QVERIFY(w.key(w.name("a")));
    QVERIFY(w.string("a"));
    QVERIFY(w.endObject());
    auto body = w.body();
    QVERIFY2(body.ok(), amftest::why(body));
    // Equal to the bytes of a fresh Writer, so nothing of the broken body is left in front or in
    // the tables.
    QVERIFY(std::vector<std::uint8_t>(body->begin(), body->end()) ==
            *Writer::encodeAmf3(Value::object({{"a", "a"}})));
}

void tst_AmfStreamWriter::limits_data()
{
    QTest::addColumn<Limits>("limits");
    QTest::addColumn<LimitedWrite>("write");
    QTest::addColumn<ErrorCode>("error");

    // A row gives one limit, the pieces, and the error expected of them. With over false they go
    // exactly up to the limit, with over true one step past it.
    auto row = [](const char *name, Limits limits, LimitedWrite write, ErrorCode error) {
        QTest::addRow("%s", name) << limits << write << error;
    };
    Limits depth;
    // Four containers inside one another are allowed, the fifth is not. The null at the centre
    // adds no depth.
    depth.maxNestingDepth = 4;
    row(
        "objects nested", depth, [](StreamWriter &w, bool over) { nest(w, over ? 5 : 4, false); },
        ErrorCode::NestingTooDeep);
    row(
        "arrays nested", depth, [](StreamWriter &w, bool over) { nest(w, over ? 5 : 4, true); },
        ErrorCode::NestingTooDeep);
    row(
        "typed object nested", depth,
        [](StreamWriter &w, bool over) {
            // The next object is the sealed value of the one around it, so the nesting needs no
            // keys. The traits go out once and are references below that.
            auto t = w.traits("T", {"a"}, false);
            for (int i = 0; i < (over ? 5 : 4); ++i)
                w.beginObject(t);
            w.null();
            for (int i = 0; i < (over ? 5 : 4); ++i)
                w.endObject();
        },
        ErrorCode::NestingTooDeep);

    Limits text;
    text.maxStringLength = 32;
    // 32 characters fit and 33 do not.
    auto of = [](bool over) { return std::string(over ? 33 : 32, 't'); };
    row(
        "string", text, [of](StreamWriter &w, bool over) { w.string(of(over)); },
        ErrorCode::StringTooLong);
    row(
        "unique string", text, [of](StreamWriter &w, bool over) { w.uniqueString(of(over)); },
        ErrorCode::StringTooLong);
    row(
        "string handle", text, [of](StreamWriter &w, bool over) { w.string(w.name(of(over))); },
        ErrorCode::StringTooLong);
    // The limit on strings also bounds the bytes of a byte array.
    row(
        "byte array", text,
        [](StreamWriter &w, bool over) {
            std::vector<std::uint8_t> bytes(over ? 33 : 32, 0xAB);
            w.byteArray(bytes);
        },
        ErrorCode::StringTooLong);
    row(
        "key", text,
        [of](StreamWriter &w, bool over) {
            w.beginObject();
            // As a key, the text is bound by the same limit as a value.
            w.key(of(over));
            w.null();
            w.endObject();
        },
        ErrorCode::StringTooLong);
    Limits shortText;
    shortText.maxStringLength = 8;
    row(
        "numbered key", shortText,
        [](StreamWriter &writer, bool over) {
            auto person = writer.name("Anna");
            auto w = writer.run();
            w.beginObject();
            // The prefix has five characters, so 999 fills the limit of 8 and 1000 makes it 9. The
            // digits have to be counted although they come from a number.
            w.uniqueMember("to - ", StreamWriter::Decimal(over ? 1000 : 999), person);
            w.endObject();
        },
        ErrorCode::StringTooLong);
    row(
        "member's unique text", shortText,
        [](StreamWriter &writer, bool over) {
            auto key = writer.name("k");
            auto w = writer.run();
            w.beginObject();
            // The key has one character, so it is the text of nine that passes the limit.
            w.member(key, StreamWriter::Unique{over ? "123456789" : "12345678"});
            w.endObject();
        },
        ErrorCode::StringTooLong);
    row(
        "numbered member's unique text", shortText,
        [](StreamWriter &writer, bool over) {
            auto w = writer.run();
            w.beginObject();
            // The key m1 is well within the limit; the value has to be checked for itself.
            w.uniqueMember("m", StreamWriter::Decimal(1),
                           StreamWriter::Unique{over ? "123456789" : "12345678"});
            w.endObject();
        },
        ErrorCode::StringTooLong);
    row(
        "unique key", shortText,
        [](StreamWriter &w, bool over) {
            w.beginObject();
            // Eight characters against nine. The promise of uniqueness spares no check of the
            // length.
            w.uniqueKey(over ? "c47110001" : "c4711000");
            w.null();
            w.endObject();
        },
        ErrorCode::StringTooLong);
    row(
        "class name", shortText,
        [](StreamWriter &w, bool over) {
            // No sealed members, so the class name is the only string that can be too long.
            w.beginObject(w.traits(over ? "123456789" : "12345678", {}, false));
            w.endObject();
        },
        ErrorCode::StringTooLong);

    Limits collection;
    collection.maxCollectionLength = 10;
    row(
        "array items", collection,
        [](StreamWriter &w, bool over) {
            // The array announces and writes the same number, so its length alone is at fault and
            // not its count.
            int n = over ? 11 : 10;
            w.beginArray(std::size_t(n));
            for (int i = 0; i < n; ++i)
                w.integer(i);
            w.endArray();
        },
        ErrorCode::CollectionTooLong);
    row(
        "object members", collection,
        [](StreamWriter &w, bool over) {
            // The number of members is not announced, so an object has to count them as they come.
            // The eleventh is the one too many.
            w.beginObject();
            for (int i = 0; i < (over ? 11 : 10); ++i) {
                w.uniqueKey("k" + std::to_string(i));
                w.integer(i);
            }
            w.endObject();
        },
        ErrorCode::CollectionTooLong);
    row(
        "sealed and dynamic members", collection,
        [](StreamWriter &w, bool over) {
            std::vector<std::string> names;
            for (int i = 0; i < 8; ++i)
                names.push_back("s" + std::to_string(i));
            // Views into names, which has to stay alive and unchanged until the traits are made.
            std::vector<std::string_view> sealed(names.begin(), names.end());
            w.beginObject(w.traits("T", sealed, true));
            for (int i = 0; i < 8; ++i)
                w.integer(i);
            // Eight sealed members and two keyed ones make 10, a third keyed one makes 11. Neither
            // group passes the limit by itself, so the two have to be counted together.
            for (int i = 0; i < (over ? 3 : 2); ++i) {
                w.key(w.name("d" + std::to_string(i)));
                w.integer(i);
            }
            w.endObject();
        },
        ErrorCode::CollectionTooLong);
    row(
        "vector of doubles", collection,
        [](StreamWriter &w, bool over) {
            // Eleven numbers in one call, which has to be checked just as items written one at a
            // time are.
            std::vector<double> items(over ? 11 : 10, 0.5);
            w.doubleVector(items);
        },
        ErrorCode::CollectionTooLong);

    Limits strings;
    strings.maxStringReferences = 10;
    row(
        "strings", strings,
        [](StreamWriter &w, bool over) {
            int n = over ? 11 : 10;
            // Twice as many items as strings: each text comes once in full and once as a
            // reference.
            w.beginArray(std::size_t(n) * 2);
            for (int i = 0; i < n; ++i) {
                w.string("s" + std::to_string(i));
                w.string("s" + std::to_string(i)); // a reference takes no room in the table
            }
            w.endArray();
        },
        ErrorCode::ReferenceTableFull);
    row(
        "unique strings and keys", strings,
        [](StreamWriter &w, bool over) {
            w.beginObject();
            // Five keys and five texts fill the ten places, and the one more key below needs an
            // eleventh. Unique strings count like the others.
            for (int i = 0; i < 5; ++i) {
                w.uniqueKey("k" + std::to_string(i));
                w.uniqueString("v" + std::to_string(i));
            }
            if (over) {
                w.uniqueKey("one more");
                w.null();
            }
            w.endObject();
        },
        ErrorCode::ReferenceTableFull);
    row(
        "numbered members", strings,
        [](StreamWriter &writer, bool over) {
            // Four strings before the numbered ones, or five; a unique value counts with its
            // key, so that the last member needs two places where over leaves one.
            auto person = writer.name("Anna");
            auto w = writer.run();
            w.beginObject();
            for (int i = 0; i < (over ? 4 : 3); ++i)
                w.uniqueMember("k" + std::to_string(i), person);
            // The count within the limit: three keys and the person make 4, to - 7 makes 5, the
            // next member 7 with its text, to - 8 makes 8, and the last member 10. With one more
            // key at the start, that last one would end at 11.
            StreamWriter::Decimal number(7);
            w.uniqueMember("to - ", number, person);
            w.uniqueMember("chatMessage - ", number, StreamWriter::Unique{"hello"});
            ++number;
            w.uniqueMember("to - ", number, person);
            w.uniqueMember("chatMessage - ", number, StreamWriter::Unique{"again"});
            w.endObject();
        },
        ErrorCode::ReferenceTableFull);
    row(
        "string handles", strings,
        [](StreamWriter &w, bool over) {
            int n = over ? 11 : 10;
            w.beginArray(std::size_t(n));
            // Handles are made one by one, and each text takes its place as it is written.
            for (int i = 0; i < n; ++i)
                w.string(w.name("s" + std::to_string(i)));
            w.endArray();
        },
        ErrorCode::ReferenceTableFull);

    Limits objects;
    objects.maxObjectReferences = 10;
    row(
        "objects", objects,
        [](StreamWriter &w, bool over) {
            // The array itself takes the first of the ten places, which leaves nine for its
            // objects.
            int n = over ? 10 : 9;
            w.beginArray(std::size_t(n));
            for (int i = 0; i < n; ++i) {
                w.beginObject();
                w.endObject();
            }
            w.endArray();
        },
        ErrorCode::ReferenceTableFull);
    row(
        "rows of numbers", objects,
        [](StreamWriter &w, bool over) {
            // The array and nine rows fit, a tenth row does not, and it is one of the rows
            // after the second, which are stored from a copy.
            std::vector<double> values(over ? 20 : 18, 0.5);
            auto x = w.name("x"), y = w.name("y");
            std::array<StreamWriter::Name, 2> keys{x, y};
            w.numberRows(keys, values);
        },
        ErrorCode::ReferenceTableFull);
    row(
        "dates and byte arrays", objects,
        [](StreamWriter &w, bool over) {
            w.beginArray(over ? 10 : 9);
            // The array, four dates and four byte arrays make 9, the vector 10, and the empty
            // array, written when over, 11. Kinds of value that have nothing to do with objects
            // for the caller still share that table.
            for (int i = 0; i < 4; ++i) {
                w.date(i);
                w.byteArray({});
            }
            w.doubleVector({});
            if (over)
                w.beginArray(0);
            if (over)
                w.endArray();
            w.endArray();
        },
        ErrorCode::ReferenceTableFull);

    Limits traits;
    // Three classes without members fit; the fourth, D, is written only when over. Its object
    // alone would be allowed, it is the traits that have no room.
    traits.maxTraitReferences = 3;
    row(
        "traits", traits,
        [](StreamWriter &w, bool over) {
            w.beginArray(over ? 4 : 3);
            for (const char *name : {"A", "B", "C", "D"}) {
                if (!over && std::string_view(name) == "D")
                    break;
                w.beginObject(w.traits(name, {}, false));
                w.endObject();
            }
            w.endArray();
        },
        ErrorCode::ReferenceTableFull);
}

void tst_AmfStreamWriter::limits()
{
    QFETCH(Limits, limits);
    QFETCH(LimitedWrite, write);
    QFETCH(ErrorCode, error);

    StreamWriter within(limits);
    // Run first, to show that the limit itself is still allowed. The second run then differs by
    // the one step too many.
    write(within, false);
    auto body = within.body();
    QVERIFY2(body.ok(), amftest::why(body));
    // What stays within the limits is what a reader bound by them accepts.
    Reader reader(*body, limits);
    auto decoded = reader.readAmf3Sequence();
    QVERIFY2(decoded.ok(), amftest::why(decoded));

    StreamWriter over(limits);
    write(over, true);
    QVERIFY(!over.ok());
    // The calls after the refused one go on as if nothing had happened, so this also checks that
    // the first error is the one kept.
    QCOMPARE(over.status().error().code, error);
    QVERIFY(!over.body().ok());
    // Neither way of getting at the bytes may hand out a body that broke a limit.
    QVERIFY(!over.take().ok());
}

// No application object is made, as nothing here needs an event loop. The class is declared in a
// source file, so the generated code for Q_OBJECT has to be included below.
QTEST_APPLESS_MAIN(tst_AmfStreamWriter)
#include "tst_AmfStreamWriter.moc"
