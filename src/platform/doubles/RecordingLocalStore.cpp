/*
 * Reads and writes work on current, and only a successful flush() copies a store into saved, so
 * unsaved changes stay distinguishable.
 */
#include "RecordingLocalStore.h"

QVariant RecordingLocalStore::value(const QString &store, const QString &key,
                                    const QVariant &defaultValue) const
{
    return current.value(store).value(key, defaultValue);
}

void RecordingLocalStore::setValue(const QString &store, const QString &key, const QVariant &value)
{
    current[store].insert(key, value);
    ++writeCount[store];
}

void RecordingLocalStore::remove(const QString &store, const QString &key)
{
    current[store].remove(key);
    ++writeCount[store];
}

QStringList RecordingLocalStore::keys(const QString &store) const
{
    return current.value(store).keys();
}

bool RecordingLocalStore::flush(const QString &store)
{
    // Counted before the failure check, so failed attempts count too; saved then keeps what the
    // last successful flush left.
    ++flushCount[store];
    if (failFlush) {
        return false;
    }
    saved[store] = current.value(store);
    return true;
}
