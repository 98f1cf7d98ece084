/*
 * Runs callbacks on QTimer objects that are looked up by number. Both stop() and a single shot
 * that fires take the entry out of the map, so a finished id is merely unknown: stop() ignores it
 * and isActive() gives false.
 */
#include "QtTimers.h"

#include <QCoreApplication>
#include <QTimer>

QtTimers::QtTimers() = default;

QtTimers::~QtTimers()
{
    for (const auto &t : std::as_const(timers)) {
        delete t.data();
    }
}

Timers::Id QtTimers::start(int intervalMs, bool repeating, const QObject *context,
                           std::function<void()> callback)
{
    const Id id = nextId++;
    auto *timer = new QTimer(&owner);
    timer->setSingleShot(!repeating);
    timer->setInterval(qMax(0, intervalMs));
    timers.insert(id, timer);
    // Without a context the timer is its own receiver, so the connection lasts as long as it does.
    const QObject *receiver = context ? context : timer;
    QObject::connect(timer, &QTimer::timeout, receiver, [this, id, repeating, callback]() {
        if (!repeating) {
            // Gone before the callback runs, so that it may start a timer of its own.
            if (QTimer *t = timers.take(id)) {
                // Not a plain delete, because this runs inside the timer's own signal.
                t->deleteLater();
            }
        }
        callback();
    });
    if (context) {
        // The timeout connection already ends with the context; this also removes the timer and
        // its map entry.
        QObject::connect(context, &QObject::destroyed, timer, [this, id]() { stop(id); });
    }
    timer->start();
    return id;
}

void QtTimers::stop(Id id)
{
    if (QTimer *t = timers.take(id)) {
        t->stop();
        t->deleteLater();
    }
}

bool QtTimers::isActive(Id id) const
{
    const auto found = timers.constFind(id);
    return found != timers.constEnd() && found.value() && found.value()->isActive();
}

void QtTimers::callLater(const QObject *context, std::function<void()> callback)
{
    // Queued against the context, so a context destroyed in the meantime drops the call.
    QMetaObject::invokeMethod(const_cast<QObject *>(context ? context : &owner),
                              std::move(callback), Qt::QueuedConnection);
}
