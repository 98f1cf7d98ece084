/*
 * Feeds scripts line by line to a HeadlessRunner and judges it by its exit status and by the JSON
 * lines it prints. JsonLines writes to one sink shared by the whole process, which init() directs
 * into the output list and cleanup() takes away again. run() starts the runner, adds the lines,
 * closes the input and waits for the finished signal; events() then picks the captured lines of
 * one kind.
 */
#include "SessionFixture.h"

#include "ApplicationFacade.h"
#include "HeadlessBrowser.h"
#include "HeadlessRunner.h"
#include "JsonLines.h"
#include "model/vocs/NoticeBoard.h"
#include "platform/PlatformServices.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

class tst_HeadlessRunner : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        fixture.setUp();
        output.clear();
        // The lambda holds this object, so the sink must not outlive the test. The output is
        // cleared first so that each data row counts its own lines only.
        JsonLines::setSink([this](const QByteArray &line) { output.append(line); });
    }
    void cleanup()
    {
        // The sink goes before the fixture is torn down, so lines printed during the tear-down are
        // not captured.
        JsonLines::setSink({});
        fixture.tearDown();
    }

    void splitsWords_data();
    void splitsWords();
    void waitsConsumeDeliveriesOneByOne();
    void waitForALaterDelivery();
    void failuresEndTheRunWithStatus2_data();
    void failuresEndTheRunWithStatus2();
    void quitGivesItsStatus();
    void signInNeverPrintsTheSecret();
    void browserReportsAndRefuses();
    void repeatRunsItsBlock_data();
    void repeatRunsItsBlock();
    void repeatWaitsForItsEndOnInput();
    void repeatWithoutCountGoesOnAndLetsEventsIn();

private:
    // Returns the status given by finished, or -1 if the runner has not ended in time. No test
    // expects -1, so a hanging script fails the comparison.
    int run(HeadlessRunner &runner, const QStringList &lines, int timeoutMs = 10000);
    QList<QJsonObject> events(const QString &kind) const;

    SessionFixture fixture;
    QList<QByteArray> output;
};

int tst_HeadlessRunner::run(HeadlessRunner &runner, const QStringList &lines, int timeoutMs)
{
    // The spy is connected before the start so that no signal is missed. Its wait() succeeds only
    // for a signal that comes during the wait, so this relies on the runner finishing from the
    // event loop and not inside addLine() or endOfInput().
    QSignalSpy finished(&runner, &HeadlessRunner::finished);
    runner.start();
    for (const QString &line : lines)
        runner.addLine(line);
    runner.endOfInput();
    if (!finished.wait(timeoutMs))
        return -1;
    return finished.first().first().toInt();
}

QList<QJsonObject> tst_HeadlessRunner::events(const QString &kind) const
{
    QList<QJsonObject> result;
    for (const QByteArray &line : output) {
        // A line that is not a JSON object gives an empty object here, whose kind matches none
        // that is asked for.
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        if (object.value(QStringLiteral("event")).toString() == kind)
            result.append(object);
    }
    return result;
}

void tst_HeadlessRunner::splitsWords_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("words");
    QTest::newRow("blanks") << " a  b\tc " << QStringList{"a", "b", "c"};
    QTest::newRow("double quotes")
        << "chat Everyone \"hello there\"" << QStringList{"chat", "Everyone", "hello there"};
    // Single quotes keep the double quotes inside them, so JSON can be typed as one word without
    // escapes.
    QTest::newRow("single quotes keep JSON")
        << "call x '[\"a\", 1]'" << QStringList{"call", "x", "[\"a\", 1]"};
    QTest::newRow("backslash") << "a\\ b \\\"c" << QStringList{"a b", "\"c"};
    // Quotes with nothing between them still make a word, which is how an empty argument is
    // passed. Blanks alone make none.
    QTest::newRow("empty quotes") << "x \"\"" << QStringList{"x", ""};
    // A missing closing quote is no error: the word runs to the end of the line.
    QTest::newRow("unterminated") << "x 'open" << QStringList{"x", "open"};
    QTest::newRow("nothing") << "   " << QStringList{};
}

void tst_HeadlessRunner::splitsWords()
{
    QFETCH(QString, line);
    QFETCH(QStringList, words);
    QCOMPARE(HeadlessRunner::split(line), words);
}

// A wait is satisfied by one delivery and uses it up, even if it came before the wait. Two
// deliveries serve two waits, and the third times out after 50 ms and ends the run with status 2.
void tst_HeadlessRunner::waitsConsumeDeliveriesOneByOne()
{
    HeadlessRunner runner;
    // The runner has to be listening before the notifications are sent. run() starts it a second
    // time, which must neither lose the two deliveries nor report them twice.
    runner.start();
    SessionFixture::send(NoticeBoard::NEW_MESSAGE);
    SessionFixture::send(NoticeBoard::NEW_MESSAGE);
    QCOMPARE(run(runner, {"# two arrived, so two waits pass", "wait newMessage 50",
                          "wait newMessage 50", "wait newMessage 50"}),
             2);
    QCOMPARE(events(QStringLiteral("waited")).size(), 2);
    QCOMPARE(events(QStringLiteral("notification")).size(), 2);
}

void tst_HeadlessRunner::waitForALaterDelivery()
{
    HeadlessRunner runner;
    // Fires from the event loop while run() waits for the end, so the script has to pause at its
    // wait and go on when the delivery comes.
    QTimer::singleShot(50, [] { SessionFixture::send(NoticeBoard::LOGOUT_SUCCESS); });
    // The script's timeout of 20000 ms is longer than the 10000 ms of run(), so a missed delivery
    // shows as -1 and not as a failed wait.
    QCOMPARE(run(runner, {"wait logoutSuccess 20000", "state"}), 0);
    QCOMPARE(events(QStringLiteral("state")).size(), 1);
    QCOMPARE(events(QStringLiteral("exit")).last().value("status").toInt(), 0);
}

void tst_HeadlessRunner::failuresEndTheRunWithStatus2_data()
{
    QTest::addColumn<QString>("line");
    QTest::newRow("unknown command") << "dance";
    QTest::newRow("bad timeout") << "wait x soon";
    // Each row begins with a fresh fixture, so there is no meeting to leave and, in the next row,
    // no popup to close.
    QTest::newRow("logout without meeting") << "logout";
    QTest::newRow("no popup") << "popup close";
    QTest::newRow("unknown operation") << "call fly";
    QTest::newRow("bad JSON") << "call updatePresentVideoObject {nope";
    QTest::newRow("missing argument") << "call updateScreenLayout";
}

void tst_HeadlessRunner::failuresEndTheRunWithStatus2()
{
    QFETCH(QString, line);
    HeadlessRunner runner;
    // The line after the failing one must not run, hence no state event, and the failure is
    // reported exactly once.
    QCOMPARE(run(runner, {line, "state"}), 2);
    QCOMPARE(events(QStringLiteral("error")).size(), 1);
    QVERIFY(events(QStringLiteral("state")).isEmpty());
}

void tst_HeadlessRunner::quitGivesItsStatus()
{
    HeadlessRunner runner;
    // The number given to quit becomes the exit status, and the rest of the script is skipped.
    QCOMPARE(run(runner, {"quit 5", "state"}), 5);
    QVERIFY(events(QStringLiteral("state")).isEmpty());
}

void tst_HeadlessRunner::signInNeverPrintsTheSecret()
{
    HeadlessRunner runner;
    // The wait lets the sign-in get as far as its notification, so that the lines printed along
    // the way are among those checked.
    QCOMPARE(run(runner, {"host anna s3cr3t-word", "wait tryHostLogin 5000"}), 0);
    bool sawUser = false;
    for (const QByteArray &line : output) {
        // On failure the offending line itself is shown.
        QVERIFY2(!line.contains("s3cr3t-word"), line.constData());
        sawUser = sawUser || line.contains("anna");
    }
    // Without this the test would also pass if nothing had been printed at all.
    QVERIFY(sawUser);
}

// No runner is needed: the browser prints through the same sink. A web address is reported and
// accepted, while a file address is refused with an event of its own and a false result.
void tst_HeadlessRunner::browserReportsAndRefuses()
{
    HeadlessBrowser browser;
    QVERIFY(browser.openUrl(QUrl(QStringLiteral("https://example.org/logout.html"))));
    QVERIFY(!browser.openUrl(QUrl(QStringLiteral("file:///etc/passwd"))));
    QCOMPARE(events(QStringLiteral("browser")).size(), 1);
    QCOMPARE(events(QStringLiteral("browserRefused")).size(), 1);
}

void tst_HeadlessRunner::repeatRunsItsBlock_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<int>("states");
    QTest::addColumn<int>("status");
    QTest::newRow("three turns") << QStringList{"repeat 3", "state", "end"} << 3 << 0;
    QTest::newRow("one turn") << QStringList{"repeat 1", "state", "end", "state"} << 2 << 0;
    QTest::newRow("none, then on after the block")
        << QStringList{"repeat 0", "state", "end", "state"} << 1 << 0;
    // The inner block prints three states and the line after it one more, so two outer turns give
    // 2 * (3 + 1) = 8. Indentation and comments do not count.
    QTest::newRow("nested with comments")
        << QStringList{"repeat 2", "  repeat 3", "# inner", "state", "  end", "state", "end"} << 8
        << 0;
    // The first turn prints one state and then fails, and the four turns left are given up.
    QTest::newRow("a failure inside stops every turn")
        << QStringList{"repeat 5", "state", "dance", "end"} << 1 << 2;
    QTest::newRow("quit inside") << QStringList{"repeat 4", "state", "quit 3", "end"} << 1 << 3;
    // A block runs only when its end has been read. If the input stops before that, nothing of it
    // has run and the script fails.
    QTest::newRow("no end") << QStringList{"repeat 2", "state"} << 0 << 2;
    // The state before the stray end has run already, the one after it does not.
    QTest::newRow("end without repeat") << QStringList{"state", "end", "state"} << 1 << 2;
    QTest::newRow("count not a number") << QStringList{"repeat two", "state", "end"} << 0 << 2;
    QTest::newRow("negative count") << QStringList{"repeat -1", "state", "end"} << 0 << 2;
}

void tst_HeadlessRunner::repeatRunsItsBlock()
{
    QFETCH(QStringList, script);
    QFETCH(int, states);
    QFETCH(int, status);
    HeadlessRunner runner;
    QCOMPARE(run(runner, script), status);
    QCOMPARE(events(QStringLiteral("state")).size(), states);
    // Only status 2 comes with an error event. A quit inside a block ends the run with its own
    // number and reports none.
    QCOMPARE(events(QStringLiteral("error")).size(), status == 2 ? 1 : 0);
}

void tst_HeadlessRunner::repeatWaitsForItsEndOnInput()
{
    // Typed line by line: nothing of the block runs before its end has come.
    HeadlessRunner runner;
    QSignalSpy finished(&runner, &HeadlessRunner::finished);
    runner.start();
    runner.addLine(QStringLiteral("state"));
    runner.addLine(QStringLiteral("repeat 2"));
    runner.addLine(QStringLiteral("state"));
    // Lets the event loop run until the state before the block has been printed.
    QTRY_COMPARE(events(QStringLiteral("state")).size(), 1);
    // Gives the runner time to begin the block too early, if it were going to.
    QTest::qWait(50);
    QCOMPARE(events(QStringLiteral("state")).size(), 1);
    runner.addLine(QStringLiteral("end"));
    runner.endOfInput();
    QVERIFY(finished.wait(5000));
    QCOMPARE(finished.first().first().toInt(), 0);
    // One state from before the block and two from its turns.
    QCOMPARE(events(QStringLiteral("state")).size(), 3);
}

void tst_HeadlessRunner::repeatWithoutCountGoesOnAndLetsEventsIn()
{
    // A loop with no wait in it still leaves the event loop its turns: a delivery and a timer
    // come through while it runs, and it goes on until the process ends it.
    auto runner = std::make_unique<HeadlessRunner>();
    QSignalSpy finished(runner.get(), &HeadlessRunner::finished);
    runner->start();
    for (const char *line : {"repeat", "state", "end"})
        runner->addLine(QString::fromLatin1(line));
    runner->endOfInput();
    bool timerRan = false;
    QTimer::singleShot(20, [&timerRan] {
        timerRan = true;
        SessionFixture::send(NoticeBoard::NEW_MESSAGE);
    });
    // Both can come true only if the loop gives way to the event loop between its commands.
    QTRY_VERIFY(timerRan && !events(QStringLiteral("notification")).isEmpty());
    const qsizetype before = events(QStringLiteral("state")).size();
    // More than ten further states show that the delivery did not stop the loop.
    QTRY_VERIFY(events(QStringLiteral("state")).size() > before + 10);
    QVERIFY(finished.isEmpty());
    // Nothing in the script ends this loop, so it ends with the runner.
    runner.reset();
}

QTEST_MAIN(tst_HeadlessRunner)
#include "tst_HeadlessRunner.moc"
