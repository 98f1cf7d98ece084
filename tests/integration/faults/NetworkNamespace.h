#pragma once

#include <QString>
#include <QStringList>

// The test process's own network namespace, and nftables rules on its loopback.
//
// enter() must run first in main(), before any thread exists: a namespace is a property of a
// thread, and the threads and processes made afterwards inherit it. The namespace goes away
// with the last process in it, so nothing is left behind whatever way the test ends.
class NetworkNamespace
{
public:
    // Empty when the process now runs in a fresh namespace with its loopback up; else why not.
    static QString enter();

    // Silently drops every packet to and from that port; undone by restore().
    static bool cut(int port, QString *error);
    // Answers every packet of the connection from clientPort to port with a TCP reset, so that
    // this one connection ends and new ones pass.
    static bool reset(int port, int clientPort, QString *error);
    // Takes every rule away again.
    static bool restore(QString *error);
    // The local ports of the connections that came through or tried to, while cut.
    static QStringList attemptedPorts(QString *error);
    // The local ports of established connections to that port (from the client side).
    static QList<int> clientPorts(int port);

private:
    static bool nft(const QString &script, QString *error, QByteArray *output = nullptr);
};
