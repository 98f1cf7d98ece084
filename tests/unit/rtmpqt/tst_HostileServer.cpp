// A hostile server can end the connection, never the process: every attack ends with a status,
// and memory stays within a bound while the attack goes on.

#include "HostileServer.h"
#include "ProcessMemory.h"
#include "StatusLog.h"

#include "platform/rtmp/RtmpNetConnection.h"

#include "rtmp/Wire.h"

#include <QRandomGenerator>
#include <QtTest>

#include <memory>

namespace {

using Attack = HostileServer::Attack;

// The same piece, again and again, up to a total.
Attack repeat(QByteArray piece, qint64 total, QByteArray prefix = {})
{
    // The count sits behind a shared pointer because the returned callable is copied on its way
    // through the test table. The copies share one position, so an attack that has run dry stays
    // dry for all of them.
    auto sent = std::make_shared<qint64>(0);
    auto first = std::make_shared<QByteArray>(std::move(prefix));
    return [piece, total, sent, first]() -> QByteArray {
        if (!first->isEmpty()) {
            // The prefix goes out alone on the first call and does not count towards the total.
            // Clearing it is what lets the next call reach the pieces.
            QByteArray out = *first;
            first->clear();
            return out;
        }
        // An empty array marks the end. The check comes before the addition, so a total that is no
        // multiple of the piece is overshot by part of one piece; 8 MiB in 4096-byte pieces takes
        // exactly 2048 calls.
        if (*sent >= total)
            return {};
        *sent += piece.size();
        return piece;
    };
}

Attack once(QByteArray bytes)
{
    // With a total of 0 the count is spent from the start: the bytes leave as the prefix, and the
    // second call already returns empty.
    return repeat({}, 0, std::move(bytes));
}

QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    QRandomGenerator generator(20261223);
    for (int i = 0; i < size; ++i)
        bytes[i] = char(generator.generate() & 0xff);
    return bytes;
}

QByteArray u32(quint32 v)
{
    QByteArray out(4, '\0');
    rtmp::wire::writeU32(reinterpret_cast<uint8_t *>(out.data()), v);
    return out;
}

// A type-0 chunk header on a chunk stream id that needs the 3-byte form when large.
QByteArray header(quint32 chunkStreamId, quint32 length, quint8 type, quint32 streamId = 0)
{
    QByteArray out;
    // The low six bits hold the id, and the values 0 and 1 there announce the two longer forms, so
    // callers must pass an id of at least 2. The top two bits stay 0, which is what marks the
    // header as type 0.
    if (chunkStreamId < 64) {
        out.append(char(chunkStreamId));
    } else if (chunkStreamId < 320) {
        out.append(char(0));
        out.append(char(chunkStreamId - 64));
    } else {
        out.append(char(1));
        // This form stores the id less 64, low byte first: id 320 becomes 256 and is sent as 00
        // 01.
        const quint32 v = chunkStreamId - 64;
        out.append(char(v & 0xff));
        out.append(char(v >> 8));
    }
    out.append(QByteArray(3, '\0')); // timestamp
    // The length goes high byte first, so 1000 is sent as 00 03 e8, and bits above the 24th are
    // lost. The stream id below goes low byte first.
    out.append(char((length >> 16) & 0xff));
    out.append(char((length >> 8) & 0xff));
    out.append(char(length & 0xff));
    out.append(char(type));
    out.append(char(streamId & 0xff));
    out.append(char((streamId >> 8) & 0xff));
    out.append(char((streamId >> 16) & 0xff));
    out.append(char((streamId >> 24) & 0xff));
    return out;
}

// Chunk streams opened one after another, each with a message that never completes.
Attack manyChunkStreams(int count)
{
    auto next = std::make_shared<int>(3);
    return [next, count]() -> QByteArray {
        if (*next >= count + 3)
            return {};
        QByteArray piece;
        for (int i = 0; i < 512 && *next < count + 3; ++i, ++*next) {
            // Ids run from 3 to 65598, just inside the format's limit of 65599, and then start
            // over: with a count of 100,000, the 65,597th header is back at id 3.
            const quint32 id = quint32(3 + (*next - 3) % 65596);
            piece.append(header(id, 1000, 9, 1));
            piece.append(QByteArray(16, 'v'));
        }
        return piece;
    };
}

QByteArray nestedArrays(int depth)
{
    QByteArray rest("\x05", 1); // null command object
    // A level costs five bytes, so a depth of 100,000 makes a body of about 500 kB, far below what
    // the 24-bit message length can express. The depth is the attack here, not the size.
    for (int i = 0; i < depth; ++i) {
        rest.append(char(0x0a)); // strict array of one element
        rest.append(u32(1));
    }
    rest.append(char(0x05));
    return HostileServer::chunked(3, rtmp::MessageType::CommandAmf0, 0,
                                  HostileServer::commandBody("deep", 0, rest));
}

QByteArray nestedAmf3Objects(int depth)
{
    QByteArray rest("\x05", 1);
    rest.append(char(0x11)); // switch to AMF3
    for (int i = 0; i < depth; ++i) {
        rest.append(char(0x09)); // array
        // AMF3 shifts the count left by one and sets the low bit for a value given in place, so
        // one element is written as 3.
        rest.append(char(0x03)); // one dense element
        rest.append(char(0x01)); // no associative part
    }
    rest.append(char(0x01));
    // An AMF3 command message has one format byte ahead of its AMF0 values, hence the leading
    // zero.
    return HostileServer::chunked(3, rtmp::MessageType::CommandAmf3, 0,
                                  QByteArray(1, '\0') +
                                      HostileServer::commandBody("deep", 0, rest));
}

} // namespace

class TestHostileServer : public QObject
{
    Q_OBJECT

private slots:
    void attackEndsWithAStatus_data();
    void attackEndsWithAStatus();
    void connectionIsUsableAfterAnAttack();
};

void TestHostileServer::attackEndsWithAStatus_data()
{
    QTest::addColumn<int>("stage");
    QTest::addColumn<Attack>("attack");
    QTest::addColumn<bool>("closeAfter");
    QTest::addColumn<QString>("expected");

    // The stage decides the expected code: an end before a successful connect is reported as
    // failed, one after it as closed.
    const auto before = int(HostileServer::Stage::InsteadOfHandshake);
    const auto handshaken = int(HostileServer::Stage::AfterHandshake);
    const auto connected = int(HostileServer::Stage::AfterConnect);
    const QString failed = QString::fromLatin1(netstatus::connectFailed);
    const QString closed = QString::fromLatin1(netstatus::connectClosed);

    QTest::newRow("garbage instead of the handshake")
        << before << repeat(randomBytes(4096), 8 << 20) << false << failed;
    // The 3072 filler bytes are the size of the two 1536-byte handshake blocks, so the reply has
    // its full length and the client cannot be waiting for more when it judges the version.
    QTest::newRow("server version byte wrong")
        << before << once(QByteArray(1, char(0x06)) + QByteArray(3072, 'x')) << false << failed;
    QTest::newRow("garbage after the handshake")
        << handshaken << repeat(randomBytes(4096), 64 << 20) << false << failed;
    QTest::newRow("garbage after connect")
        << connected << repeat(randomBytes(4096), 64 << 20) << false << closed;
    QTest::newRow("claimed 16 MiB command, then filler")
        << connected << repeat(QByteArray(4096, '\x02'), 64 << 20, header(3, 0xffffff, 20)) << false
        << closed;
    QTest::newRow("huge media claimed on many chunk streams")
        << connected << manyChunkStreams(100000) << false << closed;
    // The 128 bytes fill one chunk of the default size, so 0x43 is read as a type-1 header on the
    // same chunk stream 3. It gives a new length of 0x10, or 16, while 872 of the first 1000 bytes
    // are still due.
    QTest::newRow("length changed in mid-message")
        << connected
        << once(header(3, 1000, 20) + QByteArray(128, '\x05') +
                QByteArray("\x43\x00\x00\x00\x00\x00\x10\x14", 8) + QByteArray(16, '\x05'))
        << false << closed;
    QTest::newRow("chunk size 0") << connected
                                  << once(header(2, 4, 1) + u32(0) + header(3, 10, 20) +
                                          QByteArray(10, 0))
                                  << false << closed;
    // RTMP requires the top bit of a chunk size to be 0, and this value sets it. The next row is
    // the largest value that leaves it clear, and it expects the same end.
    QTest::newRow("chunk size 2^31")
        << connected << once(header(2, 4, 1) + u32(0x80000000u)) << false << closed;
    QTest::newRow("chunk size 2^31 - 1")
        << connected << once(header(2, 4, 1) + u32(0x7fffffffu)) << false << closed;
    QTest::newRow("100,000 chunk streams")
        << connected << manyChunkStreams(100000) << false << closed;
    QTest::newRow("endless AMF0 nesting")
        << connected << once(nestedArrays(100000)) << false << closed;
    QTest::newRow("endless AMF3 nesting")
        << connected << once(nestedAmf3Objects(200000)) << false << closed;
    QTest::newRow("stops in mid-message")
        << connected << once(header(3, 1000, 20) + QByteArray(100, '\x05')) << true << closed;
    QTest::newRow("stops in mid-handshake")
        << before << once(QByteArray(1, char(3)) + QByteArray(700, 'x')) << true << failed;
}

void TestHostileServer::attackEndsWithAStatus()
{
    QFETCH(int, stage);
    QFETCH(Attack, attack);
    QFETCH(bool, closeAfter);
    QFETCH(QString, expected);

    HostileServer server(HostileServer::Stage(stage), attack, closeAfter);
    QVERIFY(server.listen());
    RtmpNetConnection connection;
    // Shorter than the 60 s wait below, so a connect that stalls can end by the client's own
    // timeout and still produce a status in time.
    connection.setConnectTimeoutMs(20000);
    StatusLog log(&connection);
    const qint64 before = residentBytes();
    qint64 peak = before;
    connection.connect(server.url());
    const bool ended = QTest::qWaitFor(
        [&] {
            // Memory is sampled at each poll, with the event loop running in between. The hostile
            // server lives in this process too, so its buffers count against the same bound.
            peak = qMax(peak, residentBytes());
            return log.has(expected);
        },
        60000);
    QVERIFY2(ended, qPrintable(log.codes().join(QLatin1Char(','))));
    QVERIFY(!connection.isConnected());
    const NetStatusEvent *status = log.find(expected);
    QVERIFY(!status->description.isEmpty());
    // Success, if the attack came after connect, and then one end, nothing else.
    QCOMPARE(log.events.last().code, expected);
    // Rows that never connect log one event; rows that attack after connect log the success and
    // then the end.
    QVERIFY(log.events.size() <= 2);
    // What the attack claimed (16 MiB messages, 100,000 streams) was never allocated.
    QVERIFY2(!residentMemoryIsMeaningful() || peak - before < 96 * 1024 * 1024,
             qPrintable(QStringLiteral("grew by %1 MiB").arg((peak - before) >> 20)));
}

void TestHostileServer::connectionIsUsableAfterAnAttack()
{
    HostileServer hostile(HostileServer::Stage::AfterConnect, repeat(randomBytes(1024), 1 << 20),
                          false);
    QVERIFY(hostile.listen());
    RtmpNetConnection connection;
    StatusLog log(&connection);
    connection.connect(hostile.url());
    QVERIFY(log.waitFor(QString::fromLatin1(netstatus::connectClosed)));
    HostileServer polite(HostileServer::Stage::AfterConnect, Attack(), false);
    QVERIFY(polite.listen());
    connection.connect(polite.url());
    // The hostile server let the connect succeed before it attacked, so the log already holds one
    // success and waiting for the code alone would pass at once. Only a count of 2 shows that the
    // second connect worked.
    QVERIFY(QTest::qWaitFor(
        [&] { return log.codes().count(QString::fromLatin1(netstatus::connectSuccess)) == 2; },
        15000));
    QVERIFY(connection.isConnected());
}

QTEST_GUILESS_MAIN(TestHostileServer)
#include "tst_HostileServer.moc"
