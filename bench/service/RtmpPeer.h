#pragma once

// One RTMP client of the benchmark: the engine's client session on a non-blocking loopback
// socket. PeerGroup polls many of them from one thread, so that the clients' own work stays
// small and in one place beside the service they measure.

#include <rtmp/ClientSession.h>
#include <rtmp/SessionEvents.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class RtmpPeer
{
public:
    using Clock = std::chrono::steady_clock;
    // Called for every event as soon as it is decoded, with the time its bytes were read.
    using EventHandler = std::function<void(RtmpPeer &, rtmp::SessionEvent &, Clock::time_point)>;

    explicit RtmpPeer(std::string label);
    ~RtmpPeer();
    RtmpPeer(const RtmpPeer &) = delete;
    RtmpPeer &operator=(const RtmpPeer &) = delete;

    // Opens the TCP connection to 127.0.0.1:port and starts the handshake and the connect with
    // the given extra arguments. False when the socket cannot be opened.
    bool start(int port, const std::string &app, std::vector<rtmp::amf::Value> connectArguments);

    // The socket is readable: reads what it holds, hands every event to the handler, sends what
    // the session produced.
    void readAvailable();
    // Sends what is queued, as far as the socket takes it.
    void flush();
    bool wantsWrite() const;
    // The connection ended (either side) or failed.
    bool isDown() const { return down; }
    void shutDown();

    int socketFd() const { return fd; }
    const std::string &label() const { return name; }
    uint32_t nowMs() const;

    rtmp::ClientSession session;
    EventHandler onEvent;
    std::string clientId;
    bool connected = false;
    // A player that has stopped reading, as a slow link looks to the server.
    bool readPaused = false;
    std::string failure;
    uint64_t bytesReceived = 0;

private:
    static rtmp::ClientSession::Config config();

    std::string name;
    int fd = -1;
    bool down = false;
    std::vector<uint8_t> outbox;
    size_t outboxSent = 0;
    Clock::time_point started;
};
