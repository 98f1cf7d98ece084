#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <any>

// Reads notification bodies that senders may hand over in more than one C++ type.
class NotificationBody
{
public:
    // QString, std::string, const char *, QByteArray (UTF-8) or a QVariant holding text; else "".
    static QString text(const std::any &body);
    // QStringList, QList<QString>, std::vector<std::string>, QVariantList or QVariant; else empty.
    static QStringList stringList(const std::any &body);
    // QVariantMap, QVariantHash or QVariant holding either; else empty.
    static QVariantMap variantMap(const std::any &body);
};
