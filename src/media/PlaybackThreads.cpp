#include "media/PlaybackThreads.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <memory>
#include <vector>

namespace media {

namespace {

struct Pool
{
    QMutex mutex;
    struct Entry
    {
        std::unique_ptr<QThread> thread;
        int streams = 0;
    };
    std::vector<Entry> threads;
    bool routineAdded = false;
    bool stopped = false;

    // A program that never made an application object still ends its threads.
    ~Pool()
    {
        for (Entry &entry : threads) {
            entry.thread->quit();
            entry.thread->wait();
        }
    }
};

Pool &pool()
{
    static Pool instance;
    return instance;
}

// Before the application object goes: the threads' event loops end there, and with them what
// the players left to be deleted on them. The thread objects stay, since the workers that are
// still alive refer to them.
void stopAll()
{
    Pool &p = pool();
    std::vector<QThread *> ending;
    {
        QMutexLocker lock(&p.mutex);
        p.stopped = true;
        for (Pool::Entry &entry : p.threads)
            ending.push_back(entry.thread.get());
    }
    for (QThread *thread : ending) {
        thread->quit();
        thread->wait();
    }
}

} // namespace

int PlaybackThreads::capacity()
{
    // Decoding is light beside the rest of the client; one core is left to the event thread.
    return std::clamp(QThread::idealThreadCount() - 1, 2, maxThreads);
}

QThread *PlaybackThreads::take()
{
    Pool &p = pool();
    QMutexLocker lock(&p.mutex);
    auto least = std::min_element(
        p.threads.begin(), p.threads.end(),
        [](const Pool::Entry &a, const Pool::Entry &b) { return a.streams < b.streams; });
    if (p.stopped)
        return p.threads.empty() ? nullptr : least->thread.get();
    if (p.threads.empty() || (least->streams > 0 && int(p.threads.size()) < capacity())) {
        if (!p.routineAdded && QCoreApplication::instance()) {
            qAddPostRoutine(stopAll);
            p.routineAdded = true;
        }
        auto thread = std::make_unique<QThread>();
        thread->setObjectName(QStringLiteral("playback %1").arg(p.threads.size() + 1));
        thread->start();
        p.threads.push_back(Pool::Entry{std::move(thread), 0});
        least = std::prev(p.threads.end());
    }
    ++least->streams;
    return least->thread.get();
}

void PlaybackThreads::release(QThread *thread)
{
    Pool &p = pool();
    QMutexLocker lock(&p.mutex);
    for (Pool::Entry &entry : p.threads) {
        if (entry.thread.get() == thread && entry.streams > 0)
            --entry.streams;
    }
}

int PlaybackThreads::running()
{
    Pool &p = pool();
    QMutexLocker lock(&p.mutex);
    return int(p.threads.size());
}

} // namespace media
