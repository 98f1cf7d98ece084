#pragma once

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

// The web server's connections, each on a thread of its own up to a bound: a connection that
// sends its request slowly holds only its own thread, where a fixed pool lets a handful of them
// hold up everyone. Threads end with their connection; past the bound, connections wait.
class ConnectionThreads : public httplib::TaskQueue
{
public:
    // waitingCount, when given, is kept at the number of connections that wait for a thread.
    explicit ConnectionThreads(std::size_t maxThreads,
                               std::atomic<std::size_t> *waitingCount = nullptr)
        : maxThreads(maxThreads), waitingCount(waitingCount)
    {}
    ~ConnectionThreads() override { shutdown(); }

    void enqueue(std::function<void()> fn) override;
    void shutdown() override;

private:
    void run(std::function<void()> fn);
    void reapFinished(std::unique_lock<std::mutex> &lock);

    void countWaiting();

    const std::size_t maxThreads;
    std::atomic<std::size_t> *const waitingCount;
    std::mutex mutex;
    std::condition_variable idle;
    std::deque<std::function<void()>> waiting;
    std::list<std::thread> threads;
    std::list<std::thread::id> finished;
    std::size_t running = 0;
    bool stopping = false;
};
