#pragma once

#include "FileSystem.h"

// The file system through QDir. A home folder given here replaces the platform's, so that a
// test or a sandboxed build can root the browser elsewhere.
class QtFileSystem : public FileSystem
{
public:
    explicit QtFileSystem(QString home = QString());

    QString homeFolder() const override;
    QString canonicalFolder(const QString &path) const override;
    std::optional<QList<Entry>> list(const QString &folder) const override;

private:
    QString home;
};
