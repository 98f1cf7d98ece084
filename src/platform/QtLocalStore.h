#pragma once

#include "LocalStore.h"

#include <QHash>
#include <QSettings>
#include <memory>

// Each named store is an INI file of its own in one folder (by default the application's
// data folder), so stores never see each other's keys.
class QtLocalStore : public LocalStore
{
public:
    explicit QtLocalStore(QString folder = {});
    ~QtLocalStore() override;

    QVariant value(const QString &store, const QString &key,
                   const QVariant &defaultValue = {}) const override;
    void setValue(const QString &store, const QString &key, const QVariant &value) override;
    void remove(const QString &store, const QString &key) override;
    QStringList keys(const QString &store) const override;
    bool flush(const QString &store) override;

    QString folder() const { return directory; }
    // File that holds the store of that name.
    QString filePath(const QString &store) const;

private:
    QSettings &settings(const QString &store) const;

    QString directory;
    mutable QHash<QString, std::shared_ptr<QSettings>> open;
};
