#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <functional>

// One conference-headless process: the client core of one participant, typed to through its
// standard input and read from the JSON lines of its standard output.
class HeadlessClient
{
public:
    explicit HeadlessClient(QString label);
    ~HeadlessClient();

    static QString binaryPath();

    bool start(const QString &settingsFile, QString *error);
    void send(const QString &line);
    // Sends "quit" and waits for the process; kills it when it does not end.
    void stop();
    // Ends the process at once, as a device that vanishes: it says nothing to the server.
    void kill();

    // The next output line (after the last one this call returned for the same predicate kind)
    // that matches; an empty object after the timeout. Lines are kept, so a line that arrived
    // before the call is found too.
    QJsonObject next(const QString &key, const std::function<bool(const QJsonObject &)> &match,
                     int timeoutMs);
    // The next delivery of a notification, its body under "body".
    QJsonObject notification(const QString &name, int timeoutMs = 20000);
    // The position after every line received so far.
    int mark();
    // Whether a delivery of that name came after the mark, waiting that long for more output
    // (consumes nothing).
    bool sawSince(int position, const QString &name, int waitMs);
    // The next notification of that name whose body passes the test.
    QJsonObject notificationWhere(const QString &name,
                                  const std::function<bool(const QJsonValue &body)> &match,
                                  int timeoutMs = 20000);
    // Asks for the state until it passes the test; the last state read otherwise.
    QJsonObject stateWhere(const std::function<bool(const QJsonObject &)> &match,
                           int timeoutMs = 20000);
    // The next line of that event kind ("browser", "popup", "screen", ...).
    QJsonObject event(const QString &kind, int timeoutMs = 20000);
    // Prints and returns the session state.
    QJsonObject state(int timeoutMs = 20000);
    // Lets the process run and collects its output for that long.
    void pump(int ms);

    QList<QJsonObject> lines() const { return output; }
    QString transcript() const;
    QString label;

private:
    bool readMore(int timeoutMs);

    QTemporaryDir scratch;
    QProcess process;
    QByteArray pending;
    QList<QJsonObject> output;
    QHash<QString, int> cursors;
};
