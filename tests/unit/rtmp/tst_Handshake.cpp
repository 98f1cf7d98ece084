/*
 * Drives the RTMP handshake engine through start(), feed() and takeOutput(), with no socket and
 * with fixed seeds and times, so that the bytes repeat. Some tests join a client and a server
 * through run(), which carries each side's output to the other in pieces; others build one side's
 * packets by hand and check the reply. Expected digests are computed here with opensslHmac over
 * the packet. The tests share no state, since each one makes its own Handshake objects.
 */
#include "RtmpTestSupport.h"

#include "rtmp/Handshake.h"
#include "rtmp/Wire.h"

#include <QTest>

#include <cstring>

using rtmp::Handshake;
using namespace rtmptest;

Q_DECLARE_METATYPE(rtmptest::Split)
Q_DECLARE_METATYPE(rtmp::Handshake::Form)

namespace {

Handshake makeClient(Handshake::Form form, uint32_t seed = 1)
{
    Handshake::Config config;
    config.role = Handshake::Role::Client;
    config.hmac = opensslHmac;
    config.random = seededRandom(seed);
    config.clientForm = form;
    return Handshake(config);
}

// With withHmac false the hmac function stays at the Config default, which leaves the server
// unable to check a digest. The default seed differs from makeClient()'s, so the two sides do not
// start from the same random sequence.
Handshake makeServer(uint32_t seed = 2, bool withHmac = true)
{
    Handshake::Config config;
    config.role = Handshake::Role::Server;
    if (withHmac)
        config.hmac = opensslHmac;
    config.random = seededRandom(seed);
    return Handshake(config);
}

struct Exchange
{
    std::vector<uint8_t> clientSent;
    std::vector<uint8_t> serverSent;
};

// Runs both sides to the end, cutting every transfer as the split asks.
Exchange run(Handshake &client, Handshake &server, Split split)
{
    Exchange ex;
    client.start(1000);
    // Two rounds do in the normal case: C0 and C1 go over, S0, S1 and S2 come back and finish the
    // client, then its C2 finishes the server. The limit of ten turns a stalled handshake into a
    // failed isDone() check in the caller instead of an endless loop.
    for (int round = 0; round < 10 && !(client.isDone() && server.isDone()); ++round) {
        auto c = client.takeOutput();
        append(ex.clientSent, c);
        feedSplit(c, split, [&](std::span<const uint8_t> piece) {
            // Each piece has to be consumed in full, as nothing follows the handshake here. On
            // failure QCOMPARE returns from the lambda only, so the loop still goes on.
            QCOMPARE(server.feed(piece, 2000), piece.size());
        });
        auto s = server.takeOutput();
        append(ex.serverSent, s);
        feedSplit(s, split, [&](std::span<const uint8_t> piece) {
            QCOMPARE(client.feed(piece, 3000), piece.size());
        });
    }
    return ex;
}

// Computes the digest a packet should carry at offset: the HMAC of the packet with the 32-byte
// digest slot cut out, so the slot may hold anything at the time of the call. Needs offset + 32 to
// be no larger than the packet.
std::array<uint8_t, 32> digestAt(std::span<const uint8_t> packet, size_t offset,
                                 std::span<const uint8_t> key)
{
    std::vector<uint8_t> joined(packet.begin(), packet.begin() + offset);
    joined.insert(joined.end(), packet.begin() + offset + 32, packet.end());
    return opensslHmac(key, joined);
}

} // namespace

// Qt Test runs the private slots as tests; a slot with a _data() partner runs once for each row
// that partner adds.
class TestHandshake : public QObject
{
    Q_OBJECT

private slots:
    void bothForms_data();
    void bothForms();
    void clientDigestMatchesPublishedLayout();
    void clientEchoesServerWithoutVersion();
    void serverAnswersDigestWithDigestBothSchemes_data();
    void serverAnswersDigestWithDigestBothSchemes();
    void serverWithoutHmacFallsBackToSimple();
    void badDigestFallsBackToSimple();
    void wrongVersionFails_data();
    void wrongVersionFails();
    void leavesBytesAfterHandshake();
};

void TestHandshake::bothForms_data()
{
    QTest::addColumn<Handshake::Form>("form");
    QTest::addColumn<Split>("split");
    for (auto form : {Handshake::Form::Digest, Handshake::Form::Simple}) {
        for (auto split : allSplits) {
            QTest::addRow("%s, %s", form == Handshake::Form::Digest ? "digest" : "simple",
                          splitName(split))
                << form << split;
        }
    }
}

void TestHandshake::bothForms()
{
    QFETCH(Handshake::Form, form);
    QFETCH(Split, split);

    Handshake client = makeClient(form);
    Handshake server = makeServer();
    const Exchange ex = run(client, server, split);

    QVERIFY(client.isDone());
    QVERIFY(server.isDone());
    QCOMPARE(client.peerForm(), form);
    QCOMPARE(server.peerForm(), form);
    QVERIFY(client.responseVerified());
    QVERIFY(server.responseVerified());
    QCOMPARE(ex.clientSent.size(), size_t(1 + 2 * Handshake::packetSize));
    QCOMPARE(ex.serverSent.size(), size_t(1 + 2 * Handshake::packetSize));

    // Deterministic randomness: every split gives the same bytes on the wire.
    Handshake client2 = makeClient(form);
    Handshake server2 = makeServer();
    const Exchange whole = run(client2, server2, Split::Whole);
    QCOMPARE(ex.clientSent, whole.clientSent);
    QCOMPARE(ex.serverSent, whole.serverSent);
}

void TestHandshake::clientDigestMatchesPublishedLayout()
{
    Handshake client = makeClient(Handshake::Form::Digest);
    client.start(0x01020304);
    const auto out = client.takeOutput();
    QCOMPARE(out.size(), size_t(1 + Handshake::packetSize));
    QCOMPARE(out[0], uint8_t(3));
    const std::span<const uint8_t> c1(out.data() + 1, Handshake::packetSize);
    QCOMPARE(rtmp::wire::readU32(c1.data()), 0x01020304u);
    QVERIFY(rtmp::wire::readU32(c1.data() + 4) != 0);

    // Offset from the four bytes at 8, digest keyed with the 30-byte player text: computed
    // here without the engine's helpers.
    const unsigned sum = unsigned(c1[8]) + c1[9] + c1[10] + c1[11];
    // The sum is at most 1020 and the remainder at most 727, so the digest starts between 12 and
    // 739 and ends before byte 772. Four bytes of 255 give 1020 % 728 + 12 = 304.
    const size_t offset = sum % 728 + 12;
    const char *text = "Genuine Adobe Flash Player 001";
    const auto key = std::span<const uint8_t>(reinterpret_cast<const uint8_t *>(text), 30);
    const auto expected = digestAt(c1, offset, key);
    QVERIFY(std::memcmp(expected.data(), c1.data() + offset, 32) == 0);
    QCOMPARE(Handshake::findDigest(opensslHmac, c1, Handshake::clientKey(false)), 0);
}

void TestHandshake::clientEchoesServerWithoutVersion()
{
    Handshake client = makeClient(Handshake::Form::Digest);
    client.start(0);
    client.takeOutput();

    std::vector<uint8_t> s0s1(1 + Handshake::packetSize);
    s0s1[0] = 3;
    // Index 9 is byte 8 of S1, so the time and version fields before it stay zero. Without a valid
    // digest in S1 the client drops to the simple form, although it sent a digest itself.
    for (size_t i = 9; i < s0s1.size(); ++i)
        s0s1[i] = uint8_t(i * 31);
    QCOMPARE(client.feed(s0s1, 5), s0s1.size());
    const auto c2 = client.takeOutput();
    QCOMPARE(client.peerForm(), Handshake::Form::Simple);
    // This form of std::equal compares the lengths too, so C2 must be exactly S1, without S0 and
    // without the receive time 5 written into it. S2 has not arrived, hence the state checked
    // below.
    QVERIFY(std::equal(c2.begin(), c2.end(), s0s1.begin() + 1, s0s1.end()));
    QCOMPARE(client.state(), Handshake::State::AwaitingResponse);
}

void TestHandshake::serverAnswersDigestWithDigestBothSchemes_data()
{
    QTest::addColumn<int>("scheme");
    QTest::newRow("offset at 8") << 0;
    QTest::newRow("offset at 772") << 1;
}

void TestHandshake::serverAnswersDigestWithDigestBothSchemes()
{
    QFETCH(int, scheme);
    // A C1 as a player builds it with the given layout.
    std::vector<uint8_t> c0c1(1 + Handshake::packetSize);
    c0c1[0] = 3;
    auto random = seededRandom(77);
    std::span<uint8_t> c1(c0c1.data() + 1, Handshake::packetSize);
    random(c1.subspan(8));
    c1[4] = 9;
    c1[5] = 0;
    c1[6] = 124;
    c1[7] = 2;
    // The order matters: the offset is read from the random bytes and the digest covers everything
    // outside its slot, so both are computed only once the rest of C1 is final.
    const size_t offset = Handshake::digestOffset(c1, scheme);
    const auto digest = digestAt(c1, offset, Handshake::clientKey(false));
    std::memcpy(c1.data() + offset, digest.data(), 32);

    Handshake server = makeServer();
    QCOMPARE(server.feed(c0c1, 0), c0c1.size());
    QCOMPARE(server.peerForm(), Handshake::Form::Digest);
    const auto out = server.takeOutput();
    QCOMPARE(out.size(), size_t(1 + 2 * Handshake::packetSize));
    const std::span<const uint8_t> s1(out.data() + 1, Handshake::packetSize);
    const std::span<const uint8_t> s2(out.data() + 1 + Handshake::packetSize,
                                      Handshake::packetSize);
    // The server has to answer in the same layout the client used, so the index found in S1 equals
    // the scheme of C1.
    QCOMPARE(Handshake::findDigest(opensslHmac, s1, Handshake::serverKey(false)), scheme);

    // S2: keyed by the HMAC of C1's digest under the full server key, over its first 1504 bytes.
    const auto s2Key = opensslHmac(Handshake::serverKey(true), digest);
    const auto s2Digest = opensslHmac(s2Key, s2.first(1504));
    QVERIFY(std::memcmp(s2Digest.data(), s2.data() + 1504, 32) == 0);
}

void TestHandshake::serverWithoutHmacFallsBackToSimple()
{
    Handshake client = makeClient(Handshake::Form::Digest);
    Handshake server = makeServer(2, false);
    run(client, server, Split::Whole);
    QVERIFY(client.isDone());
    QVERIFY(server.isDone());
    QCOMPARE(server.peerForm(), Handshake::Form::Simple);
    QCOMPARE(client.peerForm(), Handshake::Form::Simple);
}

void TestHandshake::badDigestFallsBackToSimple()
{
    std::vector<uint8_t> c0c1(1 + Handshake::packetSize, 0x55);
    c0c1[0] = 3;
    Handshake server = makeServer();
    // The version bytes are 0x55, not zero, so the simple form has to follow from the digest
    // check. In the layout with its offset at 8, the slot starts at 4 * 85 % 728 + 12 = 352 and
    // holds only 0x55 bytes, which are no match.
    QCOMPARE(server.feed(c0c1, 0), c0c1.size());
    QCOMPARE(server.peerForm(), Handshake::Form::Simple);
    const auto out = server.takeOutput();
    QCOMPARE(out.size(), size_t(1 + 2 * Handshake::packetSize));
    // S1 of the old form: zero version bytes; S2 echoes C1.
    QCOMPARE(rtmp::wire::readU32(out.data() + 5), 0u);
    QVERIFY(std::equal(out.begin() + 1 + Handshake::packetSize, out.end(), c0c1.begin() + 1));
}

void TestHandshake::wrongVersionFails_data()
{
    QTest::addColumn<bool>("asClient");
    QTest::addColumn<int>("version");
    QTest::newRow("server gets 6") << false << 6;
    QTest::newRow("server gets G of GET") << false << int('G');
    QTest::newRow("client gets 0") << true << 0;
}

void TestHandshake::wrongVersionFails()
{
    QFETCH(bool, asClient);
    QFETCH(int, version);
    Handshake side = asClient ? makeClient(Handshake::Form::Digest) : makeServer();
    side.start(0);
    side.takeOutput();
    std::vector<uint8_t> bytes(100, 0);
    bytes[0] = uint8_t(version);
    // A hundred bytes are less than a packet, so the failure has to come from the first byte
    // alone. Nothing is consumed, and the second feed() below shows that the failed state stays.
    QCOMPARE(side.feed(bytes, 0), size_t(0));
    QVERIFY(side.hasFailed());
    QVERIFY(!side.errorText().empty());
    QCOMPARE(side.feed(bytes, 0), size_t(0));
}

void TestHandshake::leavesBytesAfterHandshake()
{
    Handshake client = makeClient(Handshake::Form::Digest);
    Handshake server = makeServer();
    client.start(0);
    server.feed(client.takeOutput(), 0);
    auto s = server.takeOutput();
    s.insert(s.end(), {0x02, 0x00, 0x00});
    // The return value tells the caller where the data after the handshake begins, here three
    // bytes before the end. The client is done while its C2 still waits in the output, so C2 must
    // be taken and sent even after isDone().
    QCOMPARE(client.feed(s, 0), s.size() - 3);
    QVERIFY(client.isDone());
    auto c2 = client.takeOutput();
    c2.push_back(0x03);
    QCOMPARE(server.feed(c2, 0), c2.size() - 1);
    QVERIFY(server.isDone());
}

QTEST_GUILESS_MAIN(TestHandshake)
#include "tst_Handshake.moc"
