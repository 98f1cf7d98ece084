/*
 * Runs peer programs either to their end in one call or in the background behind a handle, and
 * helps tests find a port, a listening server or an installed tool. Waits for a program's normal
 * end alternate short blocking slices with event processing, because the test often serves or
 * feeds the very peer it waits for. Output collects in buffers that remain readable after the peer
 * has ended.
 */
#include "ExternalProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace interop {

ProcessResult runProcess(const QString &program, const QStringList &args, int timeoutMs)
{
    ProcessResult result;
    QProcess process;
    process.start(program, args);
    if (!process.waitForStarted(10000)) {
        result.err = process.errorString().toUtf8();
        return result;
    }
    result.started = true;
    // The peer sees end of input at once, so a tool that reads its standard input cannot hang
    // waiting for it.
    process.closeWriteChannel();
    QDeadlineTimer deadline(timeoutMs);
    // waitForFinished() does not run the application's event loop, hence the slices of 100 ms with
    // processEvents() between them. The deadline can be overrun by about one slice.
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        process.waitForFinished(100);
        QCoreApplication::processEvents();
    }
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
    } else {
        result.finished = process.exitStatus() == QProcess::NormalExit;
    }
    // The code means something only when finished is true; after a kill or a crash it must not be
    // relied on.
    result.exitCode = process.exitCode();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

BackgroundProcess::~BackgroundProcess()
{
    stop(1000);
}

bool BackgroundProcess::start(const QString &program, const QStringList &args, QString *error)
{
    process = std::make_unique<QProcess>();
    command = program + QLatin1Char(' ') + args.join(QLatin1Char(' '));
    // Output is drained as it arrives, whenever events are processed. The process is also the
    // context object, so the handlers go away with it.
    QObject::connect(process.get(), &QProcess::readyReadStandardOutput, process.get(),
                     [this] { out.append(process->readAllStandardOutput()); });
    QObject::connect(process.get(), &QProcess::readyReadStandardError, process.get(),
                     [this] { err.append(process->readAllStandardError()); });
    process->start(program, args);
    if (!process->waitForStarted(10000)) {
        *error = QStringLiteral("%1: %2").arg(program, process->errorString());
        process.reset();
        return false;
    }
    process->closeWriteChannel();
    return true;
}

bool BackgroundProcess::waitForFinished(int timeoutMs)
{
    // With no process there is nothing to wait for, so this counts as finished, while exitCode()
    // gives -1.
    if (!process)
        return true;
    QDeadlineTimer deadline(timeoutMs);
    while (process->state() != QProcess::NotRunning && !deadline.hasExpired()) {
        process->waitForFinished(50);
        QCoreApplication::processEvents();
    }
    return process->state() == QProcess::NotRunning;
}

void BackgroundProcess::stop(int graceMs)
{
    if (!process)
        return;
    if (process->state() != QProcess::NotRunning) {
        process->terminate();
        if (!process->waitForFinished(graceMs)) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
    // Picks up what arrived during the blocking waits. The process object is kept, so exitCode()
    // still works after stop().
    out.append(process->readAllStandardOutput());
    err.append(process->readAllStandardError());
}

bool BackgroundProcess::isRunning() const
{
    return process && process->state() != QProcess::NotRunning;
}

int BackgroundProcess::exitCode() const
{
    return process ? process->exitCode() : -1;
}

// Returns everything since the start, not just what is new; a second call repeats the earlier
// text.
QByteArray BackgroundProcess::readAllOutput()
{
    if (process)
        out.append(process->readAllStandardOutput());
    return out;
}

QByteArray BackgroundProcess::readAllErrors()
{
    if (process)
        err.append(process->readAllStandardError());
    return err;
}

quint16 pickFreePort()
{
    // Port 0 lets the system choose. The listener closes on return, so the port is not reserved
    // for the caller. A result of 0 means that listening failed.
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    return server.serverPort();
}

bool waitForListening(quint16 port, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // Each try uses a new socket. A refused connection fails at once, so the sleep below sets
        // the pace.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (socket.waitForConnected(500)) {
            socket.abort();
            return true;
        }
        QThread::msleep(50);
    }
    return false;
}

bool programExists(const QString &program)
{
    // Servers are often installed in the sbin directories, which an ordinary user's PATH may lack.
    return !QStandardPaths::findExecutable(program).isEmpty() ||
           !QStandardPaths::findExecutable(program,
                                           {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")})
                .isEmpty();
}

} // namespace interop
