/*
 * Runs a local meeting service and the client processes that join its meetings. start() launches
 * the service and writes an INI file with its address, which launch() hands to the clients, so it
 * has to come first. createMeeting() has the service make the accounts, and join() signs a client
 * in with them and waits for its attendee list. `clients` owns the processes: the plain pointers
 * given to tests dangle after stop() or endClients().
 */
#include "HeadlessMeeting.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

HeadlessMeeting::~HeadlessMeeting()
{
    stop();
}

bool HeadlessMeeting::start(const QString &dataDir, const QStringList &serviceArguments,
                            const QString &extraSettings)
{
    // A fresh object for every start, so a suite can start the service again for each test.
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
    // Both addresses are the same local service. The two-argument arg() replaces in one pass, so a
    // "%1" within `extraSettings` stays as it is. That text still belongs to [service] until it
    // opens a section of its own.
    settings.write(QStringLiteral("[service]\nbaseUrlMain=%1\nbaseUrlStage1=%1\n%2")
                       .arg(process->baseUrl(), extraSettings)
                       .toUtf8());
    return true;
}

void HeadlessMeeting::stop()
{
    // Destroying a client sends "quit" and waits for it, which happens while the service is still
    // there to answer.
    clients.clear();
    process->stop();
}

HeadlessMeeting::Meeting HeadlessMeeting::createMeeting(const QString &title,
                                                        const QJsonObject &hostFields,
                                                        const QString &conferenceId)
{
    // Counts refused requests too, so names are not used twice. The third call gives host3,
    // pw-3-secret and the code 24683.
    ++meetings;
    Meeting meeting;
    meeting.hostUser = QStringLiteral("host%1").arg(meetings);
    meeting.hostPassword = QStringLiteral("pw-%1-secret").arg(meetings);
    // Codes the login screen takes as codes: never a leading 0 or 1.
    meeting.guestCode = QStringLiteral("2468%1").arg(meetings);
    QJsonObject host = hostFields;
    // Inserted after the caller's fields, so a username or password in `hostFields` is
    // overwritten.
    host.insert(QStringLiteral("username"), meeting.hostUser);
    host.insert(QStringLiteral("password"), meeting.hostPassword);
    QJsonObject request{{QStringLiteral("title"), title},
                        {QStringLiteral("host"), host},
                        {QStringLiteral("guest_code"), meeting.guestCode}};
    if (!conferenceId.isEmpty())
        request.insert(QStringLiteral("conference_id"), conferenceId);
    const QJsonObject answer = process->control("POST", QStringLiteral("/meetings"), request);
    meeting.conferenceId = answer.value(QStringLiteral("conference_id")).toString();
    if (meeting.conferenceId.isEmpty())
        errorText = answer.value(QStringLiteral("error")).toString();
    // A missing id becomes "0", not an empty string, so success is judged by conferenceId.
    meeting.guestUserId =
        QString::number(answer.value(QStringLiteral("guest_user_id")).toInteger());
    return meeting;
}

HeadlessClient *HeadlessMeeting::launch(const QString &label)
{
    if (!QFileInfo(HeadlessClient::binaryPath()).isExecutable()) {
        qWarning().noquote() << "no client at" << HeadlessClient::binaryPath();
        return nullptr;
    }
    auto client = std::make_unique<HeadlessClient>(label);
    QString error;
    if (!client->start(settingsFile, &error)) {
        qWarning().noquote() << error;
        return nullptr;
    }
    // The vector holds pointers, so its growth does not move the clients already handed out.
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
    // A client that fails to sign in stays in `clients`, so its transcript is still printed for
    // the failed test and it is ended with the others.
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
    // The transcripts live in the clients, so they are printed before those are destroyed.
    dumpOnFailure(tail);
    clients.clear();
}

QString HeadlessMeeting::rightsJson(const QStringList &granted, const QString &id)
{
    QJsonObject record;
    // Every field is written, as the text "true" or "false" and not as a JSON boolean. Granting
    // only NOTES therefore withdraws the other twelve, and a granted name that is not in this list
    // has no effect.
    for (const char *field :
         {"VOIP", "LIVE_VIDEO", "NOTES", "UPLOAD_FILES", "DOWNLOAD_FILES", "WHITEBOARD",
          "COBROWSER", "RAISE_HAND", "RECORD", "DOCCENTER_LIVE_LINKS", "CHAT_ONLY_WITH_HOST",
          "PRIVATE_TEXT_CHAT", "TEXT_CHAT"})
        record.insert(QLatin1String(field), granted.contains(QLatin1String(field))
                                                ? QStringLiteral("true")
                                                : QStringLiteral("false"));
    if (!id.isEmpty())
        record.insert(QStringLiteral("ID"), id);
    return QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact));
}

QJsonObject HeadlessMeeting::meetingOf(const QJsonObject &state)
{
    // A state without a meeting gives an empty object, from which chatTexts() makes an empty list.
    return state.value(QStringLiteral("meeting")).toObject();
}

QStringList HeadlessMeeting::chatTexts(const QJsonObject &state)
{
    QStringList out;
    for (const QJsonValue &line : meetingOf(state).value(QStringLiteral("chatLines")).toArray())
        out << line.toObject().value(QStringLiteral("text")).toString();
    return out;
}

QList<QJsonObject> HeadlessMeeting::linesSince(const HeadlessClient &client, int from,
                                               const QString &kind, const QString &name)
{
    QList<QJsonObject> found;
    // `from` is a position from mark(). The list is read without moving the cursors, so next()
    // still finds these lines.
    const QList<QJsonObject> lines = client.lines();
    for (qsizetype i = from; i < lines.size(); ++i) {
        if (lines[i].value(QStringLiteral("event")).toString() != kind)
            continue;
        if (name.isEmpty() || lines[i].value(QStringLiteral("name")).toString() == name)
            found.append(lines[i]);
    }
    return found;
}

QStringList HeadlessMeeting::storedChat(const QString &conferenceId)
{
    QStringList texts;
    // An answer without a "chat" array gives an empty list, the same as a meeting where nobody
    // wrote.
    for (const QJsonValue &entry :
         process->control("GET", QStringLiteral("/chat?conference_id=") + conferenceId)
             .value(QStringLiteral("chat"))
             .toArray())
        texts << entry.toObject().value(QStringLiteral("chatMessage")).toString();
    return texts;
}
