#pragma once

#include <QList>
#include <QString>

#include <optional>

// The device's file system as the file browser sees it: the user's home folder and the
// entries of a folder. Paths are absolute; canonical paths have every symbolic link resolved.
class FileSystem
{
public:
    struct Entry
    {
        QString name;
        bool directory = false;
        // Where the entry really is, links resolved; empty for a dangling link.
        QString canonicalPath;
    };

    virtual ~FileSystem() = default;

    // The user's home folder as the platform reports it.
    virtual QString homeFolder() const = 0;
    // The canonical path of an existing folder; empty when there is none.
    virtual QString canonicalFolder(const QString &path) const = 0;
    // A folder's entries as the platform lists them (folders first, then by name), without
    // "." and ".."; nothing when the folder cannot be read.
    virtual std::optional<QList<Entry>> list(const QString &folder) const = 0;

    // True when `path` is `folder` or lies below it; both canonical.
    static bool isWithin(const QString &path, const QString &folder)
    {
        if (path.isEmpty() || folder.isEmpty())
            return false;
        if (path == folder)
            return true;
        const QString prefix =
            folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
        return path.startsWith(prefix);
    }
};
