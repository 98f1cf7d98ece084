/*
 * Runs a conference-headless child process and talks to it through its pipes: commands go in as
 * text lines, and JSON objects come back one per line. Standard output is taken in by readMore(),
 * which cuts complete lines off `pending` and appends the parsed objects to `output`, a list that
 * is not trimmed. next() searches that list with a separate cursor per key, and the calls that
 * wait for a notification, an event or a state go through it, so waiting for one kind of line
 * loses none of another. start() has to succeed before commands are sent; the destructor ends the
 * process.
 */
#include "HeadlessClient.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcessEnvironment>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

HeadlessClient::HeadlessClient(QString name) : label(std::move(name)) {}

HeadlessClient::~HeadlessClient()
{
    stop();
}

QString HeadlessClient::binaryPath()
{
    return qEnvironmentVariable("CONFERENCE_BINARY_DIR") +
           QStringLiteral("/src/conference-headless");
}

bool HeadlessClient::start(const QString &settingsFile, QString *error)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("CONFERENCE_SETTINGS"), settingsFile);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    // Standard error stays apart, so a warning cannot land in the middle of a JSON line.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // Kept for the transcript: a crash or a warning there explains a silent client.
    process.setStandardErrorFile(scratch.isValid() ? scratch.filePath(QStringLiteral("stderr"))
                                                   : QProcess::nullDevice());
#ifdef Q_OS_LINUX
    // Ends with a test that crashes instead of outliving it.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
    process.start(binaryPath(), {QStringLiteral("-")});
    if (!process.waitForStarted(30000)) {
        *error = QStringLiteral("cannot start %1: %2").arg(binaryPath(), process.errorString());
        return false;
    }
    // waitForStarted() only tells that the process exists; the ready line shows that it has begun
    // to print events. Each of the two waits may take 30 seconds.
    if (event(QStringLiteral("ready"), 30000).isEmpty()) {
        *error = label + QStringLiteral(": no ready line");
        return false;
    }
    return true;
}

void HeadlessClient::send(const QString &line)
{
    process.write(line.toUtf8() + '\n');
    // QProcess buffers writes until an event loop runs. The tests block instead of returning to
    // one, so the bytes are pushed out here.
    process.waitForBytesWritten(5000);
}

void HeadlessClient::stop()
{
    if (process.state() == QProcess::NotRunning)
        return;
    send(QStringLiteral("quit"));
    // The child reads end of file after "quit".
    process.closeWriteChannel();
    if (!process.waitForFinished(15000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

void HeadlessClient::kill()
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.kill();
    process.waitForFinished(5000);
}

bool HeadlessClient::readMore(int timeoutMs)
{
    // A process that has ended may have left output behind, so that is still read before false is
    // returned. True means that bytes came in, not that a whole line did.
    if (process.state() != QProcess::Running && process.bytesAvailable() == 0)
        return false;
    if (process.bytesAvailable() == 0 && !process.waitForReadyRead(timeoutMs))
        return false;
    pending += process.readAllStandardOutput();
    qsizetype end = 0;
    // An unfinished line stays in `pending` for the next call: from {"a":1}\n{"b" one object is
    // taken and {"b" is kept.
    while ((end = pending.indexOf('\n')) >= 0) {
        const QByteArray line = pending.left(end);
        pending.remove(0, end + 1);
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        // Lines that are not JSON objects, and empty objects, are dropped, so positions in
        // `output` count kept objects and not raw lines.
        if (!object.isEmpty())
            output.append(object);
    }
    return true;
}

QJsonObject HeadlessClient::next(const QString &key,
                                 const std::function<bool(const QJsonObject &)> &match,
                                 int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // A new key starts at 0, the first line ever received. Predicates that share a key share the
    // cursor: what one of them skips, the other no longer finds.
    int &cursor = cursors[key];
    for (;;) {
        for (; cursor < output.size(); ++cursor) {
            if (match(output[cursor]))
                return output[cursor++];
        }
        // Tested after the search, so a timeout of 0 still finds a line that has been collected.
        if (deadline.hasExpired())
            return {};
        // Waits in slices of 1 to 250 ms: with 5000 ms left it waits 250, with 90 left 90. A child
        // that has ended cuts the wait short once its output is used up.
        if (!readMore(int(qBound<qint64>(qint64(1), deadline.remainingTime(), qint64(250)))) &&
            process.state() != QProcess::Running)
            return {};
    }
}

QJsonObject HeadlessClient::notification(const QString &name, int timeoutMs)
{
    return next(
        QStringLiteral("notification:") + name,
        [&name](const QJsonObject &line) {
            return line.value(QStringLiteral("event")).toString() ==
                       QLatin1String("notification") &&
                   line.value(QStringLiteral("name")).toString() == name;
        },
        timeoutMs);
}

int HeadlessClient::mark()
{
    // Takes in what has already arrived, so that those lines count as before the mark.
    readMore(0);
    return int(output.size());
}

bool HeadlessClient::sawSince(int position, const QString &name, int waitMs)
{
    // Waits the full time even when the line is already there, unless the process ends.
    pump(waitMs);
    for (int i = position; i < output.size(); ++i) {
        if (output[i].value(QStringLiteral("event")).toString() == QLatin1String("notification") &&
            output[i].value(QStringLiteral("name")).toString() == name)
            return true;
    }
    return false;
}

QJsonObject HeadlessClient::notificationWhere(const QString &name,
                                              const std::function<bool(const QJsonValue &)> &match,
                                              int timeoutMs)
{
    // Shares its key with notification(), so deliveries whose body fails the test are passed over
    // for both.
    return next(
        QStringLiteral("notification:") + name,
        [&](const QJsonObject &line) {
            return line.value(QStringLiteral("event")).toString() ==
                       QLatin1String("notification") &&
                   line.value(QStringLiteral("name")).toString() == name &&
                   match(line.value(QStringLiteral("body")));
        },
        timeoutMs);
}

QJsonObject HeadlessClient::stateWhere(const std::function<bool(const QJsonObject &)> &match,
                                       int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    QJsonObject last;
    // Asks at least once. Every state() call gets the whole timeout, so a silent client can make
    // this last longer than `timeoutMs`.
    do {
        last = state(timeoutMs);
        if (match(last))
            return last;
        pump(200);
    } while (!deadline.hasExpired());
    return last;
}

QJsonObject HeadlessClient::event(const QString &kind, int timeoutMs)
{
    return next(
        QStringLiteral("event:") + kind,
        [&kind](const QJsonObject &line) {
            return line.value(QStringLiteral("event")).toString() == kind;
        },
        timeoutMs);
}

QJsonObject HeadlessClient::state(int timeoutMs)
{
    send(QStringLiteral("state"));
    // An answer that came too late for an earlier call is still ahead of the cursor and is
    // returned first.
    return event(QStringLiteral("state"), timeoutMs);
}

void HeadlessClient::pump(int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        if (!readMore(int(qBound<qint64>(qint64(1), deadline.remainingTime(), qint64(250)))) &&
            process.state() != QProcess::Running)
            return;
    }
}

QString HeadlessClient::transcript() const
{
    QString text;
    for (const QJsonObject &line : output)
        text += label + QStringLiteral(": ") +
                QString::fromUtf8(QJsonDocument(line).toJson(QJsonDocument::Compact)).left(300) +
                QLatin1Char('\n');
    if (process.state() == QProcess::NotRunning && process.exitStatus() == QProcess::CrashExit)
        text += label + QStringLiteral(": crashed\n");
    QFile errors(scratch.filePath(QStringLiteral("stderr")));
    if (scratch.isValid() && errors.open(QIODevice::ReadOnly)) {
        // Taken by bytes, so the first line shown may be cut at its start.
        const QByteArray tail = errors.readAll().right(4000);
        for (const QByteArray &line : tail.split('\n')) {
            if (!line.isEmpty())
                text += label + QStringLiteral(" stderr: ") + QString::fromUtf8(line) +
                        QLatin1Char('\n');
        }
    }
    return text;
}
