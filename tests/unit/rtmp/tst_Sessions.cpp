/*
 * Checks the RTMP client and server sessions by wiring one to the other in memory, with no socket,
 * and by feeding them handmade bytes. The sessions hand out bytes and events, and a helper carries
 * the bytes across in chosen split sizes until neither side has more, keeping the events for the
 * test to pick out by type. Time is a plain number that the tests move themselves, and random
 * input is seeded, so runs repeat. Most tests first bring the pair through handshake, connect and
 * accept, since commands sent earlier are refused. The malformed-input tests share one table of
 * byte strings and apply it to each side in turn.
 */
#include "RtmpTestSupport.h"

#include "rtmp/ChunkDecoder.h"
#include "rtmp/ChunkEncoder.h"
#include "rtmp/ClientSession.h"
#include "rtmp/Messages.h"
#include "rtmp/ServerSession.h"
#include "rtmp/Wire.h"

#include <QStringList>
#include <QTest>

#include <array>
#include <deque>
#include <memory>
#include <span>

using namespace rtmp;
using namespace rtmptest;
using amf::Value;

// Qt Test stores table values in QVariant, so a type used with addColumn and QFETCH has to be
// declared to the meta-type system first.
Q_DECLARE_METATYPE(rtmptest::Split)
Q_DECLARE_METATYPE(rtmp::Handshake::Form)
Q_DECLARE_METATYPE(std::vector<uint8_t>)

namespace {

// Decodes one direction of traffic after the handshake, to see what went on the wire.
class Tap
{
public:
    // The count must match the handshake's length exactly: one byte off and the decoder would read
    // handshake data as chunk headers.
    explicit Tap(size_t handshakeBytes) : skip(handshakeBytes) {}
    // Has to see the bytes of its direction in order and without gaps, because chunk headers may
    // leave out fields that an earlier header on the same chunk stream carried.
    void take(std::span<const uint8_t> bytes)
    {
        // A block may hold the end of the handshake and the first chunks together. With 10 bytes
        // left to skip and a block of 25, n is 10, skip drops to 0 and the last 15 bytes are
        // decoded; later blocks then pass whole.
        const size_t n = std::min(skip, bytes.size());
        skip -= n;
        decoder.decode(bytes.subspan(n), messages);
    }
    // "type:name" of each command, "type" of other messages.
    QStringList summary() const
    {
        QStringList out;
        for (const auto &m : messages) {
            QString line = QString::number(m.type);
            // 20 is an AMF0 command and 17 an AMF3 command, so the number in a line also shows
            // which encoding was used. A command that can't be decoded gives "?" in place of its
            // name.
            if (m.type == 17 || m.type == 20) {
                auto c = decodeCommand(m);
                line += ":" + QString::fromStdString(c ? c->name : "?");
            }
            out << line;
        }
        return out;
    }
    std::vector<RawMessage> messages;

private:
    size_t skip;
    ChunkDecoder decoder;
};

// A client and a server wired back to back; the test plays the owner of both.
struct Pair
{
    // The defaults give the plain case: digest handshake, HMAC on both sides and bytes delivered
    // unsplit.
    explicit Pair(Handshake::Form form = Handshake::Form::Digest, Split split = Split::Whole,
                  bool serverHmac = true)
        : client(clientConfig(form)), server(serverConfig(serverHmac)), split(split)
    {}

    static ClientSession::Config clientConfig(Handshake::Form form)
    {
        ClientSession::Config c;
        c.hmac = opensslHmac;
        // Fixed seeds make the handshake bytes the same in each run; the server uses another seed,
        // so the two sides don't draw the same sequence.
        c.random = seededRandom(11);
        c.handshakeForm = form;
        return c;
    }
    static ServerSession::Config serverConfig(bool hmac)
    {
        ServerSession::Config c;
        // Left unset, the server has no HMAC to work with, and a digest client is then expected to
        // end up with the simple handshake.
        if (hmac)
            c.hmac = opensslHmac;
        c.random = seededRandom(12);
        // pingAndTimeout picks its 4000 and 6000 ms to lie on either side of this limit, so change
        // them together.
        c.pingTimeoutMs = 5000;
        return c;
    }

    // Moves bytes both ways until both sides are quiet; collects events.
    void pump()
    {
        // A round carries the client's output over, then the server's, so an answer made in this
        // round travels back in the same round. The limit of 100 turns two sessions that answer
        // each other forever into a test failure instead of a hang.
        for (int round = 0; round < 100; ++round) {
            bool moved = false;
            if (client.hasOutput()) {
                const auto bytes = client.takeOutput();
                toServer.take(bytes);
                feedSplit(bytes, split, [&](auto piece) { server.feed(piece, now); });
                moved = true;
            }
            // Events are collected even when no bytes moved, so a session that has only events to
            // report is still drained in the last round, before the return below.
            for (auto &e : server.takeEvents())
                serverEvents.push_back(std::move(e));
            if (server.hasOutput()) {
                const auto bytes = server.takeOutput();
                toClient.take(bytes);
                feedSplit(bytes, split, [&](auto piece) { client.feed(piece, now); });
                moved = true;
            }
            for (auto &e : client.takeEvents())
                clientEvents.push_back(std::move(e));
            if (!moved)
                return;
        }
        // QFAIL records the failure and returns from this helper only; the calling test runs on.
        QFAIL("the sessions never went quiet");
    }

    // Moves out the events of type T in their order and leaves the others queued. What a test
    // doesn't ask for therefore piles up over several pumps: a later call can return events from
    // much earlier steps, as streamsWithMedia relies on for its stream begins.
    template<typename T>
    std::vector<T> take(std::deque<SessionEvent> &events)
    {
        std::vector<T> out;
        for (auto it = events.begin(); it != events.end();) {
            if (auto *e = std::get_if<T>(&*it)) {
                out.push_back(std::move(*e));
                // erase invalidates deque iterators, so the loop goes on from the one it returns.
                it = events.erase(it);
            } else {
                ++it;
            }
        }
        return out;
    }
    // Events reported by the client session, that is, what reached it from the server or happened
    // to it, not what it sent.
    template<typename T>
    std::vector<T> fromClient()
    {
        return take<T>(clientEvents);
    }
    // The counterpart for the server session: requests, calls and media sent by the client show up
    // here.
    template<typename T>
    std::vector<T> fromServer()
    {
        return take<T>(serverEvents);
    }

    ClientSession::ConnectParams params()
    {
        ClientSession::ConnectParams p;
        p.app = "conference/meeting42";
        p.tcUrl = "rtmp://127.0.0.1:1935/conference/meeting42";
        p.swfUrl = "app:/Conference.swf";
        p.pageUrl = "https://www.tivora.example/";
        // Five values of different kinds that follow the command object in connect;
        // connectBothHandshakes expects them back as five arguments in this order.
        p.extraArguments = {Value("guest"), Value("Ann"), Value(1234.0), Value(false),
                            Value::object({{"device", "tablet"}, {"build", 7}})};
        return p;
    }

    // Handshake, connect and accept.
    void connect(AmfEncoding encoding = AmfEncoding::Amf3)
    {
        // A failed check in here returns from the helper but doesn't stop the test that called it,
        // so the first failure logged is the one to look at.
        auto p = params();
        p.objectEncoding = encoding;
        client.connect(p, now);
        pump();
        const auto requests = fromServer<ConnectRequested>();
        QCOMPARE(requests.size(), size_t(1));
        // The server doesn't answer connect by itself: it waits until its owner accepts or
        // rejects, and the second pump then carries the answer.
        QVERIFY(server.acceptConnect(Value::object({{"clientid", "c-17"}})));
        pump();
        QCOMPARE(fromClient<Connected>().size(), size_t(1));
        // Handshake events are dropped so that tests start without them. Other events stay, among
        // them the stream begin for stream 0.
        fromClient<HandshakeCompleted>();
        fromServer<HandshakeCompleted>();
    }

    // createStream on the client, answered by the server.
    uint32_t createStream()
    {
        // Returns the new stream's id, or 0 if there wasn't exactly one successful answer with
        // this transaction id. The server answers the request without help from the test.
        const uint32_t transaction = client.createStream();
        pump();
        auto created = fromClient<StreamCreated>();
        if (created.size() != 1 || created[0].transactionId != transaction || !created[0].success)
            return 0;
        // Dropped so that the server's own record of the new stream doesn't stay in the queue.
        fromServer<StreamCreated>();
        return created[0].streamId;
    }

    // Members are initialized in declaration order, so the sessions and the split come first, then
    // the clock and the taps with their defaults.
    ClientSession client;
    ServerSession server;
    Split split;
    // One clock in milliseconds for both sessions. Nothing advances it but the tests, so no time
    // passes during a pump.
    uint32_t now = 1000;
    // Each side sends one version byte and two packets of equal size during the handshake, hence
    // the same count for both directions.
    Tap toServer{1 + 2 * Handshake::packetSize};
    Tap toClient{1 + 2 * Handshake::packetSize};
    std::deque<SessionEvent> clientEvents;
    std::deque<SessionEvent> serverEvents;
};

// Gives a braced list a definite vector type, so that it can be passed where a span of bytes is
// taken.
std::vector<uint8_t> bytes(std::initializer_list<uint8_t> list)
{
    return std::vector<uint8_t>(list);
}

} // namespace

// Qt Test runs the private slots in turn and calls a test once for each row of the slot with the
// same name plus _data. Every test builds its own Pair, so no session state passes from one test
// or row to the next.
class TestSessions : public QObject
{
    Q_OBJECT

private slots:
    void connectBothHandshakes_data();
    void connectBothHandshakes();
    void connectAmf0();
    void connectRejected();
    void callsBothWays();
    void pendingCallsFailOnClose_data();
    void pendingCallsFailOnClose();
    void sharedObjects();
    void streamsWithMedia();
    void aggregateArrivesSplit();
    void pingAndTimeout();
    void outputListenerAndReusedEvents();
    void commandsBeforeConnectIgnored();
    void hostileServer_data();
    void hostileServer();
    void hostileClient_data();
    void hostileClient();
};

void TestSessions::connectBothHandshakes_data()
{
    QTest::addColumn<Handshake::Form>("form");
    QTest::addColumn<bool>("serverHmac");
    QTest::addColumn<Split>("split");
    // Each split is tried with both handshake forms, since message and handshake boundaries fall
    // at different places in the pieces fed to a session.
    for (auto split : allSplits) {
        QTest::addRow("digest, %s", splitName(split)) << Handshake::Form::Digest << true << split;
        QTest::addRow("simple, %s", splitName(split)) << Handshake::Form::Simple << true << split;
    }
    // The one row where the two sides differ: the client asks for the digest form, but the server
    // can't compute it.
    QTest::addRow("digest client, server without hmac")
        << Handshake::Form::Digest << false << Split::Random1;
}

void TestSessions::connectBothHandshakes()
{
    QFETCH(Handshake::Form, form);
    QFETCH(bool, serverHmac);
    QFETCH(Split, split);
    Pair pair(form, split, serverHmac);
    pair.client.connect(pair.params(), pair.now);
    // Connecting only starts the handshake; the state is checked before any byte has moved.
    QCOMPARE(pair.client.state(), ClientSession::State::Handshaking);
    pair.pump();

    const auto handshakes = pair.fromClient<HandshakeCompleted>();
    QCOMPARE(handshakes.size(), size_t(1));
    // The form agreed on, not the one asked for: a digest client facing a server without HMAC must
    // report Simple, while the other rows keep their form.
    QCOMPARE(handshakes[0].form, serverHmac ? form : Handshake::Form::Simple);
    QCOMPARE(pair.fromServer<HandshakeCompleted>().size(), size_t(1));
    // Checked before the accept below: the session has read the connect command and now waits for
    // its owner's decision.
    QCOMPARE(pair.server.state(), ServerSession::State::ConnectPending);

    const auto requests = pair.fromServer<ConnectRequested>();
    QCOMPARE(requests.size(), size_t(1));
    const ConnectRequested &r = requests[0];
    QCOMPARE(r.app, std::string("conference/meeting42"));
    QCOMPARE(r.objectEncoding, AmfEncoding::Amf3);
    const Value &o = r.commandObject;
    QCOMPARE(o.get("app").asString(), std::string("conference/meeting42"));
    QCOMPARE(o.get("tcUrl").asString(), std::string("rtmp://127.0.0.1:1935/conference/meeting42"));
    QCOMPARE(o.get("swfUrl").asString(), std::string("app:/Conference.swf"));
    QCOMPARE(o.get("pageUrl").asString(), std::string("https://www.tivora.example/"));
    QCOMPARE(o.get("flashVer").asString(), std::string("WIN 11,1,102,55"));
    QCOMPARE(o.get("fpad"), Value(false));
    QCOMPARE(o.get("capabilities").asNumber(), 239.0);
    QCOMPARE(o.get("videoFunction").asNumber(), 1.0);
    QCOMPARE(o.get("objectEncoding").asNumber(), 3.0);
    QVERIFY(o.get("audioCodecs").asNumber() > 0);
    QVERIFY(o.get("videoCodecs").asNumber() > 0);
    // The command object is kept apart and isn't counted among the arguments, so index 0 is the
    // first extra value.
    QCOMPARE(r.arguments.size(), size_t(5));
    QCOMPARE(r.arguments[0], Value("guest"));
    QCOMPARE(r.arguments[1], Value("Ann"));
    QCOMPARE(r.arguments[2], Value(1234.0));
    QCOMPARE(r.arguments[3], Value(false));
    QCOMPARE(r.arguments[4].get("device"), Value("tablet"));

    QVERIFY(pair.server.acceptConnect(Value::object({{"clientid", "c-17"}})));
    pair.pump();
    const auto connected = pair.fromClient<Connected>();
    QCOMPARE(connected.size(), size_t(1));
    // The owner passed only a clientid, so the success code was added by the server session, and
    // both must arrive in one info object.
    QCOMPARE(connected[0].info.get("code"), Value("NetConnection.Connect.Success"));
    QCOMPARE(connected[0].info.get("clientid"), Value("c-17"));
    QCOMPARE(connected[0].objectEncoding, AmfEncoding::Amf3);
    QCOMPARE(pair.client.objectEncoding(), AmfEncoding::Amf3);
    QCOMPARE(pair.server.objectEncoding(), AmfEncoding::Amf3);
    QCOMPARE(pair.client.state(), ClientSession::State::Connected);
    QCOMPARE(pair.server.state(), ServerSession::State::Connected);

    // connect and its answer as AMF0, later commands as AMF3 both ways.
    pair.client.send("hello", {Value::object({{"a", 1}})});
    pair.server.send("welcome", {Value::array({Value(1), Value(2)})});
    pair.pump();
    // By the RTMP type numbers, 1 sets the chunk size, 5 is the acknowledgement window, 6 the peer
    // bandwidth and 4 a user control message. The lists pin the order on the wire too: each side
    // announces its chunk size before anything else.
    QCOMPARE(pair.toServer.summary(), QStringList({"1", "20:connect", "5", "17:hello"}));
    QCOMPARE(pair.toClient.summary(),
             QStringList({"1", "5", "6", "4", "20:_result", "17:welcome"}));
    // The body of a type 17 command starts with a zero byte ahead of its values. The last message
    // the tap saw is hello, so that is the one looked at.
    QCOMPARE(pair.toServer.messages.back().payload[0], uint8_t(0));
}

void TestSessions::connectAmf0()
{
    Pair pair;
    pair.connect(AmfEncoding::Amf0);
    QCOMPARE(pair.client.objectEncoding(), AmfEncoding::Amf0);
    pair.client.send("hello", {Value(1.5)});
    pair.pump();
    // With AMF0 agreed, a command sent after connect keeps type 20; under AMF3 the same call goes
    // out as 17.
    QCOMPARE(pair.toServer.summary().last(), QString("20:hello"));
}

void TestSessions::connectRejected()
{
    Pair pair;
    pair.client.connect(pair.params(), pair.now);
    pair.pump();
    QCOMPARE(pair.fromServer<ConnectRequested>().size(), size_t(1));
    QVERIFY(pair.server.rejectConnect(Value::object({{"description", "Meeting has ended."}})));
    // The session counts as closed at once, but its rejection is still waiting as output. An owner
    // has to send that before dropping the connection, as the pump below does, or the client never
    // learns the reason.
    QCOMPARE(pair.server.state(), ServerSession::State::Closed);
    pair.pump();
    const auto rejected = pair.fromClient<ConnectRejected>();
    QCOMPARE(rejected.size(), size_t(1));
    QCOMPARE(rejected[0].info.get("code"), Value("NetConnection.Connect.Rejected"));
    QCOMPARE(rejected[0].info.get("description"), Value("Meeting has ended."));
    // A rejection alone doesn't end the client session. It stays in Connecting until the transport
    // closes, and only then reports SessionClosed.
    QCOMPARE(pair.client.state(), ClientSession::State::Connecting);
    pair.client.transportClosed(pair.now);
    pair.pump();
    QCOMPARE(pair.fromClient<SessionClosed>().size(), size_t(1));
}

void TestSessions::callsBothWays()
{
    Pair pair(Handshake::Form::Digest, Split::Random2);
    pair.connect();

    // Client to server, with an answer, an error and without an answer.
    const Value record = Value::typedObject("Attendee", {{"name", "Ann"}, {"rights", 7}});
    const uint32_t a = pair.client.call("getAttendees", {Value("room"), record});
    const uint32_t b = pair.client.call("kick", {Value("c-3")});
    // Zero means a refused call, so usable transaction ids are nonzero, and they must differ for
    // answers to find their calls.
    QVERIFY(a != 0 && b != 0 && a != b);
    QVERIFY(pair.client.send("typing", {Value(true)}));
    pair.pump();
    auto calls = pair.fromServer<PeerCall>();
    QCOMPARE(calls.size(), size_t(3));
    QCOMPARE(calls[0].method, std::string("getAttendees"));
    QVERIFY(calls[0].expectsReply());
    QCOMPARE(calls[0].arguments.size(), size_t(2));
    QCOMPARE(calls[0].arguments[1], record);
    QCOMPARE(calls[2].method, std::string("typing"));
    // A command sent without wanting an answer can't be replied to; replyToCall returns false for
    // it further down, and no third result reaches the client.
    QVERIFY(!calls[2].expectsReply());
    // Answered out of order.
    QVERIFY(pair.server.replyToCall(calls[1].transactionId, false,
                                    {Value::object({{"code", "NetConnection.Call.Failed"}})}));
    QVERIFY(pair.server.replyToCall(calls[0].transactionId, true,
                                    {Value::array({Value("Ann"), Value("Bob")})}));
    QVERIFY(!pair.server.replyToCall(calls[2].transactionId, true, {}));
    pair.pump();
    auto results = pair.fromClient<CallResult>();
    QCOMPARE(results.size(), size_t(2));
    // The answers arrive in the order they were sent, so b comes before a. Each is matched to its
    // call by transaction id, and the client supplies the method name it remembered, as the answer
    // itself carries only the id.
    QCOMPARE(results[0].transactionId, b);
    QCOMPARE(results[0].method, std::string("kick"));
    QVERIFY(!results[0].success);
    QCOMPARE(results[1].transactionId, a);
    QVERIFY(results[1].success);
    QCOMPARE(results[1].values.size(), size_t(1));
    QCOMPARE(results[1].values[0].at(1), Value("Bob"));

    // Server to client.
    const uint32_t c = pair.server.call("getClientInfo", {Value(3)});
    QVERIFY(pair.server.send("setRights", {Value::object({{"chat", true}})}));
    pair.pump();
    calls = pair.fromClient<PeerCall>();
    QCOMPARE(calls.size(), size_t(2));
    QCOMPARE(calls[0].method, std::string("getClientInfo"));
    QCOMPARE(calls[1].method, std::string("setRights"));
    QCOMPARE(calls[1].arguments[0].get("chat"), Value(true));
    QVERIFY(pair.client.replyToCall(calls[0].transactionId, true, {Value("iPad")}));
    pair.pump();
    // The same exchange the other way round: the server made the call, so the result is an event
    // of the server.
    results = pair.fromServer<CallResult>();
    QCOMPARE(results.size(), size_t(1));
    QCOMPARE(results[0].transactionId, c);
    QCOMPARE(results[0].values[0], Value("iPad"));
}

void TestSessions::pendingCallsFailOnClose_data()
{
    QTest::addColumn<int>("how");
    QTest::newRow("closed here") << 0;
    QTest::newRow("closed by the peer") << 1;
    QTest::newRow("protocol error") << 2;
}

void TestSessions::pendingCallsFailOnClose()
{
    QFETCH(int, how);
    Pair pair;
    pair.connect();
    // Nothing is pumped after these three requests, so the server never sees them and they are
    // still unanswered when the session ends.
    const uint32_t a = pair.client.call("slow", {});
    const uint32_t s = pair.client.createStream();
    const uint32_t b = pair.client.call("slower", {});
    // Empties the queue filled during connect. The events checked below are taken straight from
    // the session.
    pair.clientEvents.clear();
    // The last case feeds a complete message on chunk stream 2: timestamp 0, length 4, type 1 and
    // a payload of four zero bytes. That sets the chunk size to 0, which the session treats as a
    // protocol error.
    if (how == 0)
        pair.client.close();
    else if (how == 1)
        pair.client.transportClosed(pair.now);
    else
        pair.client.feed(bytes({0x02, 0, 0, 0, 0, 0, 4, 1, 0, 0, 0, 0, 0, 0, 0, 0}), pair.now);
    auto events = pair.client.takeEvents();
    // Turns each event into a short text so that kind, id, outcome and order are compared in one
    // go. A failed call with id 5 becomes "call 5 0".
    QStringList order;
    for (const auto &e : events) {
        if (std::holds_alternative<SessionError>(e))
            order << "error";
        else if (auto *r = std::get_if<CallResult>(&e))
            order << QString("call %1 %2").arg(r->transactionId).arg(r->success);
        else if (auto *c = std::get_if<StreamCreated>(&e))
            order << QString("stream %1 %2").arg(c->transactionId).arg(c->success);
        else if (std::holds_alternative<SessionClosed>(e))
            order << "closed";
    }
    QStringList expected;
    if (how == 2)
        expected << "error";
    // Requests fail in the order they were made, with createStream in its place between the two
    // calls, and the close comes last. An owner can thus finish off its pending work before it
    // hears that the session is gone. A protocol error is reported ahead of them.
    expected << QString("call %1 0").arg(a) << QString("stream %1 0").arg(s)
             << QString("call %1 0").arg(b) << "closed";
    QCOMPARE(order, expected);
    QCOMPARE(pair.client.state(), ClientSession::State::Closed);
    // A call on a closed session is refused with 0 and leaves no result event behind.
    QCOMPARE(pair.client.call("late", {}), 0u);
    // Nothing happens after the close.
    pair.client.feed(bytes({1, 2, 3}), pair.now);
    pair.client.transportClosed(pair.now);
    QVERIFY(!pair.client.hasEvents());
}

void TestSessions::sharedObjects()
{
    Pair pair(Handshake::Form::Digest, Split::Random3);
    pair.connect();

    QVERIFY(pair.client.useSharedObject("users-42", true));
    QVERIFY(pair.client.useSharedObject("chat-42", false));
    pair.pump();
    auto received = pair.fromServer<SharedObjectReceived>();
    QCOMPARE(received.size(), size_t(2));
    QCOMPARE(received[0].message.name, std::string("users-42"));
    QVERIFY(received[0].message.persistent);
    // Using an object sends a single use event; the flag given with it travels in the message,
    // true for the first object and false for the second.
    QCOMPARE(received[0].message.events, std::vector<SharedObjectEvent>{SharedObjectEvent::use()});
    QVERIFY(!received[1].message.persistent);

    // The server's answer to use: use success, clear, a change per slot.
    SharedObjectMessage sync{
        "users-42",
        5,
        true,
        {SharedObjectEvent::useSuccess(), SharedObjectEvent::clear(),
         SharedObjectEvent::change("c-1", Value("Ann,host")),
         SharedObjectEvent::change("c-2", Value::object({{"name", "Bob"}, {"cam", true}}))}};
    QVERIFY(pair.server.sendSharedObject(sync));
    pair.pump();
    // The connection agreed on AMF3, so shared object messages take the AMF3 type.
    QCOMPARE(pair.toClient.messages.back().type, uint8_t(MessageType::SharedObjectAmf3));
    received = pair.fromClient<SharedObjectReceived>();
    QCOMPARE(received.size(), size_t(1));
    // Compares the whole message, so name, version, flag and all four events with their values
    // must survive encoding and decoding.
    QCOMPARE(received[0].message, sync);

    // Requests carry the version the server sent last.
    QVERIFY(pair.client.requestChange("users-42", "c-1", Value("Ann,host,cam")));
    QVERIFY(pair.client.requestRemove("users-42", "c-2"));
    QVERIFY(pair.client.sendSharedObjectMessage("users-42", "onPing", {Value(1), Value("x")}));
    // A request for an object the client isn't using is refused and sends nothing, which is why
    // three messages and not four are expected.
    QVERIFY(!pair.client.requestChange("unknown", "k", Value(1)));
    pair.pump();
    received = pair.fromServer<SharedObjectReceived>();
    QCOMPARE(received.size(), size_t(3));
    // The client took version 5 from the server's sync message and put it into its request without
    // being told to.
    QCOMPARE(received[0].message.version, 5u);
    QCOMPARE(received[0].message.events,
             std::vector<SharedObjectEvent>{
                 SharedObjectEvent::requestChange("c-1", Value("Ann,host,cam"))});
    QCOMPARE(received[1].message.events,
             std::vector<SharedObjectEvent>{SharedObjectEvent::requestRemove("c-2")});
    QCOMPARE(received[2].message.events[0].type, SharedObjectEventType::SendMessage);
    QCOMPARE(received[2].message.events[0].key, std::string("onPing"));
    QCOMPARE(received[2].message.events[0].arguments.size(), size_t(2));

    // Success to the writer, remove, a message and a status from the server.
    SharedObjectMessage answer{"users-42",
                               6,
                               true,
                               {SharedObjectEvent::success("c-1"), SharedObjectEvent::remove("c-2"),
                                SharedObjectEvent::sendMessage("onNotice", {Value("hi")}),
                                SharedObjectEvent::status("SharedObject.BadPersistence", "error")}};
    QVERIFY(pair.server.sendSharedObject(answer));
    pair.pump();
    received = pair.fromClient<SharedObjectReceived>();
    QCOMPARE(received.size(), size_t(1));
    QCOMPARE(received[0].message, answer);

    QVERIFY(pair.client.releaseSharedObject("chat-42"));
    // The object is let go on the client at once, before the release message has been delivered.
    QVERIFY(!pair.client.isUsingSharedObject("chat-42"));
    pair.pump();
    received = pair.fromServer<SharedObjectReceived>();
    QCOMPARE(received.size(), size_t(1));
    QCOMPARE(received[0].message.events[0].type, SharedObjectEventType::Release);
}

void TestSessions::streamsWithMedia()
{
    Pair pair(Handshake::Form::Digest, Split::Random1);
    pair.connect();

    // Publish.
    const uint32_t out = pair.createStream();
    QVERIFY(out != 0);
    QVERIFY(pair.server.hasStream(out));
    QVERIFY(pair.client.publish(out, "cam-c17"));
    pair.pump();
    const auto publish = pair.fromServer<PublishRequested>();
    QCOMPARE(publish.size(), size_t(1));
    QCOMPARE(publish[0].streamId, out);
    QCOMPARE(publish[0].name, std::string("cam-c17"));
    QCOMPARE(publish[0].type, std::string("live"));
    // The owner has to confirm a publish request; this sends the NetStream.Publish.Start status
    // that the client sees next.
    QVERIFY(pair.server.startPublish(out, "cam-c17"));
    pair.pump();
    auto statuses = pair.fromClient<StatusReceived>();
    QCOMPARE(statuses.size(), size_t(1));
    QCOMPARE(statuses[0].streamId, out);
    QCOMPARE(statuses[0].code(), std::string("NetStream.Publish.Start"));

    // 30,720 bytes don't fit in one chunk: with chunks of 4096 they take eight, the last one half
    // full. This and the random split make the receiver put the message together from many pieces.
    std::vector<uint8_t> key(30 * 1024);
    for (size_t i = 0; i < key.size(); ++i)
        key[i] = uint8_t(i * 13);
    key[0] = 0x17;
    const std::vector<uint8_t> sound = {0x52, 1, 2, 3, 4, 5};
    QVERIFY(pair.client.sendData(
        out, 0,
        DataMessage{{Value("@setDataFrame"), Value("onMetaData"),
                     Value::array({}, {{"width", 320.0}, {"height", 240.0}})}}));
    QVERIFY(pair.client.sendVideo(out, 0, key));
    QVERIFY(pair.client.sendAudio(out, 10, sound));
    QVERIFY(pair.client.sendVideo(out, 40, std::vector<uint8_t>{0x27, 1, 0, 0, 0}));
    pair.pump();
    const auto data = pair.fromServer<DataReceived>();
    QCOMPARE(data.size(), size_t(1));
    // The handler is the first value of the data message. The metadata array is the third, so the
    // width is read from index 2.
    QCOMPARE(data[0].data.handler(), std::string("@setDataFrame"));
    QCOMPARE(data[0].data.values[2].get("width").asNumber(), 320.0);
    const auto media = pair.fromServer<MediaReceived>();
    // Video, audio and video arrive in sending order, each with its own timestamp, although the
    // large frame takes many chunks.
    QCOMPARE(media.size(), size_t(3));
    QCOMPARE(media[0].type, MessageType::Video);
    QCOMPARE(media[0].payload, key);
    QCOMPARE(media[0].streamId, out);
    QCOMPARE(media[1].type, MessageType::Audio);
    QCOMPARE(media[1].timestamp, 10u);
    QCOMPARE(media[1].payload, sound);
    QCOMPARE(media[2].timestamp, 40u);

    // Play, with a buffer length.
    const uint32_t in = pair.createStream();
    QVERIFY(in != 0 && in != out);
    // Sent before play, so that the server knows the buffer length by the time it is asked to
    // start. It travels as a user control message and so arrives as a stream control event, not as
    // a call.
    QVERIFY(pair.client.setBufferLength(in, 1500));
    QVERIFY(pair.client.play(in, "cam-c3", -1));
    QVERIFY(pair.client.receiveAudio(in, false));
    pair.pump();
    const auto control = pair.fromServer<StreamControlReceived>();
    QCOMPARE(control.size(), size_t(1));
    QCOMPARE(control[0].event, UserControlEvent::SetBufferLength);
    QCOMPARE(control[0].streamId, in);
    QCOMPARE(control[0].bufferLengthMs, 1500u);
    const auto play = pair.fromServer<PlayRequested>();
    QCOMPARE(play.size(), size_t(1));
    QCOMPARE(play[0].name, std::string("cam-c3"));
    QCOMPARE(play[0].start, -1.0);
    // Publish and play have event types of their own, while receiveAudio comes through as an
    // ordinary peer call that carries the stream id.
    const auto calls = pair.fromServer<PeerCall>();
    QCOMPARE(calls.size(), size_t(1));
    QCOMPARE(calls[0].method, std::string("receiveAudio"));
    QCOMPARE(calls[0].streamId, in);
    QCOMPARE(calls[0].arguments[0], Value(false));

    QVERIFY(pair.server.startPlay(in, "cam-c3"));
    QVERIFY(pair.server.sendVideo(in, 1000, key));
    QVERIFY(pair.server.sendAudio(in, 1005, sound));
    pair.pump();
    statuses = pair.fromClient<StatusReceived>();
    // One startPlay produces two statuses, Reset and then Start.
    QCOMPARE(statuses.size(), size_t(2));
    QCOMPARE(statuses[0].code(), std::string("NetStream.Play.Reset"));
    QCOMPARE(statuses[1].code(), std::string("NetStream.Play.Start"));
    QCOMPARE(statuses[1].streamId, in);
    // These have collected since connect, because no earlier step asked for this event type and
    // the connect helper leaves it queued.
    const auto begin = pair.fromClient<StreamControlReceived>();
    // Stream 0 after connect, the published stream, then the played one.
    QCOMPARE(begin.size(), size_t(3));
    QCOMPARE(begin[0].streamId, 0u);
    QCOMPARE(begin[1].streamId, out);
    QCOMPARE(begin[2].event, UserControlEvent::StreamBegin);
    QCOMPARE(begin[2].streamId, in);
    const auto played = pair.fromClient<MediaReceived>();
    QCOMPARE(played.size(), size_t(2));
    QCOMPARE(played[0].payload, key);
    QCOMPARE(played[0].timestamp, 1000u);
    QCOMPARE(played[1].streamId, in);

    // Close and delete.
    QVERIFY(pair.client.closeStream(out));
    QVERIFY(pair.client.deleteStream(out));
    pair.pump();
    // Closing and then deleting gives one event of each kind: deleting a stream that is already
    // closed doesn't report a second close.
    QCOMPARE(pair.fromServer<StreamClosed>().size(), size_t(1));
    const auto deleted = pair.fromServer<StreamDeleted>();
    QCOMPARE(deleted.size(), size_t(1));
    QCOMPARE(deleted[0].streamId, out);
    QVERIFY(!pair.server.hasStream(out));
}

void TestSessions::aggregateArrivesSplit()
{
    Pair pair;
    pair.connect();
    // The fourth value of each part is its timestamp: 5000, 5010 and 5040. The first value is the
    // base that the others are measured from.
    std::vector<RawMessage> parts;
    parts.push_back(RawMessage{0, 9, 0, 5000, {0x17, 0, 1, 2}});
    parts.push_back(RawMessage{0, 8, 0, 5010, {0xAF, 1, 9}});
    parts.push_back(RawMessage{0, 9, 0, 5040, {0x27, 1}});
    const RawMessage aggregate = makeAggregate(parts, 1);
    // The aggregate stands at 200: the parts keep their distances from the first.
    ChunkEncoder encoder;
    std::vector<uint8_t> wire;
    encoder.encode(9, aggregate.type, 1, 200, aggregate.payload, wire);
    // Goes straight to the client without passing the server. No stream was created, yet media for
    // stream 1 is still reported.
    pair.client.feed(wire, pair.now);
    const auto events = pair.client.takeEvents();
    QCOMPARE(events.size(), size_t(3));
    // The shift is 200 - 5000 = -4800 for each part, so 5010 becomes 210 and 5040 becomes 240.
    const uint32_t expected[] = {200, 210, 240};
    for (size_t i = 0; i < 3; ++i) {
        const auto &m = std::get<MediaReceived>(events[i]);
        QCOMPARE(m.timestamp, expected[i]);
        QCOMPARE(m.streamId, 1u);
        QCOMPARE(m.payload, parts[i].payload);
    }
}

void TestSessions::pingAndTimeout()
{
    Pair pair;
    pair.connect();
    pair.server.ping(pair.now);
    // The clock moves while the ping is still waiting as output, so the whole exchange happens at
    // the later time and the round trip comes out as 30.
    pair.now += 30;
    pair.pump();
    const auto answers = pair.fromServer<PingAnswered>();
    QCOMPARE(answers.size(), size_t(1));
    QCOMPARE(answers[0].roundTripMs, 30u);

    pair.server.ping(pair.now);
    pair.server.takeOutput(); // the client never sees it
    // 4000 ms are under the limit of 5000 and 6000 are over it. The times are only passed to tick;
    // the shared clock stays where it was.
    pair.server.tick(pair.now + 4000);
    QVERIFY(!pair.server.isClosed());
    pair.server.tick(pair.now + 6000);
    QVERIFY(pair.server.isClosed());
    // The first event must be the error; std::get throws if another type stands there, which fails
    // the test as well.
    const auto events = pair.server.takeEvents();
    QVERIFY(
        QString::fromStdString(std::get<SessionError>(events.at(0)).description).contains("ping"));
}

void TestSessions::outputListenerAndReusedEvents()
{
    Pair pair;
    pair.connect();
    int calls = 0;
    // The pump in connect ended with nothing left to send, so the count starts from an empty
    // output.
    pair.server.setOutputListener([&] { ++calls; });
    const auto body = std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>(3000, 7));
    // Only the step from nothing to send to something to send is announced: an owner of many
    // sessions that lists a session there finds every session with bytes to send.
    QVERIFY(pair.server.sendVideo(1, 0, body));
    QVERIFY(pair.server.sendAudio(1, 0, bytes({0xB2, 1, 2})));
    // The video made the output non-empty and was announced; the audio joined output that was
    // already waiting and wasn't.
    QCOMPARE(calls, 1);
    std::array<std::span<const uint8_t>, 8> pieces;
    size_t pending = pair.server.pendingOutput();
    while (pair.server.peekOutput(pieces) > 0) {
        // Takes at most 1000 bytes from the first piece, as a socket that accepts only part of a
        // write would. A longer piece has to be offered again from where it was cut. The check
        // that the pending count shrinks also keeps this loop from running forever.
        pair.server.consumeOutput(std::min<size_t>(pieces[0].size(), 1000));
        QVERIFY(pair.server.pendingOutput() < pending);
        pending = pair.server.pendingOutput();
    }
    QVERIFY(!pair.server.hasOutput());
    QCOMPARE(calls, 1);
    QVERIFY(pair.server.sendStatus(1, "status", "NetStream.Play.Start", "go"));
    // Draining the output arms the listener again, so the next send is announced a second time.
    QCOMPARE(calls, 2);

    // Events taken into a vector that is handed back each time are the same events.
    pair.pump();
    QVERIFY(pair.client.sendAudio(1, 0, bytes({0xB2, 9})));
    QVERIFY(pair.client.sendVideo(1, 0, bytes({0x17, 1, 0, 0, 0})));
    const auto sent = pair.client.takeOutput();
    // Filled with five stale events to show that takeEvents replaces the content: two must remain,
    // not seven.
    std::vector<SessionEvent> reused(5, SessionEvent{SessionClosed{"left over"}});
    pair.server.feed(sent, pair.now);
    pair.server.takeEvents(reused);
    QCOMPARE(reused.size(), size_t(2));
    QCOMPARE(std::get<MediaReceived>(reused[0]).type, MessageType::Audio);
    QCOMPARE(std::get<MediaReceived>(reused[1]).type, MessageType::Video);
    // With no events waiting, the vector must come back empty and not keep the last batch.
    pair.server.takeEvents(reused);
    QVERIFY(reused.empty());
}

void TestSessions::commandsBeforeConnectIgnored()
{
    Pair pair;
    pair.client.connect(pair.params(), pair.now);
    pair.pump();
    QCOMPARE(pair.fromServer<ConnectRequested>().size(), size_t(1));
    // The client may not call before it is connected.
    QCOMPARE(pair.client.call("early", {}), 0u);
    QCOMPARE(pair.client.createStream(), 0u);
    QVERIFY(!pair.client.useSharedObject("x", false));
    QVERIFY(!pair.server.sendStatus(0, "status", "X", "y"));
}

namespace {

// Chunk stream and AMF violations that a hostile peer may send after a clean handshake.
void addHostileRows()
{
    // Each row holds the bytes to feed, whether the transport must close before the error shows,
    // and a piece of text that the error's description has to contain.
    QTest::addColumn<std::vector<uint8_t>>("bytes");
    QTest::addColumn<bool>("atClose");
    QTest::addColumn<QString>("error");

    // The sessions announce a chunk size of 4096 after the handshake.
    auto command = [](std::vector<uint8_t> body, uint8_t type = 20) {
        ChunkEncoder encoder;
        encoder.setChunkSize(4096);
        std::vector<uint8_t> out;
        encoder.encode(3, type, 0, 0, body, out);
        return out;
    };
    // Method name, transaction id 0, null command object.
    auto amf0Name = [](const std::string &name) {
        // The string marker and the high byte of the length, with the low byte added next, so
        // names must be shorter than 256. "onStatus" gives 02 00 08 and then its letters. The
        // explicit count is needed because a literal with a zero byte would otherwise end there.
        std::string text("\x02\x00", 2);
        text += char(name.size());
        text += name;
        text += std::string("\x00\x00\x00\x00\x00\x00\x00\x00\x00\x05", 10);
        return std::vector<uint8_t>(text.begin(), text.end());
    };

    // A fixed pattern, so that a failure can be repeated. It starts 7, 158, 53, and the 7 reads as
    // a full chunk header on chunk stream 7.
    std::vector<uint8_t> garbage(4000);
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = uint8_t(i * 151 + 7);
    QTest::newRow("garbage") << garbage << false << "";

    {
        // The first header announces 0x1388 = 5000 bytes and one full chunk of 4096 follows, so
        // 904 are outstanding. The next header, 0x43, is on the same chunk stream 3 but carries a
        // length again, now 0x1400 = 5120.
        std::vector<uint8_t> w = {0x03, 0, 0, 0, 0x00, 0x13, 0x88, 20, 0, 0, 0, 0};
        w.insert(w.end(), 4096, 0x02);
        w.insert(w.end(), {0x43, 0, 0, 0, 0x00, 0x14, 0x00, 20});
        w.insert(w.end(), 4096, 0x02);
        QTest::newRow("length changed in mid-message") << w << false << "length changed";
    }
    {
        // 0x11 switches from AMF0 to AMF3 and 0x0A starts an object. In 0x0E the low bit is 0,
        // which means a reference, and the rest is 14 / 2 = 7.
        auto b = amf0Name("onStatus");
        b.insert(b.end(), {0x11, 0x0A, 0x0E}); // AMF3 object reference 7 of none
        QTest::newRow("bad AMF3 reference") << command(b) << false << "command";
    }
    {
        auto b = amf0Name("onStatus");
        b.insert(b.end(), {0x07, 0x00, 0x05}); // AMF0 reference 5 of none
        QTest::newRow("bad AMF0 reference") << command(b) << false << "command";
    }
    {
        // An object whose property "a" is reference 0, the object still being read. Following it
        // would give a value that contains itself, so it has to be rejected, not copied.
        auto b = amf0Name("onStatus");
        b.insert(b.end(), {0x03, 0x00, 0x01, 'a', 0x07, 0x00, 0x00, 0x00, 0x00, 0x09});
        QTest::newRow("AMF0 object referring to itself") << command(b) << false << "command";
    }
    {
        // The same loop in AMF3: 0x0B describes a dynamic object with no fixed members, the class
        // name is empty, and property "a" is an object reference to index 0.
        auto b = amf0Name("onStatus");
        b.insert(b.end(), {0x11, 0x0A, 0x0B, 0x01, 0x03, 'a', 0x0A, 0x00, 0x01});
        QTest::newRow("AMF3 object referring to itself") << command(b) << false << "command";
    }
    {
        // Each turn opens an object as property "a" of the one before, and none is closed. A
        // decoder that recurses needs a depth limit here, or the input decides how much stack it
        // uses.
        auto b = amf0Name("onStatus");
        for (int i = 0; i < 5000; ++i)
            b.insert(b.end(), {0x03, 0x00, 0x01, 'a'});
        QTest::newRow("endless nesting") << command(b) << false << "command";
    }
    {
        // In AMF3 form: 0x09 starts an array, 0x03 gives it one element, 0x01 ends its named part,
        // and the element is the next array, 5000 levels down. Type 17 needs the zero byte in
        // front.
        std::vector<uint8_t> b = {0x00, 0x11, 0x09};
        for (int i = 0; i < 5000; ++i)
            b.insert(b.end(), {0x03, 0x01, 0x09});
        QTest::newRow("endless AMF3 nesting") << command(b, 17) << false << "command";
    }
    {
        auto b = amf0Name("onStatus");
        // The count is 0xFFFFFFF0 and no element follows, so memory must not be reserved on the
        // strength of the count alone.
        b.insert(b.end(), {0x0A, 0xFF, 0xFF, 0xFF, 0xF0}); // strict array claiming 4 billion
        QTest::newRow("huge claimed count") << command(b) << false << "command";
    }
    QTest::newRow("chunk size 0") << std::vector<uint8_t>{0x02, 0, 0, 0, 0, 0, 4, 1,
                                                          0,    0, 0, 0, 0, 0, 0, 0}
                                  << false << "chunk size 0";
    // The payload is 0x80000000, one more than the largest chunk size RTMP allows, as the top bit
    // of the field must be 0. The number in the expected text shows that it is read as unsigned.
    QTest::newRow("chunk size 2^31")
        << std::vector<uint8_t>{0x02, 0, 0, 0, 0, 0, 4, 1, 0, 0, 0, 0, 0x80, 0, 0, 0} << false
        << "chunk size 2147483648";
    {
        std::vector<uint8_t> w;
        for (uint32_t cs = 0; cs < 100000; ++cs) {
            // Ids run from 64 to 65,063 and then start again, so 65,000 different ones are opened.
            // A first byte of 0x01 means that the id follows in two bytes, less 64 and low byte
            // first: for cs 300 the id is 364, sent as 2C 01. Each message is a full header and
            // one byte of audio, so the receiver must limit the state it keeps per chunk stream.
            const uint32_t id = cs % 65000 + 64;
            w.insert(w.end(), {0x01, uint8_t((id - 64) & 0xFF), uint8_t((id - 64) >> 8), 0, 0, 0, 0,
                               0, 1, 8, 1, 0, 0, 0, 0xAF});
        }
        QTest::newRow("100,000 chunk streams") << w << false << "chunk streams";
    }
    {
        // The header announces 4096 bytes and 100 follow. That is no error while more may still
        // come, so this is the row that closes the transport to bring it out.
        std::vector<uint8_t> w = {0x04, 0, 0, 0, 0x00, 0x10, 0x00, 9, 1, 0, 0, 0};
        w.insert(w.end(), 100, 0x17);
        QTest::newRow("stops in mid-message at close") << w << true << "middle of a message";
    }
    {
        // After the name "usr", version 1 and eight zero bytes comes an event of type 4 with a
        // length of 0x00100000, about a million, while two bytes are left in the message.
        std::vector<uint8_t> b = {0x00, 0x03, 'u',  's',  'r',  0,    0,    0,
                                  1,    0,    0,    0,    0,    0,    0,    0,
                                  0,    0x04, 0x00, 0x10, 0x00, 0x00, 0x00, 0x01};
        QTest::newRow("shared object event length lie") << command(b, 19) << false << "event of";
    }
    {
        // The layout is the same, but the event's length is 0 and fits the message, so the type,
        // 0x63 = 99, is what remains to object to.
        std::vector<uint8_t> b = {0x00, 0x03, 'u', 's', 'r', 0, 0,    0,    1,    0,    0,
                                  0,    0,    0,   0,   0,   0, 0x63, 0x00, 0x00, 0x00, 0x00};
        QTest::newRow("shared object event type 99") << command(b, 19) << false << "type 99";
    }
    {
        // One part of type 9 that claims 100 bytes where three follow. The 14-byte body fits in a
        // single chunk, so the encoder needs no chunk size set.
        std::vector<uint8_t> body = {9, 0, 0, 100, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3};
        ChunkEncoder encoder;
        std::vector<uint8_t> out;
        encoder.encode(4, 22, 1, 0, body, out);
        QTest::newRow("aggregate length lie") << out << false << "aggregate";
    }
}

// Takes the common base of both sessions, so the same checks serve client and server. The bytes
// must close the session with exactly one described error and SessionClosed as the last event;
// results of failed calls may stand in between.
void checkHostile(SessionCore &victim, const std::vector<uint8_t> &bytes, bool atClose,
                  const QString &error, uint32_t now)
{
    // Clears what is still queued, so that the events counted below come from these bytes.
    victim.takeEvents();
    victim.feed(bytes, now);
    if (atClose)
        victim.transportClosed(now);
    const auto events = victim.takeEvents();
    QVERIFY(victim.isClosed());
    QVERIFY(!events.empty());
    int errors = 0;
    QString description;
    for (const auto &e : events) {
        if (auto *err = std::get_if<SessionError>(&e)) {
            ++errors;
            description = QString::fromStdString(err->description);
        }
    }
    QCOMPARE(errors, 1);
    QVERIFY(!description.isEmpty());
    QVERIFY2(description.contains(error), qPrintable(description));
    QVERIFY(std::holds_alternative<SessionClosed>(events.back()));
    // Input after the close must be ignored in silence: the same bytes again may not raise a
    // second error or close.
    victim.feed(bytes, now);
    QVERIFY(!victim.hasEvents());
}

} // namespace

void TestSessions::hostileServer_data()
{
    addHostileRows();
}

void TestSessions::hostileServer()
{
    QFETCH(std::vector<uint8_t>, bytes);
    QFETCH(bool, atClose);
    QFETCH(QString, error);
    Pair pair;
    pair.connect();
    // Leaves a call unanswered, so that the session also has a pending request to fail while it
    // closes on the error.
    pair.client.call("pending", {});
    checkHostile(pair.client, bytes, atClose, error, pair.now);
}

void TestSessions::hostileClient_data()
{
    addHostileRows();
}

void TestSessions::hostileClient()
{
    QFETCH(std::vector<uint8_t>, bytes);
    QFETCH(bool, atClose);
    QFETCH(QString, error);
    Pair pair;
    pair.connect();
    // The server gets the same rows in its connected state, but with no call of its own pending.
    checkHostile(pair.server, bytes, atClose, error, pair.now);
}

// Supplies main with a QCoreApplication, so no display is needed. The moc output is included below
// because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestSessions)
#include "tst_Sessions.moc"
