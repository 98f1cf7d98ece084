/*
 * Parses a web-service answer into an ordered list of pairs and looks keys up by linear search.
 * insert is the only method here that adds entries and it keeps keys unique, which is why the
 * lookups can stop at their first match.
 */
#include "model/vocs/KeyValueRecord.h"

KeyValueRecord KeyValueRecord::parse(const QString &answer)
{
    KeyValueRecord record;
    for (const QString &piece : answer.split(QLatin1Char('&'))) {
        const QStringList parts = piece.split(QLatin1Char('='));
        if (parts.size() < 2)
            continue;
        // Going through insert merges repeated keys: "x=1&y&x=2" leaves the single entry x=2, at
        // the place where x first appeared.
        record.insert(parts.at(0), parts.at(1));
    }
    return record;
}

bool KeyValueRecord::contains(const QString &key) const
{
    for (const auto &entry : entries) {
        if (entry.first == key)
            return true;
    }
    return false;
}

QString KeyValueRecord::value(const QString &key) const
{
    // An absent key and a key with an empty value both look empty here; contains tells them apart.
    return value(key, QString());
}

QString KeyValueRecord::value(const QString &key, const QString &fallback) const
{
    for (const auto &entry : entries) {
        if (entry.first == key)
            return entry.second;
    }
    return fallback;
}

void KeyValueRecord::insert(const QString &key, const QString &value)
{
    for (auto &entry : entries) {
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    }
    entries.append({key, value});
}

void KeyValueRecord::remove(const QString &key)
{
    entries.removeIf([&key](const QPair<QString, QString> &entry) { return entry.first == key; });
}

QStringList KeyValueRecord::keys() const
{
    QStringList result;
    result.reserve(entries.size());
    for (const auto &entry : entries)
        result << entry.first;
    return result;
}

QVariantMap KeyValueRecord::toVariantMap() const
{
    // QVariantMap sorts by key, so the order of arrival is lost in this form.
    QVariantMap map;
    for (const auto &entry : entries)
        map.insert(entry.first, entry.second);
    return map;
}
