#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

// Small persistent key-value stores kept on the device between runs, each under its own
// name (the way a tip remembers "Do not show again").
class LocalStore
{
public:
    virtual ~LocalStore() = default;

    virtual QVariant value(const QString &store, const QString &key,
                           const QVariant &defaultValue = {}) const = 0;
    virtual void setValue(const QString &store, const QString &key, const QVariant &value) = 0;
    virtual void remove(const QString &store, const QString &key) = 0;
    virtual QStringList keys(const QString &store) const = 0;
    // Writes the store to the device at once. Returns false when it could not be written.
    virtual bool flush(const QString &store) = 0;
};
