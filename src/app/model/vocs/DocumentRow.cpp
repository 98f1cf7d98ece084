/*
 * Makes the rows of the document list: parent builds the row that leads upwards, and fromListing
 * cuts the script's answer into groups of six lines. For files it passes the size line to
 * sizeText, which picks a unit and uses groupDigits for the number.
 */
#include "model/vocs/DocumentRow.h"

#include <QCoreApplication>
#include <QStringList>

DocumentRow DocumentRow::parent(const QString &adminFolder)
{
    DocumentRow row;
    row.ActualFileName = QLatin1String(PARENT_NAME);
    row.FileType = QLatin1String(PARENT_TYPE);
    row.AdminFolder = adminFolder;
    return row;
}

QList<DocumentRow> DocumentRow::fromListing(const QString &answer)
{
    QStringList lines = answer.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    QList<DocumentRow> rows;
    for (qsizetype first = 0; first < lines.size(); first += 6) {
        // value() returns an empty string past the end, where at() would assert. The group that a
        // final line break leaves behind therefore has an empty name and is skipped.
        auto line = [&](int n) { return lines.value(first + n); };
        if (line(0).isEmpty())
            continue;
        DocumentRow row;
        row.ActualFileName = line(0);
        const bool directory = line(1) == QLatin1String("directory");
        row.FileType = QLatin1String(directory ? DIRECTORY_TYPE : FILE_TYPE);
        row.FileSize = directory ? QString() : sizeText(line(2));
        row.UserName = line(3);
        row.FileDate = line(4);
        row.AdminFolder = line(5);
        row.isAdmin = !row.AdminFolder.isEmpty();
        rows.append(row);
    }
    return rows;
}

QString DocumentRow::groupDigits(quint64 value)
{
    QString digits = QString::number(value);
    // Working from the right keeps the positions still to come valid: 1234567 becomes 1234,567 and
    // then 1,234,567. Stopping at 0 avoids a leading comma for 123.
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(','));
    return digits;
}

QString DocumentRow::sizeText(const QString &sizeLine)
{
    bool ok = false;
    // Sizes above 2 GiB are real files too; only text that is no number at all becomes 0.
    quint64 size = sizeLine.trimmed().toULongLong(&ok);
    if (!ok)
        size = 0;
    constexpr quint64 kb = 1024;
    constexpr quint64 mb = 1024 * 1024;
    // Rounds to the nearest unit, halves up: 1536 bytes give (1536 + 512) / 1024 = 2 KB. The unit
    // is chosen from the unrounded size, so 1,048,575 bytes show as 1,024 KB, not 1 MB.
    auto rounded = [size](quint64 unit) { return (size + unit / 2) / unit; };
    if (size < kb)
        return QCoreApplication::translate("DocumentRow", "%1 bytes").arg(groupDigits(size));
    if (size < mb)
        return QCoreApplication::translate("DocumentRow", "%1 KB").arg(groupDigits(rounded(kb)));
    return QCoreApplication::translate("DocumentRow", "%1 MB").arg(groupDigits(rounded(mb)));
}
