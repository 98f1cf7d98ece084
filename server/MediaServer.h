#pragma once

#include "LoopbackEndpoint.h"

#include <rtmp/SessionEvents.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

class ConferenceApplication;
struct MediaConnection;

// The RTMP side of the service: one thread runs an epoll loop over the listening socket, the
// connections and a wake-up descriptor through which other threads hand it work. The engine's
// server session does the protocol; the application decides what the events mean.
class MediaServer
{
public:
    MediaServer(ConferenceApplication &application, std::size_t maxConnections);
    ~MediaServer();
    MediaServer(const MediaServer &) = delete;
    MediaServer &operator=(const MediaServer &) = delete;

    int bind(const LoopbackEndpoint &endpoint);
    void start();
    void stop();

    // Runs the task on the media thread at its next turn.
    void post(std::function<void()> task);
    // Runs the task on the media thread and waits for its answer; its exceptions come back here.
    nlohmann::json call(std::function<nlohmann::json(std::uint32_t nowMs)> task);

    std::uint32_t nowMs() const;
    // Joined connections are pinged every half of this; one that leaves a ping unanswered for
    // the whole of it is dropped. 0: no pings. Set before start().
    void setPingTimeoutMs(std::uint32_t ms) { pingTimeoutMs = ms; }
    // Connections that have not finished the handshake held at once (at most maxConnections);
    // past it the oldest of them is dropped for the new one. Set before start().
    void setMaxHandshaking(std::size_t count) { maxHandshaking = std::min(count, maxConnections); }

private:
    void run();
    void acceptConnections();
    void receive(MediaConnection &connection);
    void deliverEvents(MediaConnection &connection);
    void transmit(MediaConnection &connection);
    void transmitListed();
    void markClosing(MediaConnection &connection, bool abrupt, std::uint32_t deadlineMs);
    // The connection no longer counts as handshaking: it finished the handshake or it ends.
    void handshakeSettled(MediaConnection &connection);
    void dropOldestHandshaking();
    // Ends the connection and forgets it.
    void closeNow(MediaConnection &connection);
    void closeFinished();
    void runPosted();
    // The look at every connection, made only when something there may be due: pings what is
    // due, ends what stayed silent or never finished its connect; returns when to look again.
    std::uint32_t sweep(std::uint32_t nowMs);

    void watch(int fd, std::uint32_t events, std::uint64_t key, int operation);

    // Poller keys of the two descriptors that are not connections (whose keys are their ids,
    // counted from 1).
    static constexpr std::uint64_t wakeKey = 0;
    static constexpr std::uint64_t listenKey = ~std::uint64_t(0);

    ConferenceApplication &application;
    const std::size_t maxConnections;
    std::size_t maxHandshaking;
    std::size_t handshaking = 0;
    // Ids of connections in the order they came, while they may still be handshaking; ids of
    // those that finished or ended are skipped when met.
    std::deque<std::uint64_t> handshakeOrder;
    int listenFd = -1;
    int wakeFd = -1;
    int pollFd = -1;
    bool stopping = false;
    std::uint32_t pingTimeoutMs = 0;
    std::uint64_t nextConnectionId = 1;
    std::unordered_map<std::uint64_t, std::unique_ptr<MediaConnection>> connections;
    // Work for this turn only where there is some: the connections with bytes waiting (the
    // session says when its output stops being empty) and those that end.
    std::vector<MediaConnection *> toSend;
    std::vector<MediaConnection *> closingConnections;
    std::uint32_t nextSweepMs = 0;
    std::vector<rtmp::SessionEvent> spareEvents;
    std::mutex queueMutex;
    std::vector<std::function<void()>> queue;
    std::thread thread;
    const std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};
