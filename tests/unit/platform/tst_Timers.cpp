/*
 * Exercises two timer sources: QtTimers under a real event loop, and RecordingTimers on a clock
 * the test moves by hand. The callbacks count into locals captured by reference. With QtTimers
 * they get a chance to run once the test enters the event loop through a QTRY macro or qWait, so
 * the real-time tests use long limits and compare counts instead of exact delays.
 */
#include "platform/QtTimers.h"
#include "platform/doubles/RecordingTimers.h"

#include <QElapsedTimer>
#include <QTest>

#include <memory>

class tst_Timers : public QObject
{
    Q_OBJECT

private slots:
    void singleShotRunsOnceAndNotEarly()
    {
        QtTimers timers;
        int runs = 0;
        QElapsedTimer clock;
        clock.start();
        qint64 ranAfter = -1;
        const auto id = timers.singleShot(100, nullptr, [&]() {
            ++runs;
            ranAfter = clock.elapsed();
        });
        QVERIFY(timers.isActive(id));
        QTRY_COMPARE_WITH_TIMEOUT(runs, 1, 10000);
        QVERIFY(ranAfter >= 90); // coarse timers may fire a little early, never much
        QVERIFY(!timers.isActive(id));
        // The wait is longer than the 100 ms interval, so a timer that wrongly repeated would fire
        // again and raise runs to 2.
        QTest::qWait(150);
        QCOMPARE(runs, 1);
    }

    void stoppedOrOrphanedTimersNeverRun()
    {
        QtTimers timers;
        int stopped = 0;
        int orphaned = 0;
        auto context = std::make_unique<QObject>();
        const auto a = timers.singleShot(20, nullptr, [&]() { ++stopped; });
        timers.singleShot(20, context.get(), [&]() { ++orphaned; });
        // Both ways of cancelling happen before the event loop gets control, so neither 20 ms
        // timer can have fired yet.
        timers.stop(a);
        context.reset();
        int control = 0;
        // The control timer is due 40 ms after the cancelled ones. Once it has run, they have had
        // their chance, and a zero count means cancelled, not late.
        timers.singleShot(60, nullptr, [&]() { ++control; });
        QTRY_COMPARE_WITH_TIMEOUT(control, 1, 10000);
        QCOMPARE(stopped, 0);
        QCOMPARE(orphaned, 0);
    }

    void repeatingUntilStopped()
    {
        QtTimers timers;
        int runs = 0;
        // The callback captures id by reference because the value is assigned only after repeating
        // returns. Capturing by value would stop timer 0.
        Timers::Id id = 0;
        id = timers.repeating(10, nullptr, [&]() {
            if (++runs == 3) {
                timers.stop(id);
            }
        });
        QTRY_COMPARE_WITH_TIMEOUT(runs, 3, 10000);
        QTest::qWait(60);
        QCOMPARE(runs, 3);
    }

    void callLaterWaitsForTheNextTurn()
    {
        QtTimers timers;
        QObject context;
        int runs = 0;
        timers.callLater(&context, [&]() { ++runs; });
        QCOMPARE(runs, 0);
        QTRY_COMPARE(runs, 1);

        auto gone = std::make_unique<QObject>();
        timers.callLater(gone.get(), [&]() { ++runs; });
        gone.reset();
        QTest::qWait(20);
        QCOMPARE(runs, 1);
    }

    void recordingTimersRunInTimeOrder()
    {
        RecordingTimers timers;
        QStringList order;
        timers.singleShot(3000, nullptr, [&]() { order << "splash"; });
        timers.singleShot(500, nullptr, [&]() { order << "replay"; });
        const auto poll = timers.repeating(1500, nullptr, [&]() { order << "poll"; });
        timers.advance(2999);
        QCOMPARE(order, (QStringList{"replay", "poll"}));
        // The clock reaches 3000, where splash and the second poll (2 * 1500) fall due together;
        // splash was started first and runs first.
        timers.advance(1);
        QCOMPARE(order, (QStringList{"replay", "poll", "splash", "poll"}));
        timers.stop(poll);
        timers.advance(10000);
        QCOMPARE(order.size(), 4);
        QCOMPARE(timers.now(), 13000);
        QCOMPARE(timers.startedIntervals, (QList<int>{3000, 500, 1500}));
    }

    void recordingTimersHonourContextsAndNesting()
    {
        RecordingTimers timers;
        int runs = 0;
        auto context = std::make_unique<QObject>();
        const auto id = timers.singleShot(10, context.get(), [&]() { ++runs; });
        context.reset();
        QVERIFY(!timers.isActive(id));
        // A callback that starts a timer due within the same advance sees it run too.
        timers.singleShot(10, nullptr, [&]() {
            ++runs;
            timers.singleShot(10, nullptr, [&]() { ++runs; });
        });
        timers.advance(25);
        QCOMPARE(runs, 2);

        timers.callLater(nullptr, [&]() {
            ++runs;
            timers.callLater(nullptr, [&]() { ++runs; });
        });
        // The nested call is queued while the first one runs, so it stays for the next runDeferred
        // instead of extending this one.
        QCOMPARE(timers.runDeferred(), 1);
        QCOMPARE(timers.deferredCount(), 1);
        QCOMPARE(timers.runDeferred(), 1);
        QCOMPARE(runs, 4);
    }
};

// The guiless main creates a QCoreApplication, which gives QtTimers an event loop without needing
// a display.
QTEST_GUILESS_MAIN(tst_Timers)
#include "tst_Timers.moc"
