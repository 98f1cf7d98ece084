#include "SocketTuning.h"

#include <QTcpSocket>

#if defined(Q_OS_LINUX)
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#endif

void SocketTuning::applyConnected(QTcpSocket *socket)
{
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4 * 1024 * 1024);
}

void SocketTuning::acknowledgePromptly(QTcpSocket *socket)
{
#if defined(Q_OS_LINUX) && defined(TCP_QUICKACK)
    // Negative when the socket object has no native socket, for instance after a close.
    const qintptr descriptor = socket->socketDescriptor();
    if (descriptor < 0)
        return;
    int on = 1;
    // A failure only leaves the kernel's default timing.
    ::setsockopt(int(descriptor), IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
#else
    Q_UNUSED(socket);
#endif
}

qint64 SocketTuning::unsentBytes(QTcpSocket *socket)
{
#if defined(Q_OS_LINUX) && defined(SIOCOUTQNSD)
    const qintptr descriptor = socket->socketDescriptor();
    if (descriptor < 0)
        return 0;
    int unsent = 0;
    if (::ioctl(int(descriptor), SIOCOUTQNSD, &unsent) != 0)
        return 0;
    return unsent;
#else
    Q_UNUSED(socket);
    return 0;
#endif
}
