#pragma once

#include <QList>
#include <QMetaType>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// A key=value answer of the web service: text keys to text values, in the order the keys first
// appeared. Keys and values are kept exactly as they arrived.
class KeyValueRecord
{
    Q_GADGET

public:
    KeyValueRecord() = default;

    // Splits at "&", then each piece at "=": the text before the first "=" is the key, the text
    // up to the second "=" the value; pieces without "=" are skipped; a later key wins.
    static KeyValueRecord parse(const QString &answer);

    Q_INVOKABLE bool contains(const QString &key) const;
    // A null QString when the key is absent.
    Q_INVOKABLE QString value(const QString &key) const;
    QString value(const QString &key, const QString &fallback) const;
    // Replaces the value of an existing key in place, or appends the key.
    void insert(const QString &key, const QString &value);
    void remove(const QString &key);

    Q_INVOKABLE QStringList keys() const;
    Q_INVOKABLE int size() const { return static_cast<int>(entries.size()); }
    bool isEmpty() const { return entries.isEmpty(); }
    const QList<QPair<QString, QString>> &pairs() const { return entries; }
    Q_INVOKABLE QVariantMap toVariantMap() const;

    bool operator==(const KeyValueRecord &other) const { return entries == other.entries; }
    bool operator!=(const KeyValueRecord &other) const { return !(*this == other); }

private:
    QList<QPair<QString, QString>> entries;
};

Q_DECLARE_METATYPE(KeyValueRecord)
