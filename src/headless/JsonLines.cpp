#include "JsonLines.h"

#include <QJsonDocument>

#include <cstdio>

void JsonLines::write(const QJsonObject &line)
{
    const QByteArray text = QJsonDocument(line).toJson(QJsonDocument::Compact);
    std::fwrite(text.constData(), 1, std::size_t(text.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void JsonLines::event(const QString &kind, QJsonObject fields)
{
    fields.insert(QStringLiteral("event"), kind);
    write(fields);
}
