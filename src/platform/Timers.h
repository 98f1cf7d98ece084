#pragma once

#include <QObject>
#include <QtGlobal>

#include <functional>

// Timers and the deferral to the next frame. A callback never runs after its context object
// has been destroyed or after its timer was stopped.
class Timers
{
public:
    using Id = quint64;

    virtual ~Timers() = default;

    // Starts a timer; returns an id, never 0.
    virtual Id start(int intervalMs, bool repeating, const QObject *context,
                     std::function<void()> callback) = 0;
    virtual void stop(Id id) = 0;
    virtual bool isActive(Id id) const = 0;
    // Runs `callback` once after the current frame, when the event loop next turns.
    virtual void callLater(const QObject *context, std::function<void()> callback) = 0;

    Id singleShot(int intervalMs, const QObject *context, std::function<void()> callback)
    {
        return start(intervalMs, false, context, std::move(callback));
    }
    Id repeating(int intervalMs, const QObject *context, std::function<void()> callback)
    {
        return start(intervalMs, true, context, std::move(callback));
    }
};
