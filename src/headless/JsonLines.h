#pragma once

#include <QByteArray>
#include <QJsonObject>

#include <functional>

// The runner's output: one JSON object per line on standard output, flushed at once so that
// a driving process sees each line as it happens.
class JsonLines
{
public:
    static void write(const QJsonObject &line);
    static void event(const QString &kind, QJsonObject fields = {});
    // Where the lines go instead of standard output (tests); an empty function restores it.
    static void setSink(std::function<void(const QByteArray &line)> sink);
};
