#pragma once

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <deque>

class AfterHostLoginView;

// Runs the client core without drawing anything, driven by a script of one command a line.
// Lines arrive through addLine() (from a file or from standard input as it is typed) and run
// one after the other; a command that waits holds the following lines back until it is done.
//
// Commands (words split at blanks; "double quotes" keep blanks in one word, 'single quotes'
// keep everything up to the next one as it stands, for JSON arguments):
//   host USER PASSWORD         sign in as host through the sign-in screens
//   guest NAME ACCESS_CODE     sign in as guest
//   wait NAME [TIMEOUT_MS]     wait for the next delivery of that notification (default 10 s)
//   chat TO TEXT...            send a chat message ("Everyone", a client ID, ...)
//   call OPERATION [ARGS...]   call an operation of the meeting screen's mediator
//   tap CONTROL                tap a control of the meeting screen (btn_presentSlide, ...)
//   logout                     press the meeting screen's logout button
//   popup close                press the button of the topmost open popup
//   popup choose INDEX         tap that item of the topmost list popup (the camera choice)
//   slides ACTION [ARGS...]    what a finger does in the slide pod (see slidesCommand)
//   state                      print the session state
//   sleep MS                   let the client run for that long
//   repeat [COUNT] ... end     run the lines up to the matching "end" COUNT times (for ever
//                              without a count); blocks nest
//   quit [STATUS]              stop with that exit status (default 0)
// Lines that are empty or start with "#" are skipped. A failed command prints an error line
// and stops the run with exit status 2. The session going into and out of reconnection prints
// {"event":"reconnecting","on":true|false,"reconnectCount":N}.
class HeadlessRunner : public QObject
{
    Q_OBJECT

public:
    static constexpr int DEFAULT_WAIT_MS = 10000;

    explicit HeadlessRunner(QObject *parent = nullptr);
    ~HeadlessRunner() override;

    // Registers the printer; call once, before the first line.
    void start();
    void addLine(const QString &line);
    // No more lines will come: the run ends once the queued ones are done.
    void endOfInput();

    // Splits a line into words; quotes group, a backslash escapes the next character outside
    // single quotes.
    static QStringList split(const QString &line);

signals:
    void finished(int status);

private:
    // Prints the "reconnecting" line of the current session's state changes.
    void watchSession();
    QPointer<class NetConnectionProxy> watchedSession;

    void runQueued();
    bool runCommand(const QStringList &words);
    // Puts one turn of the repeat block at the front of the queue in place of the block;
    // false while the block is not whole yet or on a failure.
    bool unrollRepeat(const QStringList &words);
    void fail(const QString &message);
    void finish(int status);

    void signIn(bool host, const QString &name, const QString &secret);
    bool startWait(const QString &name, int timeoutMs);
    void waitTimedOut();
    void delivered(const QString &name);
    bool callOperation(const QStringList &words);
    void sendChat(const QString &to, const QString &text);
    void printState() const;
    bool closeTopPopup();
    bool documentsCommand(const QStringList &words);
    static QJsonObject documentsState();
    bool slidesCommand(const QStringList &words);

    static AfterHostLoginView *meetingScreen();

    std::deque<QString> lines;
    bool inputEnded = false;
    bool running = false;
    bool done = false;
    // This runner registered the notification printer, which calls back into it.
    bool started = false;

    // Deliveries seen and not yet consumed by a wait, by name.
    QHash<QString, int> unconsumed;
    QString waitingFor;
    QTimer waitTimer;
    QTimer sleepTimer;
};
