#pragma once

#include "platform/LocalStore.h"

#include <QHash>
#include <QVariantMap>

// Stores in memory; counts the writes and saves of each store. `failFlush` makes saving fail.
class RecordingLocalStore : public LocalStore
{
public:
    QVariant value(const QString &store, const QString &key,
                   const QVariant &defaultValue = {}) const override;
    void setValue(const QString &store, const QString &key, const QVariant &value) override;
    void remove(const QString &store, const QString &key) override;
    QStringList keys(const QString &store) const override;
    bool flush(const QString &store) override;

    // What a save has written, store by store (what a later run would find).
    QHash<QString, QVariantMap> saved;
    // What is held now, saved or not.
    QHash<QString, QVariantMap> current;
    QHash<QString, int> writeCount;
    QHash<QString, int> flushCount;
    bool failFlush = false;
};
