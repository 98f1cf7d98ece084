// From a silent cut of the path to the media server to the client's giving up the connection,
// and from the path's return to a meeting connected again with its attendee list and chat
// history in: median (and range) of 10 rounds, each with a host freshly signed in, so that every
// round has the whole reconnection allowance. Prints the figures; asserts nothing.
//
// Runs the service and conference-headless in a network namespace of its own, so it needs root
// and nft. CONFERENCE_BINARY_DIR names the build folder (default: the program's parent folder).
#include "HeadlessClient.h"
#include "MeetingServiceProcess.h"
#include "NetworkNamespace.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int rounds = 10;

bool isReconnecting(const QJsonObject &line, bool on)
{
    return line.value(QStringLiteral("event")).toString() == QLatin1String("reconnecting") &&
           line.value(QStringLiteral("on")).toBool() == on;
}

void print(const char *what, std::vector<qint64> ms)
{
    if (ms.empty()) {
        std::printf("%-58s no rounds\n", what);
        return;
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%-58s median %5lld ms   min %5lld   max %5lld   (%zu rounds)\n", what,
                static_cast<long long>(ms[ms.size() / 2]), static_cast<long long>(ms.front()),
                static_cast<long long>(ms.back()), ms.size());
}

} // namespace

int main(int argc, char **argv)
{
    const QString skip = NetworkNamespace::enter();
    QCoreApplication application(argc, argv);
    if (!skip.isEmpty()) {
        std::fprintf(stderr, "bench_netfaults: %s\n", qPrintable(skip));
        return 1;
    }
    if (qEnvironmentVariableIsEmpty("CONFERENCE_BINARY_DIR"))
        qputenv(
            "CONFERENCE_BINARY_DIR",
            QFile::encodeName(QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/.."))
                                  .absolutePath()));

    QTemporaryDir data;
    MeetingServiceProcess service;
    if (!data.isValid() || !service.start(data.filePath(QStringLiteral("service")))) {
        std::fprintf(stderr, "bench_netfaults: %s\n", qPrintable(service.errorText));
        return 1;
    }
    const QJsonObject meeting = service.control(
        "POST", QStringLiteral("/meetings"),
        {{QStringLiteral("title"), QStringLiteral("Fault timing")},
         {QStringLiteral("host"),
          QJsonObject{{QStringLiteral("username"), QStringLiteral("timer")},
                      {QStringLiteral("password"), QStringLiteral("pw-timing-2")}}}});
    if (meeting.value(QStringLiteral("httpStatus")).toInt() != 200) {
        std::fprintf(stderr, "bench_netfaults: cannot create the meeting\n");
        return 1;
    }
    const QString settings = data.filePath(QStringLiteral("client.ini"));
    QFile ini(settings);
    ini.open(QIODevice::WriteOnly);
    ini.write(QStringLiteral("[service]\nbaseUrlMain=%1\nbaseUrlStage1=%1\n")
                  .arg(service.baseUrl())
                  .toUtf8());
    ini.close();

    std::vector<qint64> noticed;
    std::vector<qint64> back;
    for (int round = 0; round < rounds; ++round) {
        HeadlessClient host(QStringLiteral("host"));
        QString error;
        if (!host.start(settings, &error)) {
            std::fprintf(stderr, "bench_netfaults: %s\n", qPrintable(error));
            return 1;
        }
        host.send(QStringLiteral("host timer pw-timing-2"));
        if (host.notification(QStringLiteral("receiveEntireMessages"), 60000).isEmpty() ||
            host.notification(QStringLiteral("populateAttendeesList"), 60000).isEmpty()) {
            std::fprintf(stderr, "bench_netfaults: round %d: no meeting\n", round + 1);
            return 1;
        }
        // A chat line to fetch again on the way back.
        host.send(QStringLiteral("chat Everyone round-%1").arg(round + 1));

        QElapsedTimer clock;
        if (!NetworkNamespace::cut(service.rtmpPort, &error)) {
            std::fprintf(stderr, "bench_netfaults: %s\n", qPrintable(error));
            return 1;
        }
        clock.start();
        if (host.next(
                    QStringLiteral("lost"),
                    [](const QJsonObject &line) { return isReconnecting(line, true); }, 30000)
                .isEmpty()) {
            std::fprintf(stderr, "bench_netfaults: round %d: the cut was not noticed\n", round + 1);
            NetworkNamespace::restore(&error);
            continue;
        }
        noticed.push_back(clock.elapsed());

        const int mark = host.mark();
        NetworkNamespace::restore(&error);
        clock.restart();
        const bool reconnected =
            !host.next(
                     QStringLiteral("back"),
                     [](const QJsonObject &line) { return isReconnecting(line, false); }, 30000)
                 .isEmpty();
        // Both answers of the new connection, after the path came back.
        bool attendees = false;
        bool chat = false;
        while (reconnected && !(attendees && chat) && clock.elapsed() < 30000) {
            host.pump(20);
            const QList<QJsonObject> lines = host.lines();
            for (int i = mark; i < lines.size(); ++i) {
                const QString name = lines[i].value(QStringLiteral("name")).toString();
                attendees = attendees || name == QLatin1String("populateAttendeesList");
                chat = chat || name == QLatin1String("receiveEntireMessages");
            }
        }
        if (reconnected && attendees && chat)
            back.push_back(clock.elapsed());
        else
            std::fprintf(stderr, "bench_netfaults: round %d: no full meeting again\n", round + 1);
        host.send(QStringLiteral("logout"));
        host.notification(QStringLiteral("logoutSuccess"), 20000);
        host.stop();
    }

    print("silent cut -> connection given up", noticed);
    print("path back -> connected, attendee list and chat history in", back);
    return 0;
}
