/*
 * Turns JSON objects into compact text and gives each to the installed sink or, with none set, to
 * standard output with a newline added.
 */
#include "JsonLines.h"

#include <QJsonDocument>

#include <cstdio>

namespace {

std::function<void(const QByteArray &)> &sinkFunction()
{
    static std::function<void(const QByteArray &)> sink;
    return sink;
}

} // namespace

void JsonLines::setSink(std::function<void(const QByteArray &)> sink)
{
    sinkFunction() = std::move(sink);
}

void JsonLines::write(const QJsonObject &line)
{
    const QByteArray text = QJsonDocument(line).toJson(QJsonDocument::Compact);
    if (sinkFunction()) {
        sinkFunction()(text);
        return;
    }
    std::fwrite(text.constData(), 1, std::size_t(text.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void JsonLines::event(const QString &kind, QJsonObject fields)
{
    // Inserting replaces an existing key, so an "event" entry already in fields gives way to kind.
    fields.insert(QStringLiteral("event"), kind);
    write(fields);
}
