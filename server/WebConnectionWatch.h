#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

// The web side's connections as the kernel holds them, watched from beside the HTTP library,
// which bounds only the silence between two reads: a client that sends one byte every few
// seconds would hold its connection thread for ever. Each request gets a time for its head and,
// past a grace time, a least rate for its body, as web servers bound them; a connection that
// falls behind is shut down, which ends it on its thread. While every connection thread is
// taken and connections wait for one, the oldest connection still owing its request gives way
// at once, so that a normal request is answered beside any number of slow ones.
class WebConnectionWatch
{
public:
    using Clock = std::chrono::steady_clock;
    // A request's head (and, on a connection's first request, the TLS handshake) arrives within
    // this time of the connection's start or of the end of the previous request.
    static constexpr std::chrono::seconds headTime{10};
    // Its body then arrives at this rate at least, after the same grace time.
    static constexpr std::uint64_t leastBodyBytesPerSecond = 16u << 10;

    // waiting: how many accepted connections wait for a connection thread.
    explicit WebConnectionWatch(std::function<std::size_t()> waiting);
    ~WebConnectionWatch();
    WebConnectionWatch(const WebConnectionWatch &) = delete;
    WebConnectionWatch &operator=(const WebConnectionWatch &) = delete;

    // Watches the connections of the listening socket of this port.
    void start(int port);
    void stop();

    // From the connection threads, for the peer that httplib names: the head of a request was
    // read; its handler runs; its handler has finished.
    void headRead(const std::string &address, int port, std::uint64_t contentLength);
    void handlerStarted(const std::string &address, int port);
    void handlerFinished(const std::string &address, int port);

private:
    struct Connection
    {
        int fd = -1;
        Clock::time_point since; // of the present request (its head) or of its body
        bool headDone = false;
        bool inHandler = false;
        std::uint64_t contentLength = 0;
        std::uint64_t bytesAtHead = 0;
        bool bytesAtHeadKnown = false;
        bool seen = false; // in the last scan of the descriptors
    };

    void run();
    void scan(Clock::time_point now);
    void enforce(Clock::time_point now);
    static std::string peerKey(const std::string &address, int port);

    const std::function<std::size_t()> waiting;
    int watchedPort = 0;
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::map<std::string, Connection> connections; // by peer address and port
    std::thread thread;
};
