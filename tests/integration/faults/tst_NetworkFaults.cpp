/*
 * Runs a service and headless clients over loopback, breaks the connections to the RTMP port with
 * packet rules, and checks what the clients report and what the service keeps. main() enters a
 * fresh network namespace before Qt starts; if that fails, the reason is kept and initTestCase()
 * skips the tests. Each test gets a new data folder from init(), starts its own service, and then
 * cuts or resets the link. cleanup() lifts the rules and ends the clients and the service, so a
 * test may stop at a failed check with the link still cut.
 */
#include "HeadlessMeeting.h"
#include "NetworkNamespace.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

// The client gives up a silent link after four quiet typing polls (6 to 7.5 s).
constexpr int DETECTION_BOUND_MS = 10000;

// Filled in by main() before the test object exists. Empty means that the namespace was entered
// and the tests can run.
QString &skipReason()
{
    static QString reason;
    return reason;
}

// A missing "on" reads as false, so a reconnecting event without it counts as the end of
// reconnecting.
bool isReconnecting(const QJsonObject &line, bool on)
{
    return line.value(QStringLiteral("event")).toString() == QLatin1String("reconnecting") &&
           line.value(QStringLiteral("on")).toBool() == on;
}

} // namespace

// Each test starts its own service and clients in the process's network namespace, so the
// rules on its loopback touch nothing else on the machine.
class tst_NetworkFaults : public QObject, private HeadlessMeeting
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void silentCutIsNoticedAndSurvived();
    void lastingCutEndsInTheLossAfterThreeReconnections();
    void resetReconnectsAtOnce();
    void serviceDropsAVanishedHost();

private:
    bool startService(const QStringList &arguments = {});
    // The verification answer's status for a host, straight from the web side.
    QString hostStatus(const Meeting &meeting);
    int chatCount(const Meeting &meeting, const QString &text);

    // Handed to the service at its start. Replacing it in init() deletes the previous folder, by
    // which time cleanup() has stopped the service that used it.
    std::unique_ptr<QTemporaryDir> data;
};

// A skip or a failure here keeps all the test functions from running, so none of them puts rules
// on the machine's real loopback.
void tst_NetworkFaults::initTestCase()
{
    if (!skipReason().isEmpty())
        QSKIP(qPrintable(QStringLiteral("network fault tests skipped: ") + skipReason()));
    QVERIFY2(QFileInfo(HeadlessClient::binaryPath()).isExecutable(),
             qPrintable(HeadlessClient::binaryPath()));
}

void tst_NetworkFaults::init()
{
    data = std::make_unique<QTemporaryDir>();
    QVERIFY(data->isValid());
}

// Runs after failed tests too. The rules go first, so that clients and service shut down over a
// working link, and teardown goes on whatever restore() returns.
void tst_NetworkFaults::cleanup()
{
    QString error;
    NetworkNamespace::restore(&error);
    endClients();
    stop();
}

// Returns a bool for the test to check, because QVERIFY returns from its function without a value
// and so can't be used here.
bool tst_NetworkFaults::startService(const QStringList &arguments)
{
    if (!start(data->path(), arguments)) {
        qWarning().noquote() << errorText;
        return false;
    }
    return true;
}

// Posts the sign-in form and waits in a local event loop. The tests expect "-1" while the
// meeting's host is connected and "1" once the service has let it go.
QString tst_NetworkFaults::hostStatus(const Meeting &meeting)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(service().url(QStringLiteral("cp/users/checkMobile.php")));
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("action"), QStringLiteral("verify_host"));
    form.addQueryItem(QStringLiteral("username"), meeting.hostUser);
    form.addQueryItem(QStringLiteral("password"), meeting.hostPassword);
    QNetworkReply *reply = manager.post(request, form.toString(QUrl::FullyEncoded).toUtf8());
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Bounds the wait: after 20 s the loop ends without a finished reply, and whatever has arrived
    // is read.
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    const QString answer = QString::fromUtf8(reply->readAll()).trimmed();
    reply->deleteLater();
    // An answer of "a=b&status=-1" gives "-1", 7 being the length of "status=". Without such a
    // pair the whole answer is returned, so a failed comparison shows what came.
    for (const QString &pair : answer.split(QLatin1Char('&'))) {
        if (pair.startsWith(QLatin1String("status=")))
            return pair.mid(7);
    }
    return answer;
}

// Counts occurrences of the text, not messages, so the text must be one that appears nowhere else
// in the chat.
int tst_NetworkFaults::chatCount(const Meeting &meeting, const QString &text)
{
    return int(storedChat(meeting.conferenceId).count(text));
}

// Cuts the link under a host and a guest, has the guest type meanwhile, and expects both to
// reconnect and the message to be stored exactly once.
void tst_NetworkFaults::silentCutIsNoticedAndSurvived()
{
    QVERIFY(startService());
    const Meeting meeting = createMeeting();
    HeadlessClient *host = joinHost(meeting);
    QVERIFY(host);
    HeadlessClient *guest = joinGuest(meeting, QStringLiteral("guest"), QStringLiteral("Gus"));
    QVERIFY(guest);

    QString error;
    QElapsedTimer sinceCut;
    QVERIFY2(NetworkNamespace::cut(service().rtmpPort, &error), qPrintable(error));
    sinceCut.start();
    // Typed while the link looks alive but carries nothing.
    const QString words = QStringLiteral("typed-during-the-cut");
    guest->send(QStringLiteral("chat Everyone ") + words);

    // Waits longer than the bound checked below, so that a late notice and a missing one fail with
    // different messages.
    const QJsonObject lost = guest->next(
        QStringLiteral("reconnecting on"),
        [](const QJsonObject &line) { return isReconnecting(line, true); }, 20000);
    QVERIFY2(!lost.isEmpty(), "the guest never noticed the cut");
    const qint64 noticedMs = sinceCut.elapsed();
    QVERIFY2(noticedMs < DETECTION_BOUND_MS, qPrintable(QString::number(noticedMs)));
    QVERIFY(!host->next(
                     QStringLiteral("reconnecting on"),
                     [](const QJsonObject &line) { return isReconnecting(line, true); },
                     DETECTION_BOUND_MS)
                 .isEmpty());
    // Shows that the message didn't slip through before the cut, so the single copy found later
    // must have been delivered after it.
    QCOMPARE(chatCount(meeting, words), 0);

    QVERIFY2(NetworkNamespace::restore(&error), qPrintable(error));
    // Being connected again isn't enough: each client must also receive the attendee list and the
    // chat history anew.
    for (HeadlessClient *client : {guest, host}) {
        QVERIFY2(!client
                      ->next(
                          QStringLiteral("reconnecting off"),
                          [](const QJsonObject &line) { return isReconnecting(line, false); },
                          30000)
                      .isEmpty(),
                 qPrintable(client->label + QStringLiteral(" did not reconnect")));
        QVERIFY(!client->notification(QStringLiteral("populateAttendeesList"), 20000).isEmpty());
        QVERIFY(!client->notification(QStringLiteral("receiveEntireMessages"), 20000).isEmpty());
    }
    // Once nothing waits any more, nothing can be sent again.
    const QJsonObject settled = guest->stateWhere(
        [](const QJsonObject &state) {
            const QJsonObject session = state.value(QStringLiteral("session")).toObject();
            return session.value(QStringLiteral("connected")).toBool() &&
                   session.value(QStringLiteral("pendingChatMessages")).toInt() == 0 &&
                   session.value(QStringLiteral("unconfirmedChatMessages")).toInt() == 0;
        },
        20000);
    // A state without a session reads as not connected, so a wait that ended with nothing fails
    // here.
    QVERIFY(settled.value(QStringLiteral("session"))
                .toObject()
                .value(QStringLiteral("connected"))
                .toBool());
    // 0 would mean that the message was lost, 2 that it was sent again although the service
    // already had it.
    QCOMPARE(chatCount(meeting, words), 1);
    const QJsonObject session = guest->state().value(QStringLiteral("session")).toObject();
    QCOMPARE(session.value(QStringLiteral("reconnectCount")).toInt(), 1);
}

// The link stays cut to the end of the test. The client has to give up by itself, and only
// cleanup() lifts the rules.
void tst_NetworkFaults::lastingCutEndsInTheLossAfterThreeReconnections()
{
    QVERIFY(startService());
    const Meeting meeting = createMeeting();
    HeadlessClient *host = joinHost(meeting);
    QVERIFY(host);

    QString error;
    QVERIFY2(NetworkNamespace::cut(service().rtmpPort, &error), qPrintable(error));
    // Three connects that each wait out their 10 s, after the few seconds of noticing.
    const QJsonObject popup = host->next(
        QStringLiteral("loss popup"),
        [](const QJsonObject &line) {
            return line.value(QStringLiteral("event")).toString() == QLatin1String("popup") &&
                   line.value(QStringLiteral("title")).toString() ==
                       QLatin1String("Server Connection Interrupted");
        },
        60000);
    QVERIFY2(!popup.isEmpty(), "no loss popup");
    const QStringList attempts = NetworkNamespace::attemptedPorts(&error);
    // Checked before the count, so that a failed query isn't mistaken for a wrong number of
    // attempts.
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(attempts.size(), 3);
    const QJsonObject state = host->state();
    // Three failed attempts leave this at 0: it counts reconnections that succeeded.
    QCOMPARE(state.value(QStringLiteral("session"))
                 .toObject()
                 .value(QStringLiteral("reconnectCount"))
                 .toInt(),
             0);
    QVERIFY(!state.value(QStringLiteral("session"))
                 .toObject()
                 .value(QStringLiteral("reconnecting"))
                 .toBool());

    // Its button logs out, back to the sign-in screens.
    host->send(QStringLiteral("popup close"));
    // The port is still cut here, so logging out must not depend on the RTMP link.
    QVERIFY(!host->notification(QStringLiteral("logoutSuccess"), 20000).isEmpty());
}

void tst_NetworkFaults::resetReconnectsAtOnce()
{
    QVERIFY(startService());
    const Meeting meeting = createMeeting();
    HeadlessClient *host = joinHost(meeting);
    QVERIFY(host);
    // With one client joined there is exactly one connection, so the first port is surely the one
    // to reset.
    const QList<int> ports = NetworkNamespace::clientPorts(service().rtmpPort);
    QCOMPARE(ports.size(), 1);

    QString error;
    QElapsedTimer sinceReset;
    // The rule names this client port only, so a reconnection from another port passes without
    // restore().
    QVERIFY2(NetworkNamespace::reset(service().rtmpPort, ports.first(), &error), qPrintable(error));
    sinceReset.start();
    // The next typing poll meets the reset; no silence has to be waited out.
    QVERIFY(!host->next(
                     QStringLiteral("reconnecting on"),
                     [](const QJsonObject &line) { return isReconnecting(line, true); },
                     DETECTION_BOUND_MS)
                 .isEmpty());
    // Silence takes at least 6 s to be noticed, so a time under 4 s shows that the reset itself
    // set off the reconnection.
    QVERIFY2(sinceReset.elapsed() < 4000, qPrintable(QString::number(sinceReset.elapsed())));
    const QJsonObject back = host->next(
        QStringLiteral("reconnecting off"),
        [](const QJsonObject &line) { return isReconnecting(line, false); }, 20000);
    QVERIFY(!back.isEmpty());
    QCOMPARE(back.value(QStringLiteral("reconnectCount")).toInt(), 1);
    QVERIFY(!host->notification(QStringLiteral("populateAttendeesList"), 20000).isEmpty());
    // One connection again: the old one is gone, and the client didn't open more than it needed.
    QVERIFY(NetworkNamespace::clientPorts(service().rtmpPort).size() == 1);
}

// The host dies behind a cut link, so the service can learn of it only from its own pings. Its
// place must be held at first, then freed, and then be open to the same user again.
void tst_NetworkFaults::serviceDropsAVanishedHost()
{
    QVERIFY(startService({QStringLiteral("--ping-timeout-ms"), QStringLiteral("2000")}));
    const Meeting meeting = createMeeting();
    HeadlessClient *host = joinHost(meeting);
    QVERIFY(host);
    QCOMPARE(hostStatus(meeting), QStringLiteral("-1"));

    // The device goes without a word: its last packets never arrive.
    QString error;
    QVERIFY2(NetworkNamespace::cut(service().rtmpPort, &error), qPrintable(error));
    host->kill();
    // Still held right after the kill, which shows that the client's end didn't reach the service.
    QCOMPARE(hostStatus(meeting), QStringLiteral("-1"));
    // Held until the service's pings go unanswered (one a second, each given 2 s). The path
    // stays cut meanwhile, or the dead client's own last words would end it.
    QTRY_COMPARE_WITH_TIMEOUT(hostStatus(meeting), QStringLiteral("1"), 15000);
    QVERIFY2(NetworkNamespace::restore(&error), qPrintable(error));

    // Signs in with the same user and password, which checks that the freed place can really be
    // taken and not merely that the status changed.
    HeadlessClient *again =
        join(QStringLiteral("host again"), true, meeting.hostUser, meeting.hostPassword);
    QVERIFY(again);
}

// The exit code is the number of failed tests, so a run skipped for want of a namespace ends with
// 0.
int main(int argc, char **argv)
{
    // Before Qt makes any thread: the namespace is the calling thread's.
    skipReason() = NetworkNamespace::enter();
    QCoreApplication application(argc, argv);
    tst_NetworkFaults test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_NetworkFaults.moc"
