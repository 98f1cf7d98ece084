#pragma once

#include "HeadlessClient.h"
#include "MeetingServiceProcess.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// The local meeting service and the headless participants of its meetings, as every
// integration suite needs them: a suite's test class inherits it, starts the service in
// initTestCase() (or init()), makes a meeting per test and signs clients in.
class HeadlessMeeting
{
public:
    struct Meeting
    {
        QString conferenceId;
        QString hostUser;
        QString hostPassword;
        QString guestCode;
        QString guestUserId;
    };

    ~HeadlessMeeting();

    // Starts the service with its data under `dataDir` and writes the clients' settings
    // (settingsFile), with `extraSettings` (INI text) after the service addresses. errorText
    // says why it failed.
    bool start(const QString &dataDir, const QStringList &serviceArguments = {},
               const QString &extraSettings = {});
    // Ends the clients, then the service.
    void stop();

    // A meeting of its own: a host account and a guest access code no other call gets.
    // `hostFields` adds to the host's account ("name", "email"); `conferenceId`, when given,
    // is the meeting's key instead of one the service picks. An empty conferenceId in the
    // result means the service refused (errorText says why).
    Meeting createMeeting(const QString &title = QStringLiteral("Integration test"),
                          const QJsonObject &hostFields = {}, const QString &conferenceId = {});

    // A started client that has not signed in.
    HeadlessClient *launch(const QString &label);
    // Starts a client and signs it in; returns it once its attendee list has arrived.
    HeadlessClient *join(const QString &label, bool host, const QString &name,
                         const QString &secret, int timeoutMs = 60000);
    // The meeting's host, and a guest under a display name, signed in.
    HeadlessClient *joinHost(const Meeting &meeting, const QString &label = QStringLiteral("host"));
    HeadlessClient *joinGuest(const Meeting &meeting, const QString &label, const QString &name);
    static QString clientIdOf(HeadlessClient *client);

    // What the suites read and write alike.
    // A guest-rights record as JSON text: the rights named are "true", the other ones "false";
    // with `id`, the record of that one guest.
    static QString rightsJson(const QStringList &granted, const QString &id = {});
    // The meeting screen's part of a state line, and the texts of its chat lines.
    static QJsonObject meetingOf(const QJsonObject &state);
    static QStringList chatTexts(const QJsonObject &state);
    // The output lines after `from` that are events of that kind (notifications: of that name).
    static QList<QJsonObject> linesSince(const HeadlessClient &client, int from,
                                         const QString &kind, const QString &name = {});
    // The texts of the meeting's chat as the service keeps it.
    QStringList storedChat(const QString &conferenceId);

    // When the running test failed: every client's transcript (its last `tail` characters,
    // or all of it).
    void dumpOnFailure(qsizetype tail = -1) const;
    // After a test: the transcripts when it failed, then the clients are ended.
    void endClients(qsizetype tail = -1);

    MeetingServiceProcess &service() { return *process; }
    QString settingsFile;
    QString errorText;
    std::vector<std::unique_ptr<HeadlessClient>> clients;

private:
    std::unique_ptr<MeetingServiceProcess> process = std::make_unique<MeetingServiceProcess>();
    int meetings = 0;
};
