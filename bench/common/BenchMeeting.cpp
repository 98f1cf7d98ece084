/*
 * Runs a local meeting service, creates one meeting in it through its control requests, and
 * launches copies of the running executable as that meeting's host. start() has to succeed before
 * startClient(), since it fills in the user name, password and settings path that the child
 * process is given. The child's JSON output then comes back through readLines(), and the
 * destructor stops the service.
 */
#include "BenchMeeting.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include <cstdio>

BenchMeeting::~BenchMeeting()
{
    service.stop();
}

bool BenchMeeting::start(const QString &dir, const QString &title, const QString &extraSettings)
{
    if (!service.start(QDir(dir).filePath(QStringLiteral("service")))) {
        std::fprintf(stderr, "%s: %s\n", program, qPrintable(service.errorText));
        return false;
    }
    user = QStringLiteral("benchhost");
    // The process id keeps the passwords of benchmarks running side by side apart: process 4321
    // gets "bench-4321-pw".
    password = QStringLiteral("bench-%1-pw").arg(QCoreApplication::applicationPid());
    const QJsonObject answer = service.control(
        "POST", QStringLiteral("/meetings"),
        {{QStringLiteral("title"), title},
         {QStringLiteral("host"),
          QJsonObject{{QStringLiteral("username"), user}, {QStringLiteral("password"), password}}},
         {QStringLiteral("guest_code"), QStringLiteral("24680")}});
    conferenceId = answer.value(QStringLiteral("conference_id")).toString();
    if (conferenceId.isEmpty()) {
        std::fprintf(stderr, "%s: no meeting: %s\n", program,
                     qPrintable(answer.value(QStringLiteral("error")).toString()));
        return false;
    }
    guestUserId = std::to_string(answer.value(QStringLiteral("guest_user_id")).toInteger());

    settingsFile = QDir(dir).filePath(QStringLiteral("client.ini"));
    QFile settings(settingsFile);
    if (!settings.open(QIODevice::WriteOnly | QIODevice::Text)) {
        std::fprintf(stderr, "%s: cannot write %s\n", program, qPrintable(settingsFile));
        return false;
    }
    // Extra settings follow straight after the [service] keys, so lines placed before a section
    // header of their own still belong to [service].
    settings.write(QStringLiteral("[service]\nbaseUrlMain=%1\nbaseUrlStage1=%1\n%2")
                       .arg(service.baseUrl(), extraSettings)
                       .toUtf8());
    return true;
}

bool BenchMeeting::startClient(QProcess &client, bool scene, const QStringList &arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("CONFERENCE_SETTINGS"), settingsFile);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                       scene ? QStringLiteral("xcb") : QStringLiteral("offscreen"));
    client.setProcessEnvironment(environment);
    // Only the error channel is forwarded; standard output stays readable, which readLines()
    // depends on.
    client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    client.start(QCoreApplication::applicationFilePath(),
                 QStringList{QStringLiteral("--client"), user, password} + arguments);
    if (!client.waitForStarted(10000)) {
        std::fprintf(stderr, "%s: cannot start the client: %s\n", program,
                     qPrintable(client.errorString()));
        return false;
    }
    return true;
}

void BenchMeeting::readLines(QProcess &client, int waitMs,
                             const std::function<void(const QJsonObject &)> &each)
{
    client.waitForReadyRead(waitMs);
    // An unfinished line stays buffered for the next call, and a line that is no JSON object is
    // dropped below.
    while (client.canReadLine()) {
        const QJsonObject line = QJsonDocument::fromJson(client.readLine()).object();
        if (!line.isEmpty())
            each(line);
    }
}
