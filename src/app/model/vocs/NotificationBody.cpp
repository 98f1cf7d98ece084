/*
 * Turns a std::any into text, a string list or a map by trying one stored type after another. The
 * pointer form of any_cast gives null on a mismatch instead of throwing, so an empty body or an
 * unlisted type falls through to an empty result.
 */
#include "model/vocs/NotificationBody.h"

#include <QByteArray>
#include <QVariant>
#include <QVariantHash>
#include <QVariantList>

#include <string>
#include <vector>

QString NotificationBody::text(const std::any &body)
{
    if (const auto *s = std::any_cast<QString>(&body))
        return *s;
    if (const auto *s = std::any_cast<std::string>(&body))
        return QString::fromStdString(*s);
    // any_cast matches the exact type, so a body stored as char * without const does not match
    // here.
    if (const auto *s = std::any_cast<const char *>(&body))
        return *s ? QString::fromUtf8(*s) : QString();
    if (const auto *s = std::any_cast<QByteArray>(&body))
        return QString::fromUtf8(*s);
    if (const auto *v = std::any_cast<QVariant>(&body))
        return v->toString();
    return {};
}

QStringList NotificationBody::stringList(const std::any &body)
{
    if (const auto *l = std::any_cast<QStringList>(&body))
        return *l;
    if (const auto *l = std::any_cast<std::vector<std::string>>(&body)) {
        QStringList result;
        for (const std::string &s : *l)
            result << QString::fromStdString(s);
        return result;
    }
    if (const auto *l = std::any_cast<QVariantList>(&body)) {
        QStringList result;
        // An element with no text form becomes an empty string, so positions in the list are kept.
        for (const QVariant &v : *l)
            result << v.toString();
        return result;
    }
    if (const auto *v = std::any_cast<QVariant>(&body))
        return v->toStringList();
    return {};
}

QVariantMap NotificationBody::variantMap(const std::any &body)
{
    if (const auto *m = std::any_cast<QVariantMap>(&body))
        return *m;
    // Copying into a QVariantMap puts the entries in key order, which the hash does not have.
    if (const auto *h = std::any_cast<QVariantHash>(&body)) {
        QVariantMap result;
        for (auto it = h->begin(); it != h->end(); ++it)
            result.insert(it.key(), it.value());
        return result;
    }
    if (const auto *v = std::any_cast<QVariant>(&body))
        return v->toMap();
    return {};
}
