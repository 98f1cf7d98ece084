// The options of the media-server socket must reach the kernel: Qt silently drops options set
// before a socket exists, which once left our connection with Nagle's algorithm on and the
// default receive buffer.

#include "platform/rtmp/SocketTuning.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {

int intOption(const QTcpSocket &socket, int level, int name)
{
    int value = -1;
    socklen_t length = sizeof value;
    if (::getsockopt(int(socket.socketDescriptor()), level, name, &value, &length) != 0)
        return -1;
    return value;
}

} // namespace

class TestSocketTuning : public QObject
{
    Q_OBJECT

private slots:
    void reachesTheKernelOnceConnected();
    void promptAcknowledgementIsAskedPerRead();
    void unconnectedSocketIsLeftAlone();
};

void TestSocketTuning::reachesTheKernelOnceConnected()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.serverPort());
    QVERIFY(socket.waitForConnected(5000));

    SocketTuning::applyConnected(&socket);
    QCOMPARE(intOption(socket, IPPROTO_TCP, TCP_NODELAY), 1);
    // The kernel caps the request at its maximum and doubles it for bookkeeping; either way it
    // is well above the default of a fresh socket.
    QVERIFY2(intOption(socket, SOL_SOCKET, SO_RCVBUF) >= 1024 * 1024,
             qPrintable(QString::number(intOption(socket, SOL_SOCKET, SO_RCVBUF))));
}

void TestSocketTuning::promptAcknowledgementIsAskedPerRead()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.serverPort());
    QVERIFY(socket.waitForConnected(5000));
    QVERIFY(server.waitForNewConnection(5000));
    QTcpSocket *peer = server.nextPendingConnection();
    QVERIFY(peer);

    for (int round = 0; round < 3; ++round) {
        peer->write(QByteArray(100000, 'x'));
        QVERIFY(peer->waitForBytesWritten(5000));
        QVERIFY(socket.waitForReadyRead(5000));
        socket.readAll();
        SocketTuning::acknowledgePromptly(&socket);
        QCOMPARE(intOption(socket, IPPROTO_TCP, TCP_QUICKACK), 1);
    }
}

void TestSocketTuning::unconnectedSocketIsLeftAlone()
{
    QTcpSocket socket;
    SocketTuning::applyConnected(&socket);
    SocketTuning::acknowledgePromptly(&socket);
    QCOMPARE(socket.state(), QAbstractSocket::UnconnectedState);
}

QTEST_MAIN(TestSocketTuning)
#include "tst_SocketTuning.moc"
