#pragma once

#include "platform/NetworkInfo.h"

#include <QList>
#include <QObject>
#include <QPointer>

// Reports the interfaces a test gives it and counts how often it was asked; report() plays the
// platform announcing a change.
class RecordingNetworkInfo : public NetworkInfo
{
public:
    bool isSupported() const override { return supported; }
    QList<Interface> interfaces() const override
    {
        ++queries;
        return supported ? list : QList<Interface>{};
    }
    void watchChanges(const QObject *context, ChangeHandler handler) override
    {
        watchers.append({QPointer<const QObject>(context), std::move(handler)});
    }

    void add(const QString &name, bool active, const QStringList &addresses = {})
    {
        list.append({name, name, active, addresses});
    }
    // Calls every watcher whose context is still alive; returns how many.
    int report(Change change)
    {
        int reached = 0;
        const auto current = watchers;
        for (const Watcher &watcher : current) {
            if (watcher.context) {
                watcher.handler(change);
                ++reached;
            }
        }
        return reached;
    }

    bool supported = true;
    QList<Interface> list;
    mutable int queries = 0;

private:
    struct Watcher
    {
        QPointer<const QObject> context;
        ChangeHandler handler;
    };
    QList<Watcher> watchers;
};
