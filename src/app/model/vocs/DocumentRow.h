#pragma once

#include <QList>
#include <QString>

// One row of the document centre's list: the parent row ("..") or an entry of the document
// script's listing.
struct DocumentRow
{
    QString ActualFileName;
    QString FileType; // "Parent Directory", "Directory" or "File"
    QString FileSize;
    QString UserName;
    QString FileDate;
    bool isAdmin = false;
    QString AdminFolder;
    bool selected = false;

    static constexpr const char *PARENT_NAME = "..";
    static constexpr const char *PARENT_TYPE = "Parent Directory";
    static constexpr const char *DIRECTORY_TYPE = "Directory";
    static constexpr const char *FILE_TYPE = "File";

    bool isParent() const { return FileType == QLatin1String(PARENT_TYPE); }
    bool isDirectory() const { return FileType == QLatin1String(DIRECTORY_TYPE); }
    bool isFile() const { return FileType == QLatin1String(FILE_TYPE); }

    static DocumentRow parent(const QString &adminFolder);
    // Six lines per entry (name, type, size, uploader, date, administrator folder), entries at
    // lines 1, 7, 13, ...; nameless entries are skipped and lines missing from a last, short
    // entry count as empty. A CR before a line feed is dropped, so that an answer with CRLF
    // line ends reads the same.
    static QList<DocumentRow> fromListing(const QString &answer);
    // "1,023 bytes", "1 KB", "1,431 MB": size lines that are not a whole number count as 0.
    static QString sizeText(const QString &sizeLine);
    // Groups of three digits from the right, joined by ",".
    static QString groupDigits(quint64 value);
};
