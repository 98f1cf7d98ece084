/*
 * Appends each netStatus event of one emitter to a list, which the queries search from the start
 * and the waits poll while the event loop runs.
 */
#pragma once

#include "platform/rtmp/NetStatusEvent.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QTest>

// Records every status an object emits, for waiting on a code and for checking the order.
class StatusLog
{
public:
    template<typename Emitter>
    explicit StatusLog(Emitter *emitter)
    {
        connection =
            QObject::connect(emitter, &Emitter::netStatus, emitter,
                             [this](const NetStatusEvent &event) { events.append(event); });
    }
    // The lambda holds this, so the connection must not outlive the log; copying is deleted for
    // the same reason.
    ~StatusLog() { QObject::disconnect(connection); }
    StatusLog(const StatusLog &) = delete;
    StatusLog &operator=(const StatusLog &) = delete;

    QList<NetStatusEvent> events;

    QStringList codes() const
    {
        QStringList list;
        for (const NetStatusEvent &event : events)
            list << event.code;
        return list;
    }
    bool has(const QString &code) const { return codes().contains(code); }
    // First match or null. The pointer leads into events, so a later append may invalidate it.
    const NetStatusEvent *find(const QString &code) const
    {
        for (const NetStatusEvent &event : events) {
            if (event.code == code)
                return &event;
        }
        return nullptr;
    }
    bool waitFor(const QString &code, int timeoutMs = 15000)
    {
        // A code recorded before the call counts too, and then this returns at once.
        return QTest::qWaitFor([&] { return has(code); }, timeoutMs);
    }
    bool waitForCount(int count, int timeoutMs = 15000)
    {
        // Counts from construction, not from this call.
        return QTest::qWaitFor([&] { return events.size() >= count; }, timeoutMs);
    }

private:
    QMetaObject::Connection connection;
};
