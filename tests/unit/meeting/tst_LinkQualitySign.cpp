// The link-quality sign's judgement: which readings make a link good, weak or poor, that a worse
// reading shows at once and a better one only once it has held, and the tap on the sign. The
// readings and the clock are the test's.

#include "Views/components/LinkQualitySign.h"

#include <QSignalSpy>
#include <QtTest>

using Reading = LinkQualitySign::Reading;

Q_DECLARE_METATYPE(Reading)

class tst_LinkQualitySign : public QObject
{
    Q_OBJECT
private slots:
    void readingsGiveALevel_data();
    void readingsGiveALevel();
    void worseShowsAtOnceBetterAfterItHeld();
    void dropsCountOverTheirWindow();
    void tapShowsAndHidesTheReason();
};

namespace {

Reading reading(int roundTripMs, int waitingMs = 0, quint64 videoDropped = 0,
                quint64 audioDropped = 0)
{
    Reading r;
    r.roundTripMs = roundTripMs;
    r.sendWaitingMs = waitingMs;
    r.videoDropped = videoDropped;
    r.audioDropped = audioDropped;
    return r;
}

} // namespace

void tst_LinkQualitySign::readingsGiveALevel_data()
{
    QTest::addColumn<Reading>("later");
    QTest::addColumn<QString>("level");
    QTest::addColumn<int>("bars");
    QTest::newRow("quick answers, nothing waiting") << reading(30) << "good" << 3;
    QTest::newRow("no answer yet") << reading(-1) << "good" << 3;
    QTest::newRow("answers after 300 ms") << reading(300) << "weak" << 2;
    QTest::newRow("answers after a second") << reading(1000) << "poor" << 1;
    QTest::newRow("sending waits 400 ms") << reading(30, 400) << "weak" << 2;
    QTest::newRow("sending 1.5 s behind") << reading(30, 1500) << "poor" << 1;
    QTest::newRow("a few pictures dropped") << reading(30, 0, 3) << "weak" << 2;
    QTest::newRow("pictures dropped by the dozen") << reading(30, 0, 40) << "poor" << 1;
    QTest::newRow("sound dropped") << reading(30, 0, 0, 1) << "poor" << 1;
    Reading down = reading(30);
    down.connected = false;
    QTest::newRow("no connection") << down << "poor" << 1;
    Reading again = reading(30);
    again.reconnecting = true;
    QTest::newRow("reconnecting") << again << "poor" << 1;
}

void tst_LinkQualitySign::readingsGiveALevel()
{
    QFETCH(Reading, later);
    QFETCH(QString, level);
    QFETCH(int, bars);
    LinkQualitySign sign;
    // The counters start at zero; what the reading shows dropped is dropped within the window.
    sign.update(reading(later.roundTripMs), 0);
    sign.update(later, 1000);
    // A better level than the first reading needs its wait; a test of the level alone waits.
    sign.update(later, 1000 + LinkQualitySign::betterAfterMs);
    sign.update(later, 1000 + 2 * LinkQualitySign::betterAfterMs);
    QCOMPARE(sign.level(), level);
    QCOMPARE(sign.bars(), bars);
    QVERIFY(!sign.reason().isEmpty());
}

void tst_LinkQualitySign::worseShowsAtOnceBetterAfterItHeld()
{
    LinkQualitySign sign;
    QSignalSpy changes(&sign, &LinkQualitySign::changed);
    sign.update(reading(20), 0);
    QCOMPARE(sign.level(), QStringLiteral("good"));
    sign.update(reading(1200), 1000);
    QCOMPARE(sign.level(), QStringLiteral("poor"));
    QVERIFY(sign.reason().contains(QStringLiteral("1.2 s")));
    // Good again, but not for long enough yet; a weak moment starts the wait again.
    sign.update(reading(20), 2000);
    sign.update(reading(20), 2000 + LinkQualitySign::betterAfterMs - 1);
    QCOMPARE(sign.level(), QStringLiteral("poor"));
    sign.update(reading(400), 5500);
    QCOMPARE(sign.level(), QStringLiteral("poor"));
    sign.update(reading(20), 6000);
    sign.update(reading(20), 5500 + LinkQualitySign::betterAfterMs);
    QCOMPARE(sign.level(), QStringLiteral("weak"));
    // The wait for better starts again from the level now shown.
    sign.update(reading(20), 9000);
    QCOMPARE(sign.level(), QStringLiteral("weak"));
    sign.update(reading(20), 9000 + LinkQualitySign::betterAfterMs);
    QCOMPARE(sign.level(), QStringLiteral("good"));
    QVERIFY(changes.size() >= 3);
}

void tst_LinkQualitySign::dropsCountOverTheirWindow()
{
    LinkQualitySign sign;
    sign.update(reading(20, 0, 100), 0);
    // A hundred dropped long ago, none since: the counter's level, not its change, is old.
    sign.update(reading(20, 0, 100), 1000);
    QCOMPARE(sign.level(), QStringLiteral("good"));
    sign.update(reading(20, 0, 120), 2000);
    QCOMPARE(sign.level(), QStringLiteral("poor"));
    // A new stream starts its counters again: that is no drop.
    sign.update(reading(20, 0, 0), 3000);
    QCOMPARE(sign.level(), QStringLiteral("poor"));
    for (qint64 at = 4000;
         at <= 4000 + LinkQualitySign::dropWindowMs + 2 * LinkQualitySign::betterAfterMs;
         at += 1000)
        sign.update(reading(20, 0, 0), at);
    QCOMPARE(sign.level(), QStringLiteral("good"));
}

void tst_LinkQualitySign::tapShowsAndHidesTheReason()
{
    LinkQualitySign sign;
    QSignalSpy shown(&sign, &LinkQualitySign::reasonShownChanged);
    QVERIFY(!sign.reasonShown());
    sign.tapped();
    QVERIFY(sign.reasonShown());
    sign.tapped();
    QVERIFY(!sign.reasonShown());
    sign.tapped();
    // It goes by itself after a while.
    QTRY_VERIFY_WITH_TIMEOUT(!sign.reasonShown(), LinkQualitySign::reasonShownMs + 2000);
    QCOMPARE(shown.size(), 4);
}

QTEST_GUILESS_MAIN(tst_LinkQualitySign)
#include "tst_LinkQualitySign.moc"
