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
        JsonLines::setSink([this](const QByteArray &line) { output.append(line); });
    }
    void cleanup()
    {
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

private:
    int run(HeadlessRunner &runner, const QStringList &lines, int timeoutMs = 10000);
    QList<QJsonObject> events(const QString &kind) const;

    SessionFixture fixture;
    QList<QByteArray> output;
};

int tst_HeadlessRunner::run(HeadlessRunner &runner, const QStringList &lines, int timeoutMs)
{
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
    QTest::newRow("single quotes keep JSON")
        << "call x '[\"a\", 1]'" << QStringList{"call", "x", "[\"a\", 1]"};
    QTest::newRow("backslash") << "a\\ b \\\"c" << QStringList{"a b", "\"c"};
    QTest::newRow("empty quotes") << "x \"\"" << QStringList{"x", ""};
    QTest::newRow("unterminated") << "x 'open" << QStringList{"x", "open"};
    QTest::newRow("nothing") << "   " << QStringList{};
}

void tst_HeadlessRunner::splitsWords()
{
    QFETCH(QString, line);
    QFETCH(QStringList, words);
    QCOMPARE(HeadlessRunner::split(line), words);
}

void tst_HeadlessRunner::waitsConsumeDeliveriesOneByOne()
{
    HeadlessRunner runner;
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
    QTimer::singleShot(50, [] { SessionFixture::send(NoticeBoard::LOGOUT_SUCCESS); });
    QCOMPARE(run(runner, {"wait logoutSuccess 20000", "state"}), 0);
    QCOMPARE(events(QStringLiteral("state")).size(), 1);
    QCOMPARE(events(QStringLiteral("exit")).last().value("status").toInt(), 0);
}

void tst_HeadlessRunner::failuresEndTheRunWithStatus2_data()
{
    QTest::addColumn<QString>("line");
    QTest::newRow("unknown command") << "dance";
    QTest::newRow("bad timeout") << "wait x soon";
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
    QCOMPARE(run(runner, {line, "state"}), 2);
    QCOMPARE(events(QStringLiteral("error")).size(), 1);
    QVERIFY(events(QStringLiteral("state")).isEmpty());
}

void tst_HeadlessRunner::quitGivesItsStatus()
{
    HeadlessRunner runner;
    QCOMPARE(run(runner, {"quit 5", "state"}), 5);
    QVERIFY(events(QStringLiteral("state")).isEmpty());
}

void tst_HeadlessRunner::signInNeverPrintsTheSecret()
{
    HeadlessRunner runner;
    QCOMPARE(run(runner, {"host anna s3cr3t-word", "wait tryHostLogin 5000"}), 0);
    bool sawUser = false;
    for (const QByteArray &line : output) {
        QVERIFY2(!line.contains("s3cr3t-word"), line.constData());
        sawUser = sawUser || line.contains("anna");
    }
    QVERIFY(sawUser);
}

void tst_HeadlessRunner::browserReportsAndRefuses()
{
    HeadlessBrowser browser;
    QVERIFY(browser.openUrl(QUrl(QStringLiteral("https://example.org/logout.html"))));
    QVERIFY(!browser.openUrl(QUrl(QStringLiteral("file:///etc/passwd"))));
    QCOMPARE(events(QStringLiteral("browser")).size(), 1);
    QCOMPARE(events(QStringLiteral("browserRefused")).size(), 1);
}

QTEST_MAIN(tst_HeadlessRunner)
#include "tst_HeadlessRunner.moc"
