#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One presentation of the host's list, its texts as the service sent them. A block shorter
// than four lines leaves the later fields absent, which is not the same as empty.
struct PresentationEntry
{
    std::optional<QString> id;
    std::optional<QString> name;
    std::optional<QString> url;
    std::optional<QString> totalSlides;

    // Blocks separated by an empty line, lines by CR LF; lines past the fourth are ignored.
    static QList<PresentationEntry> parseList(const QString &answer)
    {
        QList<PresentationEntry> entries;
        const QStringList blocks = answer.split(QStringLiteral("\r\n\r\n"));
        for (const QString &block : blocks) {
            const QStringList lines = block.split(QStringLiteral("\r\n"));
            PresentationEntry entry;
            std::optional<QString> *fields[] = {&entry.id, &entry.name, &entry.url,
                                                &entry.totalSlides};
            for (int i = 0; i < 4 && i < lines.size(); ++i)
                *fields[i] = lines[i];
            entries.append(entry);
        }
        return entries;
    }

    // The slide count as a 32-bit integer; text that is no number counts as none.
    int slideCount() const
    {
        bool ok = false;
        const int count = totalSlides.value_or(QString()).toInt(&ok);
        return ok && count > 0 ? count : 0;
    }
};
