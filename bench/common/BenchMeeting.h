#pragma once

#include "MeetingServiceProcess.h"

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>

// What the benchmarks that measure one client core in a live meeting share: the local meeting
// service with one meeting of its own, the client's settings file, and the benchmark program
// started again as that client ("--client <user> <password>", then its own arguments).
class BenchMeeting
{
public:
    // `program` names the benchmark in the messages it prints.
    explicit BenchMeeting(const char *program) : program(program) {}
    ~BenchMeeting();

    // Starts the service with its data under `dir`, makes the meeting and writes the settings
    // (the service's addresses, then `extraSettings`, INI text). Prints why it failed.
    bool start(const QString &dir, const QString &title, const QString &extraSettings = {});
    // Starts this program as the meeting's host client: offscreen, or drawn on the display
    // with a scene.
    bool startClient(QProcess &client, bool scene, const QStringList &arguments);
    // Hands every JSON line that the client has written to `each`, waiting up to `waitMs` for
    // the first.
    static void readLines(QProcess &client, int waitMs,
                          const std::function<void(const QJsonObject &)> &each);

    MeetingServiceProcess service;
    QString user;
    QString password;
    QString conferenceId;
    std::string guestUserId;
    QString settingsFile;

private:
    const char *program;
};
