#pragma once

#include "LoopbackEndpoint.h"

#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// The RTMP side of the service: one thread runs a poll loop over the listening socket, the
// connections and a wake-up descriptor through which other threads hand it work.
class MediaServer
{
public:
    MediaServer();
    ~MediaServer();
    MediaServer(const MediaServer &) = delete;
    MediaServer &operator=(const MediaServer &) = delete;

    int bind(const LoopbackEndpoint &endpoint);
    void start();
    void stop();

    // Runs the task on the media thread at its next turn.
    void post(std::function<void()> task);

private:
    void run();
    void acceptConnections();
    void runPosted();

    int listenFd = -1;
    int wakeFd = -1;
    bool stopping = false;
    std::mutex queueMutex;
    std::vector<std::function<void()>> queue;
    std::thread thread;
};
