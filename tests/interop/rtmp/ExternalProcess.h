#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

namespace interop {

struct ProcessResult
{
    bool started = false;
    bool finished = false; // false: killed at the deadline
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs a peer program to its end, killing it at the deadline, so that a stuck peer fails the test
// instead of hanging it.
ProcessResult runProcess(const QString &program, const QStringList &args, int timeoutMs);

// A peer that runs while the test drives traffic; killed (and reaped) when the handle goes.
class BackgroundProcess
{
public:
    BackgroundProcess() = default;
    ~BackgroundProcess();
    BackgroundProcess(const BackgroundProcess &) = delete;
    BackgroundProcess &operator=(const BackgroundProcess &) = delete;

    bool start(const QString &program, const QStringList &args, QString *error);
    // Waits for a normal end, pumping the event loop meanwhile.
    bool waitForFinished(int timeoutMs);
    // SIGTERM first so that tools flush their files, then SIGKILL.
    void stop(int graceMs = 3000);
    bool isRunning() const;
    int exitCode() const;
    QByteArray readAllOutput();
    QByteArray readAllErrors();
    QString commandLine() const { return command; }

private:
    std::unique_ptr<QProcess> process;
    QByteArray out;
    QByteArray err;
    QString command;
};

// A TCP port on 127.0.0.1 that was free a moment ago.
quint16 pickFreePort();

// Polls until something accepts TCP connections on 127.0.0.1:port.
bool waitForListening(quint16 port, int timeoutMs);

bool programExists(const QString &program);

} // namespace interop
