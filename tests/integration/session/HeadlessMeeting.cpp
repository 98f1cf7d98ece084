/*
 * Runs one meeting service process and the client processes that sign in to it, for use by a test
 * suite. start() has to succeed first, because it writes the settings file with the service
 * address that launch() hands to each client. createMeeting() registers a host account and a guest
 * code through the service's control requests, and join() turns such credentials into a signed-in
 * client. The clients vector owns the clients; the plain pointers handed out stay valid until
 * stop() or endClients() clears it.
 */
#include "HeadlessMeeting.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QTest>

HeadlessMeeting::~HeadlessMeeting()
{
    // Suites also call stop() themselves, so it has to bear a second call, and a call when start()
    // never ran.
    stop();
}

bool HeadlessMeeting::start(const QString &dataDir, const QStringList &serviceArguments,
                            const QString &extraSettings)
{
    if (!QFileInfo(HeadlessClient::binaryPath()).isExecutable()) {
        errorText = QStringLiteral("no client at ") + HeadlessClient::binaryPath();
        return false;
    }
    // A new object replaces the one made with this class, so a reference taken from service()
    // before start() is left dangling.
    process = std::make_unique<MeetingServiceProcess>();
    if (!process->start(dataDir + QStringLiteral("/service"), serviceArguments)) {
        errorText = process->errorText;
        return false;
    }
    settingsFile = dataDir + QStringLiteral("/client.ini");
    QFile settings(settingsFile);
    if (!settings.open(QIODevice::WriteOnly | QIODevice::Text)) {
        errorText = QStringLiteral("cannot write ") + settingsFile;
        return false;
    }
    // The address is known only once the service runs. Text in extraSettings belongs to the
    // [service] group until it opens a group of its own.
    settings.write(QStringLiteral("[service]\nbaseUrlMain=%1\nbaseUrlStage1=%1\n%2")
                       .arg(process->baseUrl(), extraSettings)
                       .toUtf8());
    return true;
}

void HeadlessMeeting::stop()
{
    clients.clear();
    process->stop();
}

HeadlessMeeting::Meeting HeadlessMeeting::createMeeting(const QString &title)
{
    // The first call gives host1, pw-1-secret and 24681, the second host2, pw-2-secret and 24682.
    ++meetings;
    Meeting meeting;
    meeting.hostUser = QStringLiteral("host%1").arg(meetings);
    meeting.hostPassword = QStringLiteral("pw-%1-secret").arg(meetings);
    // Codes the login screen takes as codes: never a leading 0 or 1.
    meeting.guestCode = QStringLiteral("2468%1").arg(meetings);
    const QJsonObject answer = process->control(
        "POST", QStringLiteral("/meetings"),
        {{QStringLiteral("title"), title},
         {QStringLiteral("host"), QJsonObject{{QStringLiteral("username"), meeting.hostUser},
                                              {QStringLiteral("password"), meeting.hostPassword}}},
         {QStringLiteral("guest_code"), meeting.guestCode}});
    meeting.conferenceId = answer.value(QStringLiteral("conference_id")).toString();
    meeting.guestUserId =
        QString::number(answer.value(QStringLiteral("guest_user_id")).toInteger());
    return meeting;
}

HeadlessClient *HeadlessMeeting::launch(const QString &label)
{
    auto client = std::make_unique<HeadlessClient>(label);
    QString error;
    if (!client->start(settingsFile, &error)) {
        qWarning().noquote() << error;
        return nullptr;
    }
    // The vector may move its pointers when it grows, but the clients themselves stay in place.
    clients.push_back(std::move(client));
    return clients.back().get();
}

HeadlessClient *HeadlessMeeting::join(const QString &label, bool host, const QString &name,
                                      const QString &secret, int timeoutMs)
{
    HeadlessClient *client = launch(label);
    if (!client) {
        return nullptr;
    }
    client->send((host ? QStringLiteral("host ") : QStringLiteral("guest ")) + name +
                 QLatin1Char(' ') + secret);
    // After a timeout the client stays in the vector, so dumpOnFailure() can still print its
    // transcript.
    if (client->notification(QStringLiteral("populateAttendeesList"), timeoutMs).isEmpty()) {
        return nullptr;
    }
    return client;
}

HeadlessClient *HeadlessMeeting::joinHost(const Meeting &meeting, const QString &label)
{
    return join(label, true, meeting.hostUser, meeting.hostPassword);
}

HeadlessClient *HeadlessMeeting::joinGuest(const Meeting &meeting, const QString &label,
                                           const QString &name)
{
    return join(label, false, name, meeting.guestCode);
}

QString HeadlessMeeting::clientIdOf(HeadlessClient *client)
{
    return client->state().value(QStringLiteral("clientID")).toString();
}

void HeadlessMeeting::dumpOnFailure(qsizetype tail) const
{
    if (!QTest::currentTestFailed()) {
        return;
    }
    for (const auto &client : clients) {
        const QString transcript = client->transcript();
        qWarning().noquote() << (tail < 0 ? transcript : transcript.right(tail));
    }
}

void HeadlessMeeting::endClients(qsizetype tail)
{
    // The transcripts live in the clients, so they must be printed before the vector is cleared.
    dumpOnFailure(tail);
    clients.clear();
}
