/*
 * Stores key-value data in INI files that are opened on first use and then kept in a map. Reads,
 * writes, removals and key listings all go through settings(), so one store name has one QSettings
 * object for as long as this object lives. Changes sit in memory until QSettings syncs by itself,
 * flush() is called or the destructor runs.
 */
#include "QtLocalStore.h"

#include <QDir>
#include <QStandardPaths>
#include <QUrl>

QtLocalStore::QtLocalStore(QString folder) : directory(std::move(folder))
{
    if (directory.isEmpty()) {
        QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        if (base.isEmpty()) {
            base = QDir::homePath() + QStringLiteral("/.conference");
        }
        directory = base + QStringLiteral("/stores");
    }
}

QtLocalStore::~QtLocalStore()
{
    for (const auto &s : std::as_const(open)) {
        s->sync();
    }
}

QString QtLocalStore::filePath(const QString &store) const
{
    // Store names come from callers; percent-encoding keeps every name inside the folder
    // ("../x" or "a/b" cannot reach another file) and distinct names apart.
    const QByteArray safe = QUrl::toPercentEncoding(store.isEmpty() ? QStringLiteral("_") : store,
                                                    QByteArray(), QByteArray("."));
    // The third argument above is needed because percent-encoding normally leaves dots alone; with
    // it, "../x" becomes "%2E%2E%2Fx.ini".
    return directory + QLatin1Char('/') + QString::fromLatin1(safe) + QStringLiteral(".ini");
}

QSettings &QtLocalStore::settings(const QString &store) const
{
    auto found = open.find(store);
    if (found == open.end()) {
        // The folder is made only when a store is first opened, so constructing this object writes
        // nothing to disk.
        QDir().mkpath(directory);
        found =
            open.insert(store, std::make_shared<QSettings>(filePath(store), QSettings::IniFormat));
    }
    return *found.value();
}

QVariant QtLocalStore::value(const QString &store, const QString &key,
                             const QVariant &defaultValue) const
{
    return settings(store).value(key, defaultValue);
}

void QtLocalStore::setValue(const QString &store, const QString &key, const QVariant &value)
{
    settings(store).setValue(key, value);
}

void QtLocalStore::remove(const QString &store, const QString &key)
{
    settings(store).remove(key);
}

QStringList QtLocalStore::keys(const QString &store) const
{
    return settings(store).allKeys();
}

bool QtLocalStore::flush(const QString &store)
{
    QSettings &s = settings(store);
    s.sync();
    return s.status() == QSettings::NoError;
}
