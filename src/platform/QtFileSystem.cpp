/*
 * Answers folder queries from disk on every call; the only state kept is the optional home path.
 */
#include "QtFileSystem.h"

#include <QDir>
#include <QFileInfo>

QtFileSystem::QtFileSystem(QString home) : home(std::move(home)) {}

QString QtFileSystem::homeFolder() const
{
    return home.isEmpty() ? QDir::homePath() : QDir::cleanPath(home);
}

QString QtFileSystem::canonicalFolder(const QString &path) const
{
    const QFileInfo info(path);
    if (!info.isDir())
        return QString();
    return info.canonicalFilePath();
}

std::optional<QList<FileSystem::Entry>> QtFileSystem::list(const QString &folder) const
{
    // An unreadable folder gives nullopt, so callers can tell it from an empty one.
    QDir dir(folder);
    if (!dir.exists() || !dir.isReadable())
        return std::nullopt;
    // QDir::System also lists broken symbolic links, whose canonical path comes back empty.
    const QFileInfoList infos =
        dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System,
                          QDir::DirsFirst | QDir::Name | QDir::IgnoreCase);
    QList<Entry> entries;
    entries.reserve(infos.size());
    for (const QFileInfo &info : infos)
        entries.append({info.fileName(), info.isDir(), info.canonicalFilePath()});
    return entries;
}
