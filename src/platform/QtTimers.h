#pragma once

#include "Timers.h"

#include <QHash>
#include <QObject>
#include <QPointer>

class QTimer;

// Timers on QTimer; the deferral is a queued call, run when the event loop next turns.
class QtTimers : public Timers
{
public:
    QtTimers();
    ~QtTimers() override;

    Id start(int intervalMs, bool repeating, const QObject *context,
             std::function<void()> callback) override;
    void stop(Id id) override;
    bool isActive(Id id) const override;
    void callLater(const QObject *context, std::function<void()> callback) override;

private:
    QObject owner;
    QHash<Id, QPointer<QTimer>> timers;
    Id nextId = 1;
};
