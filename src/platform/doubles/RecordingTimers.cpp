/*
 * Runs timers against a simulated clock. start() files each timer under a rising id with its due
 * time, and advance() steps from one due time to the next, firing callbacks on the way. Calls from
 * callLater() wait in a separate queue that only runDeferred() empties.
 */
#include "RecordingTimers.h"

Timers::Id RecordingTimers::start(int intervalMs, bool repeating, const QObject *context,
                                  std::function<void()> callback)
{
    const Id id = nextId++;
    const int interval = qMax(0, intervalMs);
    // The guarded flag records that a context was given; a null QPointer alone cannot tell a
    // destroyed context from none.
    pending[id] = Pending{clock + interval,   interval, repeating,
                          context != nullptr, context,  std::move(callback)};
    startedIntervals.append(intervalMs);
    return id;
}

void RecordingTimers::stop(Id id)
{
    pending.erase(id);
}

bool RecordingTimers::isActive(Id id) const
{
    const auto found = pending.find(id);
    return found != pending.end() && !(found->second.guarded && !found->second.context);
}

void RecordingTimers::callLater(const QObject *context, std::function<void()> callback)
{
    deferred.append(Deferred{context != nullptr, context, std::move(callback)});
}

void RecordingTimers::advance(qint64 ms)
{
    const qint64 target = clock + qMax<qint64>(0, ms);
    for (;;) {
        // The earliest due timer, ties broken by start order.
        auto next = pending.end();
        // Searched afresh each round, because a callback may start or stop timers.
        for (auto it = pending.begin(); it != pending.end(); ++it) {
            if (it->second.due <= target &&
                (next == pending.end() || it->second.due < next->second.due)) {
                next = it;
            }
        }
        if (next == pending.end()) {
            break;
        }
        Pending &p = next->second;
        clock = qMax(clock, p.due);
        if (p.guarded && !p.context) {
            pending.erase(next);
            continue;
        }
        // Copied, and the entry rescheduled or erased before the call, since the callback may stop
        // its own timer and so destroy the entry.
        std::function<void()> callback = p.callback;
        if (p.repeating) {
            // A zero interval would fire for ever within one advance.
            p.due = clock + qMax(1, p.interval);
        } else {
            pending.erase(next);
        }
        callback();
    }
    // A repeating timer of 100 started at 0 fires at 100 and 200 during advance(250); the clock
    // then rests at 250.
    clock = target;
}

int RecordingTimers::runDeferred()
{
    QList<Deferred> batch;
    batch.swap(deferred);
    int ran = 0;
    for (const Deferred &d : batch) {
        if (d.guarded && !d.context) {
            continue;
        }
        d.callback();
        ++ran;
    }
    return ran;
}
