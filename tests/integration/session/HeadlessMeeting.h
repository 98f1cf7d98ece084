#pragma once

#include "HeadlessClient.h"
#include "MeetingServiceProcess.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// The local meeting service and the headless participants of its meetings, as every
// integration suite that signs clients in needs them.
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

    // Starts the service with its data under `dataDir` and writes the clients' settings, with
    // `extraSettings` (INI text) after the service addresses. errorText says why it failed.
    bool start(const QString &dataDir, const QStringList &serviceArguments = {},
               const QString &extraSettings = {});
    // Ends the clients, then the service.
    void stop();

    // A meeting of its own: a host account and a guest access code no other call gets.
    Meeting createMeeting(const QString &title = QStringLiteral("Integration test"));

    // A started client that has not signed in.
    HeadlessClient *launch(const QString &label);
    // Starts a client and signs it in; returns it once its attendee list has arrived.
    HeadlessClient *join(const QString &label, bool host, const QString &name,
                         const QString &secret, int timeoutMs = 60000);
    // The meeting's host, and a guest under a display name, signed in.
    HeadlessClient *joinHost(const Meeting &meeting, const QString &label = QStringLiteral("host"));
    HeadlessClient *joinGuest(const Meeting &meeting, const QString &label, const QString &name);
    static QString clientIdOf(HeadlessClient *client);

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
