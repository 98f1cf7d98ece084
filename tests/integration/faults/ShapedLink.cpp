/*
 * Builds slow, lossy links between network namespaces by running shell scripts of ip, vde_switch,
 * wirefilter and nft. prepareNetwork() has to succeed before the first add(), which joins a new
 * namespace to its bridge and probes the link with a TCP connection to the service's address.
 * Rates, loss and stalls live in fields of the host, and applyRules() turns them into one nftables
 * table whenever one changes. Work meant for a host runs with the calling thread moved into its
 * namespace for that time. The destructor copes with a half-built host, so add() can return early
 * at each step.
 */
#include "ShapedLink.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char *const networkBridge = "lan0";
// The service's address; hosts are numbered after it.
const char *const networkPrefix = "127.20.0.";

QString tool(const QString &name)
{
    // The sbin directories come second, since an ordinary user's PATH may leave them out. The
    // result is empty when the tool is in neither place.
    QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(
            name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    return path;
}

// `script` through sh -e in the calling thread's namespace.
bool shell(const QString &script, QString *error, const QByteArray &input = {})
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"), environment.value(QStringLiteral("PATH")) +
                                                   QStringLiteral(":/usr/sbin:/sbin"));
    process.setProcessEnvironment(environment);
    // With -e the script ends at its first failing command, so later lines don't build on a device
    // that was never made.
    process.start(QStringLiteral("sh"), {QStringLiteral("-ec"), script});
    if (!process.waitForStarted(10000)) {
        *error = process.errorString();
        return false;
    }
    process.write(input);
    // Closing the channel gives the script its end of input; nft reading its rules from "-" would
    // wait for more without it.
    process.closeWriteChannel();
    if (!process.waitForFinished(20000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        *error = QStringLiteral("%1: %2").arg(
            script.left(120), QString::fromLocal8Bit(process.readAllStandardError()).trimmed());
        return false;
    }
    return true;
}

// The loopback device keeps only 127.0.0.1, so that the rest of 127.20.0.0/16 is routed.
const char *const localnetScript =
    "ip link set lo up\n"
    "ip addr del 127.0.0.1/8 dev lo 2>/dev/null || true\n"
    "ip addr replace 127.0.0.1/32 dev lo\n"
    "sysctl -qw net.ipv4.conf.all.route_localnet=1 net.ipv4.conf.default.route_localnet=1\n";

// Counts up and is never taken back, even when add() fails, so device names and addresses stay
// unique within a run.
int hostsMade = 0;

// Polls every 10 ms. A file that exists but is still empty converts to 0 and is tried again, so a
// half-finished start isn't taken for a pid; -1 means the time ran out.
pid_t readPid(const QString &file, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        QFile pidFile(file);
        if (pidFile.open(QIODevice::ReadOnly)) {
            const pid_t pid = pid_t(pidFile.readAll().trimmed().toInt());
            if (pid > 0)
                return pid;
        }
        QThread::msleep(10);
    }
    return -1;
}

} // namespace

const QList<LinkProfile> &linkProfiles()
{
    // name, round trip, jitter, up, down (kbit/s), loss %, fallen uplink, its hold
    static const QList<LinkProfile> table = {
        {QStringLiteral("wifi"), 20, 0, 0, 0, 0, 0, 0},
        {QStringLiteral("3g"), 150, 30, 384, 1500, 1, 0, 0},
        {QStringLiteral("edge"), 300, 80, 128, 256, 2, 0, 0},
        {QStringLiteral("congested"), 40, 0, 2000, 0, 0, 200, 60000},
    };
    return table;
}

// An unknown name ends the process, so a caller never gets an empty profile that would pass for an
// unlimited link.
LinkProfile linkProfile(const QString &name)
{
    for (const LinkProfile &profile : linkProfiles()) {
        if (profile.name == name)
            return profile;
    }
    qFatal("no link profile %s", qPrintable(name));
}

QString ShapedHost::serviceAddress()
{
    return QLatin1String(networkPrefix) + QLatin1Char('1');
}

// Call it once per namespace: adding the bridge fails if it is already there. The /16 on the
// bridge covers the service and the hosts alike.
QString ShapedHost::prepareNetwork()
{
    for (const char *name : {"vde_switch", "wirefilter"}) {
        if (tool(QLatin1String(name)).isEmpty())
            return QStringLiteral("needs %1 (packages vde-switch and vde-wirefilter, "
                                  "scripts/install-deps.sh)")
                .arg(QLatin1String(name));
    }
    if (tool(QStringLiteral("ip")).isEmpty())
        return QStringLiteral("needs ip (package iproute2)");
    QString error;
    if (!shell(QLatin1String(localnetScript) +
                   QStringLiteral("ip link add %1 type bridge\n"
                                  "ip addr add %2/16 dev %1\n"
                                  "ip link set %1 up\n")
                       .arg(QLatin1String(networkBridge), serviceAddress()),
               &error))
        return QStringLiteral("cannot make the network: ") + error;
    return {};
}

// setns() moves just the calling thread, so the way back is opened from thread-self, not from the
// process. Failure is fatal because the work would otherwise run in the wrong namespace.
ShapedHost::Entered::Entered(int fd)
{
    back = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (back < 0 || ::setns(fd, CLONE_NEWNET) != 0)
        qFatal("cannot enter a host's namespace: %s", std::strerror(errno));
}

ShapedHost::Entered::~Entered()
{
    if (::setns(back, CLONE_NEWNET) != 0)
        qFatal("cannot return to the network's namespace: %s", std::strerror(errno));
    ::close(back);
}

// Each failure returns null after setting the error, and dropping `host` then takes down whatever
// had been made. The order matters: holder, devices and filter, addresses inside, rules, then the
// probe.
std::unique_ptr<ShapedHost> ShapedHost::add(const LinkProfile &profile, QString *error)
{
    std::unique_ptr<ShapedHost> host(new ShapedHost);
    host->shape = profile;
    host->upKbit = profile.upKbit;
    host->downKbit = profile.downKbit;
    host->index = ++hostsMade;
    host->ownAddress = QLatin1String(networkPrefix) + QString::number(1 + host->index);
    QByteArray folder = QDir::temp().filePath(QStringLiteral("shaped-link-XXXXXX")).toLocal8Bit();
    if (!::mkdtemp(folder.data())) {
        *error = QStringLiteral("no folder for the link");
        return nullptr;
    }
    // Set only once mkdtemp() has filled in the name, since the destructor removes this folder
    // with all its contents.
    host->folder = QString::fromLocal8Bit(folder);

    // A process that only holds the namespace, and ends with the test whatever way it ends.
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) {
        *error = QStringLiteral("no pipe");
        return nullptr;
    }
    // The child makes nothing but plain system calls, because other threads of the test may have
    // held locks at the fork. Its death signal follows the thread that forked it, so that thread
    // has to outlive the host.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The answer is sent after unshare(), which keeps the parent from opening the child's
        // namespace while it is still the test's own.
        const char ok = ::unshare(CLONE_NEWNET) == 0 ? 'y' : 'n';
        (void)!::write(ready[1], &ok, 1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char answer = 'n';
    // With the parent's write end closed, a child that dies early makes read() return 0 instead of
    // blocking.
    const bool made = pid > 0 && ::read(ready[0], &answer, 1) == 1 && answer == 'y';
    ::close(ready[0]);
    // Stored before the check, so that the destructor also ends a child whose unshare() failed. A
    // failed fork leaves -1, which it skips.
    host->holder = pid;
    if (!made) {
        *error = QStringLiteral("cannot make the host's namespace");
        return nullptr;
    }
    host->namespaceFd = ::open(QStringLiteral("/proc/%1/ns/net").arg(pid).toLocal8Bit().constData(),
                               O_RDONLY | O_CLOEXEC);
    if (host->namespaceFd < 0) {
        *error = QStringLiteral("cannot open the host's namespace");
        return nullptr;
    }

    const int n = host->index;
    const QString dir = host->folder;
    // Each direction gets half: "3g" with 150 and 30 ms becomes "-d 75+15", and "wifi" with 20 and
    // 0 becomes "-d 10".
    const int oneWay = profile.roundTripMs / 2;
    const int spread = profile.jitterMs / 2;
    // The veth's far end on a bridge of its own with tap A; tap B on the network's bridge; the
    // switch on A and the filter between the switch and B.
    const QString network =
        QStringLiteral("ip link add v%1 type veth peer name v%1p\n"
                       "ip link set v%1p netns %2\n"
                       "ip link add b%1 type bridge\n"
                       "ip tuntap add dev ta%1 mode tap\n"
                       "ip tuntap add dev tb%1 mode tap\n"
                       "ip link set v%1 master b%1\n"
                       "ip link set ta%1 master b%1\n"
                       "ip link set tb%1 master %3\n"
                       "for d in b%1 v%1 ta%1 tb%1; do ip link set $d up; done\n"
                       "vde_switch --daemon --hub --tap ta%1 --sock %4/switch "
                       "--pidfile %4/switch.pid </dev/null >%4/switch.log 2>&1\n"
                       "setsid -f sh -c 'echo $$ >%4/filter.pid; sleep infinity | "
                       "exec wirefilter -v %4/switch:tap://tb%1 -d %5' </dev/null "
                       ">%4/filter.log 2>&1\n")
            .arg(n)
            .arg(pid)
            .arg(QLatin1String(networkBridge), dir,
                 spread > 0 ? QStringLiteral("%1+%2").arg(oneWay).arg(spread)
                            : QString::number(oneWay));
    // setsid makes the filter's shell a group leader, and its pid is the one in filter.pid, so one
    // signal to the group reaches the shell, sleep and wirefilter. The sleep keeps wirefilter's
    // standard input open.
    if (!shell(network, error))
        return nullptr;
    if (readPid(dir + QStringLiteral("/filter.pid"), 5000) < 0 ||
        readPid(dir + QStringLiteral("/switch.pid"), 5000) < 0) {
        *error = QStringLiteral("the switch or the filter did not start");
        return nullptr;
    }
    // The peer is renamed while it is still down. With the name eth0 in every host, applyRules()
    // needs no index in its rules.
    const QString inside = QLatin1String(localnetScript) +
                           QStringLiteral("ip link set v%1p name eth0\n"
                                          "sysctl -qw net.ipv4.conf.eth0.route_localnet=1\n"
                                          "ip addr add %2/16 dev eth0\n"
                                          "ip link set eth0 up\n")
                               .arg(n)
                               .arg(host->ownAddress);
    if (!host->runInside(inside, error) || !host->applyRules(error))
        return nullptr;
    // The filter is up once a connection crosses it.
    QTcpServer probe;
    // Nothing has to accept: the kernel completes the handshake for a listening socket.
    if (!probe.listen(QHostAddress(serviceAddress()), 0)) {
        *error = QStringLiteral("cannot listen on the network: ") + probe.errorString();
        return nullptr;
    }
    QDeadlineTimer deadline(10000);
    QString probeError;
    while (!host->runInside(QStringLiteral("timeout 2 bash -c 'exec 3<>/dev/tcp/%1/%2'")
                                .arg(serviceAddress())
                                .arg(probe.serverPort()),
                            &probeError)) {
        // Checked after a failed attempt, so at least one is made, and the last one's error is
        // reported.
        if (deadline.hasExpired()) {
            *error = QStringLiteral("no packet crosses the link: ") + probeError;
            return nullptr;
        }
        QThread::msleep(50);
    }
    return host;
}

ShapedHost::~ShapedHost()
{
    // The filter first: it spins once its tap is gone.
    for (const char *name : {"filter.pid", "switch.pid"}) {
        QFile file(folder + QLatin1Char('/') + QLatin1String(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Pid 0 would signal the test's own process group. The filter gets a negative pid, which
        // addresses its whole group.
        const pid_t pid = pid_t(file.readAll().trimmed().toInt());
        if (pid > 0)
            ::kill(qstrcmp(name, "filter.pid") == 0 ? -pid : pid, SIGTERM);
    }
    // Errors are ignored, as a host that failed early may lack some of the devices. Deleting the
    // veth removes its peer too.
    if (index > 0) {
        QString error;
        shell(QStringLiteral("for d in ta%1 tb%1 b%1 v%1; do ip link del $d 2>/dev/null || "
                             "true; done")
                  .arg(index),
              &error);
    }
    // An open descriptor keeps a namespace alive just as a process does, so both are let go.
    if (namespaceFd >= 0)
        ::close(namespaceFd);
    if (holder > 0) {
        ::kill(holder, SIGKILL);
        ::waitpid(holder, nullptr, 0);
    }
    if (!folder.isEmpty())
        QDir(folder).removeRecursively();
}

// Two processes share a namespace when their ns/net entries have the same inode and device. A
// process that ends during the scan fails stat() and is left out.
QList<pid_t> ShapedHost::processes() const
{
    QList<pid_t> found;
    struct stat own
    {};
    if (::fstat(namespaceFd, &own) != 0)
        return found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        if (!number || pid == holder)
            continue;
        struct stat other
        {};
        const QByteArray path = QStringLiteral("/proc/%1/ns/net").arg(pid).toLocal8Bit();
        if (::stat(path.constData(), &other) == 0 && other.st_ino == own.st_ino &&
            other.st_dev == own.st_dev)
            found.append(pid);
    }
    return found;
}

bool ShapedHost::runInside(const QString &script, QString *error)
{
    return inside([&] { return shell(script, error); });
}

// Lasts until the next call. On "congested", 200 replaces the profile's 2000 kbit/s and 0 brings
// 2000 back.
bool ShapedHost::setUplink(int kbit, QString *error)
{
    upKbit = kbit > 0 ? kbit : shape.upKbit;
    return applyRules(error);
}

bool ShapedHost::setDownlink(int kbit, QString *error)
{
    downKbit = kbit > 0 ? kbit : shape.downKbit;
    return applyRules(error);
}

// The current rates stay in their fields, so ending the stall brings them back unchanged.
bool ShapedHost::stall(bool on, QString *error)
{
    stalled = on;
    return applyRules(error);
}

// Declaring the table first makes the flush valid on the first call and changes nothing later. nft
// applies the whole input as one transaction, so packets never meet a half-written set.
bool ShapedHost::applyRules(QString *error)
{
    // The uplink is what leaves the host's eth0, the downlink what comes in.
    QString rules = QStringLiteral("table inet shape {\n"
                                   "  chain up { type filter hook output priority 0; }\n"
                                   "  chain down { type filter hook input priority 0; }\n"
                                   "}\n"
                                   "flush table inet shape\n");
    auto add = [&rules](const char *chain, const QString &rule) {
        rules += QStringLiteral("add rule inet shape %1 %2 \"eth0\" %3\n")
                     .arg(QLatin1String(chain),
                          QLatin1String(qstrcmp(chain, "up") == 0 ? "oifname" : "iifname"), rule);
    };
    if (stalled) {
        add("up", QStringLiteral("drop"));
        add("down", QStringLiteral("drop"));
    }
    // The numbers run from 0 to 99, so a loss of 2 drops two packets in a hundred on average.
    // Standing before the limits, the rule keeps lost packets from using up the rate.
    if (shape.lossPercent > 0) {
        const QString loss =
            QStringLiteral("numgen random mod 100 < %1 drop").arg(shape.lossPercent);
        add("up", loss);
        add("down", loss);
    }
    // A policer: half a second of the rate may pass in a burst, as a bottleneck's buffer
    // would hold it.
    auto limit = [](int kbit) {
        // 384 kbit/s gives 48000 bytes/second and a burst of 24000. Below 128 kbit/s the floor of
        // 8000 bytes takes over, leaving room for several full-sized packets.
        const int bytesPerSecond = kbit * 1000 / 8;
        return QStringLiteral("limit rate over %1 bytes/second burst %2 bytes drop")
            .arg(bytesPerSecond)
            .arg(std::max(8000, bytesPerSecond / 2));
    };
    if (upKbit > 0)
        add("up", limit(upKbit));
    if (downKbit > 0)
        add("down", limit(downKbit));
    const QString nft = tool(QStringLiteral("nft"));
    return inside([&] { return shell(nft + QStringLiteral(" -f -"), error, rules.toUtf8()); });
}
