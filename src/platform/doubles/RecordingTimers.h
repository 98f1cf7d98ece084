#pragma once

#include "platform/Timers.h"

#include <QList>
#include <QPointer>

#include <map>

// Timers on a clock that only the test moves: advance() runs what falls due, in time order;
// runDeferred() runs the calls deferred to the next frame.
class RecordingTimers : public Timers
{
public:
    Id start(int intervalMs, bool repeating, const QObject *context,
             std::function<void()> callback) override;
    void stop(Id id) override;
    bool isActive(Id id) const override;
    void callLater(const QObject *context, std::function<void()> callback) override;

    void advance(qint64 ms);
    // Runs the deferred calls made so far (not those they defer in turn); returns how many.
    int runDeferred();

    qint64 now() const { return clock; }
    int activeCount() const { return int(pending.size()); }
    int deferredCount() const { return int(deferred.size()); }
    // Interval of every timer started, in order.
    QList<int> startedIntervals;

private:
    struct Pending
    {
        qint64 due = 0;
        int interval = 0;
        bool repeating = false;
        bool guarded = false;
        QPointer<const QObject> context;
        std::function<void()> callback;
    };
    struct Deferred
    {
        bool guarded = false;
        QPointer<const QObject> context;
        std::function<void()> callback;
    };

    std::map<Id, Pending> pending;
    QList<Deferred> deferred;
    qint64 clock = 0;
    Id nextId = 1;
};
