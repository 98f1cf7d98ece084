/*
 * Runs tasks on threads started on demand. A worker that ends its task takes the oldest waiting
 * one, or retires when there is none and leaves its id for a later enqueue or shutdown to join.
 * One mutex guards the counts and lists; tasks run outside it.
 */
#include "ConnectionThreads.h"

#include <algorithm>

void ConnectionThreads::enqueue(std::function<void()> fn)
{
    std::unique_lock lock(mutex);
    // This releases and retakes the lock, so running must be read after it.
    reapFinished(lock);
    if (running >= maxThreads) {
        waiting.push_back(std::move(fn));
        countWaiting();
        return;
    }
    ++running;
    threads.emplace_back([this, fn = std::move(fn)]() mutable { run(std::move(fn)); });
}

void ConnectionThreads::run(std::function<void()> fn)
{
    for (;;) {
        fn();
        std::unique_lock lock(mutex);
        // Checked and counted down under one lock: a concurrent enqueue either has its task found
        // here or sees the lower count and starts a thread.
        if (waiting.empty()) {
            --running;
            finished.push_back(std::this_thread::get_id());
            idle.notify_all();
            return;
        }
        fn = std::move(waiting.front());
        waiting.pop_front();
        countWaiting();
    }
}

void ConnectionThreads::countWaiting()
{
    if (waitingCount) {
        waitingCount->store(waiting.size());
    }
}

void ConnectionThreads::reapFinished(std::unique_lock<std::mutex> &lock)
{
    // A finished thread's id is listed after its last use of the lock; joining it is then quick.
    std::list<std::thread> done;
    for (const auto id : finished) {
        const auto it = std::find_if(threads.begin(), threads.end(),
                                     [id](const std::thread &t) { return t.get_id() == id; });
        if (it != threads.end()) {
            done.splice(done.end(), threads, it);
        }
    }
    finished.clear();
    // Joining without the lock lets workers and enqueue carry on.
    lock.unlock();
    for (auto &thread : done) {
        thread.join();
    }
    lock.lock();
}

void ConnectionThreads::shutdown()
{
    std::unique_lock lock(mutex);
    // The destructor calls this again after an explicit shutdown.
    if (stopping) {
        return;
    }
    stopping = true;
    // The server has stopped accepting and shut its sockets down; the connections end soon.
    idle.wait(lock, [this] { return running == 0; });
    reapFinished(lock);
    std::list<std::thread> rest;
    rest.swap(threads);
    lock.unlock();
    for (auto &thread : rest) {
        thread.join();
    }
}
