#pragma once

#include <QtGlobal>

class QTcpSocket;

// Socket options for the media-server connection that Qt does not offer everywhere.
class SocketTuning
{
public:
    // Once the socket is connected: Qt drops options set before its socket exists. No delay
    // for our small commands, and room for bursts of media so that a fast server is not held
    // back by our reads.
    static void applyConnected(QTcpSocket *socket);

    // After each read. A server that sends with Nagle's algorithm holds the last small piece of
    // a burst until the pieces before it are acknowledged, and a receiver's delayed
    // acknowledgement then costs up to 40 ms (200 ms on some systems) at the end of every
    // burst: a shared-object change, a chat line or a key frame arrives late. On Linux and
    // Android the acknowledgement can be asked to go out at once, for the data just read; the
    // kernel drops that mode again by itself, hence the call per read. Elsewhere (iOS) there is
    // no such switch and this does nothing.
    static void acknowledgePromptly(QTcpSocket *socket);

    // Bytes the kernel holds that it has not sent yet (0 where the system does not tell). A
    // send queue that lets media overtake one another must keep this small: what the kernel
    // holds goes out in the order it came.
    static qint64 unsentBytes(QTcpSocket *socket);
};
