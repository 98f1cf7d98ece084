#pragma once

#include "platform/NetworkInfo.h"

// Reports the interfaces a test gives it and counts how often it was asked.
class RecordingNetworkInfo : public NetworkInfo
{
public:
    bool isSupported() const override { return supported; }
    QList<Interface> interfaces() const override
    {
        ++queries;
        return supported ? list : QList<Interface>{};
    }

    void add(const QString &name, bool active) { list.append({name, name, active}); }

    bool supported = true;
    QList<Interface> list;
    mutable int queries = 0;
};
