// The play buffer's events and timing: full once the buffer time is held, empty when the
// stream runs dry, sound and picture released on one clock, and the recoveries from stalls and
// restarted publishers. The clock is the test's.

#include "media/PlayBuffer.h"

#include <QtTest>

using media::PlayBuffer;
using Kind = PlayBuffer::Kind;
using Event = PlayBuffer::Event;

namespace {

PlayBuffer::Item item(Kind kind, std::uint32_t timestampMs)
{
    return PlayBuffer::Item{kind, timestampMs, QByteArray(16, char(timestampMs & 0xff))};
}

QList<std::uint32_t> stamps(const QList<PlayBuffer::Item> &items)
{
    QList<std::uint32_t> result;
    for (const auto &i : items)
        result.append(i.timestampMs);
    return result;
}

} // namespace

class tst_PlayBuffer : public QObject
{
    Q_OBJECT
private slots:
    void fullOnceTheBufferTimeIsHeld_data();
    void fullOnceTheBufferTimeIsHeld();
    void mediaPlayAtTheirDistanceFromTheFirst();
    void soundAndPictureShareOneClock();
    void emptyWhenTheStreamRunsDryThenFullAgain();
    void slowPicturesAreNotTakenForADryStream();
    void backlogAfterAStallIsPlayedOut();
    void stallCatchesUpFromTheNewestKeyFrame();
    void restartedTimestampsStartANewTimeline();
    void wrappingTimestampsKeepGoing();
    void lateItemsOfAKindKeepTheirOrder();
    void nextWakeFollowsTheDueItems();
    void configurationsTakeTheTimeOfTheirMedia();
};

void tst_PlayBuffer::fullOnceTheBufferTimeIsHeld_data()
{
    QTest::addColumn<int>("bufferMs");
    QTest::addColumn<int>("itemsBeforeFull");
    // Items every 100 ms: full when the newest is bufferMs past the oldest.
    QTest::newRow("no buffer: the first item") << 0 << 1;
    QTest::newRow("half a second") << 500 << 6;
    QTest::newRow("one second") << 1000 << 11;
}

void tst_PlayBuffer::fullOnceTheBufferTimeIsHeld()
{
    QFETCH(int, bufferMs);
    QFETCH(int, itemsBeforeFull);
    PlayBuffer buffer;
    buffer.setBufferTimeMs(bufferMs);
    std::int64_t now = 5000;
    for (int i = 0; i < itemsBeforeFull - 1; ++i) {
        buffer.push(item(Kind::Video, 100u * i), now);
        QVERIFY(buffer.takeEvents().isEmpty());
        QVERIFY(buffer.takeDue(now).isEmpty());
        QVERIFY(!buffer.isPlaying());
        now += 100;
    }
    buffer.push(item(Kind::Video, 100u * (itemsBeforeFull - 1)), now);
    QCOMPARE(buffer.takeEvents(), QList<Event>{Event::Full});
    QVERIFY(buffer.isPlaying());
    // Playing starts with the oldest item, at once.
    QCOMPARE(stamps(buffer.takeDue(now)).value(0), 0u);
    QCOMPARE(buffer.bufferLengthMs(now), bufferMs);
}

void tst_PlayBuffer::mediaPlayAtTheirDistanceFromTheFirst()
{
    PlayBuffer buffer;
    buffer.setBufferTimeMs(200);
    for (std::uint32_t ts : {1000u, 1100u, 1200u, 1300u})
        buffer.push(item(Kind::Video, ts), 0);
    QCOMPARE(buffer.takeEvents(), QList<Event>{Event::Full});
    QCOMPARE(stamps(buffer.takeDue(0)), (QList<std::uint32_t>{1000}));
    QCOMPARE(stamps(buffer.takeDue(99)), QList<std::uint32_t>{});
    QCOMPARE(stamps(buffer.takeDue(100)), (QList<std::uint32_t>{1100}));
    QCOMPARE(stamps(buffer.takeDue(350)), (QList<std::uint32_t>{1200, 1300}));
}

void tst_PlayBuffer::soundAndPictureShareOneClock()
{
    PlayBuffer buffer;
    buffer.setBufferTimeMs(100);
    // Sound arrives in small packets ahead of the picture of the same time.
    buffer.push(item(Kind::Audio, 0), 0);
    buffer.push(item(Kind::Audio, 40), 0);
    buffer.push(item(Kind::Audio, 80), 0);
    buffer.push(item(Kind::Video, 0), 0);
    buffer.push(item(Kind::Audio, 120), 0);
    buffer.push(item(Kind::Video, 100), 0);
    QCOMPARE(buffer.takeEvents(), QList<Event>{Event::Full});
    const QList<PlayBuffer::Item> first = buffer.takeDue(0);
    QCOMPARE(first.size(), 2);
    QCOMPARE(stamps(first), (QList<std::uint32_t>{0, 0}));
    const QList<PlayBuffer::Item> next = buffer.takeDue(100);
    QCOMPARE(stamps(next), (QList<std::uint32_t>{40, 80, 100}));
    QCOMPARE(next.last().kind, Kind::Video);
    QCOMPARE(stamps(buffer.takeDue(120)), (QList<std::uint32_t>{120}));
}

void tst_PlayBuffer::emptyWhenTheStreamRunsDryThenFullAgain()
{
    PlayBuffer buffer;
    buffer.setBufferTimeMs(100);
    std::int64_t now = 0;
    for (std::uint32_t ts = 0; ts <= 200; ts += 20, now += 20) {
        buffer.push(item(Kind::Audio, ts), now);
        buffer.takeDue(now);
    }
    QCOMPARE(buffer.takeEvents(), QList<Event>{Event::Full});
    // The publisher stops: what is held plays out, then the buffer reports empty.
    buffer.takeDue(now + 100);
    QVERIFY(buffer.takeEvents().isEmpty());
    buffer.takeDue(now + 100 + PlayBuffer::minStarvationMs + 10);
    QCOMPARE(buffer.takeEvents(), QList<Event>{Event::Empty});
    QVERIFY(!buffer.isPlaying());
    // It comes back: buffering again, then full again.
    now += 2000;
    buffer.push(item(Kind::Audio, 2200), now);
    buffer.push(item(Kind::Audio, 2300), now + 100);
    QCOMPARE(buffer.takeEvents(), QList<Event>{Event::Full});
}

void tst_PlayBuffer::slowPicturesAreNotTakenForADryStream()
{
    // Two pictures a second: each gap is 500 ms, which must not read as running dry.
    PlayBuffer buffer;
    buffer.setBufferTimeMs(0);
    std::int64_t now = 0;
    for (std::uint32_t ts = 0; ts <= 5000; ts += 500, now += 500) {
        buffer.push(item(Kind::Video, ts), now);
        QCOMPARE(buffer.takeDue(now).size(), 1);
        QVERIFY(!buffer.takeDue(now + 499).size());
    }
    QCOMPARE(buffer.takeEvents(), QList<Event>{Event::Full});
}

void tst_PlayBuffer::backlogAfterAStallIsPlayedOut()
{
    PlayBuffer buffer;
    buffer.setBufferTimeMs(1000);
    std::int64_t now = 0;
    std::uint32_t ts = 0;
    for (; ts <= 1000; ts += 50, now += 50)
        buffer.push(item(Kind::Video, ts), now);
    QVERIFY(buffer.isPlaying());
    buffer.takeDue(now);
    // Four seconds arrive in a burst after a stall of the network.
    for (int i = 0; i < 80; ++i, ts += 50)
        buffer.push(item(Kind::Video, ts), now);
    // The delay stays near the buffer time instead of growing by the stall.
    const QList<PlayBuffer::Item> due = buffer.takeDue(now);
    QVERIFY(due.size() > 40);
    QVERIFY(buffer.bufferLengthMs(now) >= 1000);
    QVERIFY(buffer.bufferLengthMs(now) <= 1000 + PlayBuffer::maxExtraDelayMs);
    QVERIFY(buffer.takeEvents().size() <= 1);
}

void tst_PlayBuffer::stallCatchesUpFromTheNewestKeyFrame()
{
    PlayBuffer buffer;
    buffer.setBufferTimeMs(1000);
    std::int64_t now = 0;
    std::uint32_t ts = 0;
    auto push = [&](std::uint32_t at) {
        PlayBuffer::Item picture = item(Kind::Video, at);
        picture.keyFrame = at % 2000 == 0;
        buffer.push(picture, now);
        buffer.push(item(Kind::Audio, at), now);
    };
    for (; ts <= 1000; ts += 100, now += 100)
        push(ts);
    QVERIFY(buffer.isPlaying());
    buffer.takeDue(now);
    // Six seconds arrive at once after a stall; the last key frame among them is at 6000.
    for (; ts <= 7000; ts += 100)
        push(ts);
    const QList<PlayBuffer::Item> due = buffer.takeDue(now);
    QCOMPARE(buffer.catchUps(), 1);
    QVERIFY(buffer.droppedItems() > 0);
    // No picture from before the newest key frame, no sound the jump passed over (the jump
    // lands on the key frame here).
    QVERIFY(!due.isEmpty());
    for (const PlayBuffer::Item &played : due)
        QVERIFY2(played.timestampMs >= 6000, qPrintable(QString::number(played.timestampMs)));
    // Played from the buffer time behind the newest media, not from where the stall left it.
    QCOMPARE(buffer.bufferLengthMs(now), 1000);
    now += 500;
    QVERIFY(!stamps(buffer.takeDue(now)).isEmpty());
    QCOMPARE(buffer.bufferLengthMs(now), 500);
}

void tst_PlayBuffer::restartedTimestampsStartANewTimeline()
{
    PlayBuffer buffer;
    buffer.setBufferTimeMs(200);
    std::int64_t now = 0;
    for (std::uint32_t ts = 50000; ts <= 50400; ts += 100, now += 100)
        buffer.push(item(Kind::Video, ts), now);
    buffer.takeDue(now);
    QCOMPARE(buffer.takeEvents(), QList<Event>{Event::Full});
    // The publisher started again from 0: the old media go at once, the new buffer afresh.
    buffer.push(item(Kind::Video, 0), now);
    QCOMPARE(stamps(buffer.takeDue(now)), (QList<std::uint32_t>{50400}));
    buffer.push(item(Kind::Video, 100), now + 100);
    buffer.push(item(Kind::Video, 200), now + 200);
    QCOMPARE(stamps(buffer.takeDue(now + 200)), (QList<std::uint32_t>{0}));
    QCOMPARE(stamps(buffer.takeDue(now + 400)), (QList<std::uint32_t>{100, 200}));
    // No second Full without an Empty between.
    QVERIFY(buffer.takeEvents().isEmpty());
}

void tst_PlayBuffer::wrappingTimestampsKeepGoing()
{
    PlayBuffer buffer;
    buffer.setBufferTimeMs(0);
    const std::uint32_t start = 0xffffffffu - 150;
    QList<std::uint32_t> seen;
    std::int64_t now = 0;
    for (int i = 0; i < 6; ++i, now += 100) {
        buffer.push(item(Kind::Video, start + 100u * i), now);
        seen += stamps(buffer.takeDue(now));
    }
    QCOMPARE(seen.size(), 6);
    QCOMPARE(seen.last(), start + 500u);
    QCOMPARE(buffer.takeEvents(), QList<Event>{Event::Full});
}

void tst_PlayBuffer::lateItemsOfAKindKeepTheirOrder()
{
    PlayBuffer buffer;
    buffer.setBufferTimeMs(300);
    for (std::uint32_t ts : {0u, 200u, 100u, 300u})
        buffer.push(item(Kind::Audio, ts), 0);
    QCOMPARE(stamps(buffer.takeDue(1000)), (QList<std::uint32_t>{0, 100, 200, 300}));
}

void tst_PlayBuffer::nextWakeFollowsTheDueItems()
{
    PlayBuffer buffer;
    buffer.setBufferTimeMs(100);
    buffer.push(item(Kind::Video, 0), 1000);
    QVERIFY(!buffer.nextWakeMs(1000));
    buffer.push(item(Kind::Video, 100), 1050);
    QCOMPARE(buffer.nextWakeMs(1050), std::optional<std::int64_t>(1050));
    buffer.takeDue(1050);
    QCOMPARE(buffer.nextWakeMs(1050), std::optional<std::int64_t>(1150));
    buffer.takeDue(1150);
    // Nothing left: the next wake is the empty check.
    const auto wake = buffer.nextWakeMs(1150);
    QVERIFY(wake && *wake > 1150 + PlayBuffer::minStarvationMs - 1);
}

void tst_PlayBuffer::configurationsTakeTheTimeOfTheirMedia()
{
    // A server replays the sequence header at 0 to a player that joins five seconds in.
    PlayBuffer buffer;
    buffer.setBufferTimeMs(1000);
    PlayBuffer::Item header = item(Kind::Video, 0);
    header.untimed = true;
    header.body = "header";
    buffer.push(header, 0);
    std::int64_t now = 0;
    for (std::uint32_t ts = 5000; ts < 6000; ts += 100, now += 100) {
        buffer.push(item(Kind::Video, ts), now);
        QVERIFY(buffer.takeEvents().isEmpty());
    }
    buffer.push(item(Kind::Video, 6000), now);
    QCOMPARE(buffer.takeEvents(), QList<Event>{Event::Full});
    const QList<PlayBuffer::Item> first = buffer.takeDue(now);
    QCOMPARE(first.size(), 2);
    QCOMPARE(first[0].body, QByteArray("header"));
    QCOMPARE(first[1].timestampMs, 5000u);
    // The delay is the buffer time, not the five seconds of the header's timestamp.
    QCOMPARE(buffer.bufferLengthMs(now), 1000);

    // A header while playing goes out at once, before the media that follow it.
    buffer.takeDue(now + 1000);
    header.timestampMs = 0;
    buffer.push(header, now + 1000);
    const QList<PlayBuffer::Item> next = buffer.takeDue(now + 1000);
    QCOMPARE(next.size(), 1);
    QCOMPARE(next[0].body, QByteArray("header"));
}

QTEST_GUILESS_MAIN(tst_PlayBuffer)
#include "tst_PlayBuffer.moc"
