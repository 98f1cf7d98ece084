/*
 * Puts the calling process on a private loopback and breaks TCP traffic there on demand. enter()
 * makes the namespace, raises lo and loads an nftables table with one set and one output chain;
 * cut(), reset(), restore() and attemptedPorts() then depend on that table. Rules pile up in the
 * chain until restore() empties it, while source ports gather in the set until the next cut().
 * Both live in the kernel, so the class itself holds no state.
 */
#include "NetworkNamespace.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Family and name together, as the nft scripts take them. attemptedPorts() spells the two words
// out as separate arguments, so both places must change together.
const char *const table = "inet faults";

bool loopbackUp(QString *why)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *why = QStringLiteral("no socket: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    // The current flags are read first because SIOCSIFFLAGS sets the whole word; writing just the
    // two new bits would clear the others.
    bool ok = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (ok) {
        request.ifr_flags |= IFF_UP | IFF_RUNNING;
        ok = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    // errno becomes text before close(), which could overwrite it.
    if (!ok)
        *why = QStringLiteral("cannot bring lo up: %1")
                   .arg(QString::fromLocal8Bit(std::strerror(errno)));
    ::close(fd);
    return ok;
}

} // namespace

QString NetworkNamespace::enter()
{
    if (::geteuid() != 0)
        return QStringLiteral("needs root (a network namespace and nftables rules of its own)");
    // The second lookup covers a PATH without /usr/sbin. Both run before unshare(), so a missing
    // tool leaves the process in the namespace it started in.
    if (QStandardPaths::findExecutable(QStringLiteral("nft")).isEmpty() &&
        QStandardPaths::findExecutable(QStringLiteral("nft"), {QStringLiteral("/usr/sbin")})
            .isEmpty())
        return QStringLiteral("needs nft (package nftables, scripts/install-deps.sh)");
    if (::unshare(CLONE_NEWNET) != 0)
        return QStringLiteral("cannot make a network namespace: %1")
            .arg(QString::fromLocal8Bit(std::strerror(errno)));
    QString why;
    if (!loopbackUp(&why))
        return why;
    QString error;
    // Rules hook the output path: on loopback every packet leaves through it once.
    if (!nft(QStringLiteral("add table %1\n"
                            "add set %1 attempts { type inet_service; flags dynamic; }\n"
                            "add chain %1 output { type filter hook output priority 0; }\n")
                 .arg(QLatin1String(table)),
             &error))
        return QStringLiteral("nft does not work here: ") + error;
    return {};
}

// nft applies the input of -f as one transaction, so a script of several commands takes effect
// whole or not at all.
bool NetworkNamespace::nft(const QString &script, QString *error, QByteArray *output)
{
    QProcess process;
    QString program = QStandardPaths::findExecutable(QStringLiteral("nft"));
    if (program.isEmpty())
        program = QStringLiteral("/usr/sbin/nft");
    process.start(program, script.isEmpty()
                               ? QStringList{}
                               : QStringList{QStringLiteral("-f"), QStringLiteral("-")});
    if (!process.waitForStarted(10000)) {
        *error = process.errorString();
        return false;
    }
    process.write(script.toUtf8());
    // nft reads to the end of its input; with the channel left open it would wait for more until
    // the timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(10000) || process.exitCode() != 0) {
        *error = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
        return false;
    }
    if (output)
        *output = process.readAllStandardOutput();
    return true;
}

// The first rule has no verdict, so a SYN is noted and still goes on to the drop below; placed
// after the drops it would never be reached. A repeated SYN keeps its source port and a set holds
// a value once, so a connect that sends four SYNs from port 40001 adds one entry. Flushing the set
// first makes each cut count from zero.
bool NetworkNamespace::cut(int port, QString *error)
{
    return nft(QStringLiteral("flush set %1 attempts\n"
                              "add rule %1 output tcp dport %2 tcp flags syn add @attempts "
                              "{ tcp sport }\n"
                              "add rule %1 output tcp dport %2 drop\n"
                              "add rule %1 output tcp sport %2 drop\n")
                   .arg(QLatin1String(table))
                   .arg(port),
               error);
}

// The reject answers the sender, so it is the client that receives the RST. arg() fills the lowest
// marker left, hence port before clientPort although %3 stands first in the text.
bool NetworkNamespace::reset(int port, int clientPort, QString *error)
{
    return nft(
        QStringLiteral("add rule %1 output tcp sport %3 tcp dport %2 reject with tcp reset\n")
            .arg(QLatin1String(table))
            .arg(port)
            .arg(clientPort),
        error);
}

// Table, chain and set stay for the next cut(), and the ports already recorded remain readable.
bool NetworkNamespace::restore(QString *error)
{
    return nft(QStringLiteral("flush chain %1 output\n").arg(QLatin1String(table)), error);
}

// An empty list means "no attempts" only when error was left untouched, as a failure returns an
// empty list too.
QStringList NetworkNamespace::attemptedPorts(QString *error)
{
    QProcess process;
    QByteArray out;
    QString program = QStandardPaths::findExecutable(QStringLiteral("nft"));
    if (program.isEmpty())
        program = QStringLiteral("/usr/sbin/nft");
    process.start(program,
                  {QStringLiteral("-j"), QStringLiteral("list"), QStringLiteral("set"),
                   QStringLiteral("inet"), QStringLiteral("faults"), QStringLiteral("attempts")});
    if (!process.waitForFinished(10000) || process.exitCode() != 0) {
        *error = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
        return {};
    }
    QStringList ports;
    const QJsonArray items = QJsonDocument::fromJson(process.readAllStandardOutput())
                                 .object()
                                 .value(QStringLiteral("nftables"))
                                 .toArray();
    // The array also holds objects other than the set, such as nft's metainfo; they, and a set
    // without elements, yield an empty array and add nothing.
    for (const QJsonValue &item : items) {
        const QJsonArray elements = item.toObject()
                                        .value(QStringLiteral("set"))
                                        .toObject()
                                        .value(QStringLiteral("elem"))
                                        .toArray();
        for (const QJsonValue &element : elements)
            ports.append(QString::number(element.toInt()));
    }
    return ports;
}

// Filtering on dport picks the client's end alone: on loopback ss also sees the service's end,
// where this port is the source. A timeout gives the same empty list as no connection.
QList<int> NetworkNamespace::clientPorts(int port)
{
    QProcess process;
    process.start(QStringLiteral("ss"),
                  {QStringLiteral("-Htn"), QStringLiteral("state"), QStringLiteral("established"),
                   QStringLiteral("( dport = :%1 )").arg(port)});
    QList<int> ports;
    if (!process.waitForFinished(10000))
        return ports;
    // Local Address:Port  Peer Address:Port (the state column is left out with a state filter)
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // The output ends in a newline, so the split leaves an empty last piece.
        if (fields.size() < 4)
            continue;
        const QByteArray local = fields[2];
        ports.append(local.mid(local.lastIndexOf(':') + 1).toInt());
    }
    return ports;
}
