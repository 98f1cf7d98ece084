/*
 * Turns notification bodies of many types into JSON values for printing. fromAny() finds the type
 * that a std::any holds and passes AMF values to fromAmf() and variants to fromVariant();
 * fromAmf() calls itself for nested values and hands the types it does not treat to fromVariant().
 * A body of an unlisted type still yields an object that names its type, so a notification is
 * printed even when its content can't be.
 */
#include "BodyJson.h"

#include "model/vocs/AmfVariant.h"
#include "model/vocs/GuestEmailRequest.h"
#include "model/vocs/InvitationRequest.h"
#include "model/vocs/KeyValueRecord.h"
#include "model/vocs/LoginCredentials.h"
#include "model/vocs/StreamRecord.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QStringList>

#include <cmath>

using rtmp::amf::Value;

namespace {

// JSON has no NaN or infinity, so these become null.
QJsonValue number(double value)
{
    return std::isfinite(value) ? QJsonValue(value) : QJsonValue();
}

QString fromStd(const std::string &text)
{
    return QString::fromStdString(text);
}

} // namespace

QJsonValue BodyJson::fromAmf(const Value &value)
{
    switch (value.type()) {
    case Value::Type::Undefined:
    case Value::Type::Null:
    case Value::Type::Unsupported:
        return QJsonValue();
    case Value::Type::Boolean:
        return value.asBool();
    case Value::Type::Integer:
        return value.asInteger();
    case Value::Type::Number:
        return number(value.asNumber());
    case Value::Type::String:
    case Value::Type::Xml:
    case Value::Type::XmlDocument:
        return fromStd(value.asString());
    case Value::Type::Date:
        return number(value.asDate().milliseconds);
    case Value::Type::Array: {
        const Value::Array &array = value.asArray();
        // An array without named members stays a JSON array. With named members it becomes an
        // object whose dense items are keyed by position: items 7 and 8 with a member n = 1 give
        // {"0":7,"1":8,"n":1}. Named members go in last and replace a dense item with the same
        // key.
        if (array.assoc.empty()) {
            QJsonArray items;
            for (const Value &item : array.dense)
                items.append(fromAmf(item));
            return items;
        }
        QJsonObject members;
        for (std::size_t i = 0; i < array.dense.size(); ++i)
            members.insert(QString::number(i), fromAmf(array.dense[i]));
        for (const Value::Member &member : array.assoc)
            members.insert(fromStd(member.first), fromAmf(member.second));
        return members;
    }
    case Value::Type::Object: {
        QJsonObject members;
        for (const Value::Member &member : value.asObject().members)
            members.insert(fromStd(member.first), fromAmf(member.second));
        return members;
    }
    default:
        return fromVariant(AmfVariant::toVariant(value));
    }
}

QJsonValue BodyJson::fromVariant(const QVariant &value)
{
    // A pointer has no JSON form, so the object's class name stands in for it, and null for a null
    // pointer.
    if (value.canConvert<QObject *>() && value.typeId() == QMetaType::QObjectStar) {
        const QObject *object = value.value<QObject *>();
        return object ? QJsonValue(QString::fromLatin1(object->metaObject()->className()))
                      : QJsonValue();
    }
    return QJsonValue::fromVariant(value);
}

// any_cast matches the exact stored type without conversions: a body stored as a long is not found
// by the int test, nor a pointer to a derived class by the QObject* test. A new body type
// therefore needs a test of its own, or it ends at the last line. The pointer form of the cast
// gives null on a mismatch instead of throwing.
QJsonValue BodyJson::fromAny(const std::any &body)
{
    if (!body.has_value())
        return QJsonValue();
    if (const auto *value = std::any_cast<Value>(&body))
        return fromAmf(*value);
    if (const auto *text = std::any_cast<QString>(&body))
        return *text;
    if (const auto *text = std::any_cast<std::string>(&body))
        return fromStd(*text);
    // A null pointer is written as null, to keep it apart from an empty string.
    if (const auto *text = std::any_cast<const char *>(&body))
        return *text ? QJsonValue(QString::fromUtf8(*text)) : QJsonValue();
    if (const auto *list = std::any_cast<QStringList>(&body))
        return QJsonArray::fromStringList(*list);
    if (const auto *map = std::any_cast<QVariantMap>(&body))
        return QJsonObject::fromVariantMap(*map);
    if (const auto *list = std::any_cast<QVariantList>(&body))
        return QJsonArray::fromVariantList(*list);
    if (const auto *variant = std::any_cast<QVariant>(&body))
        return fromVariant(*variant);
    if (const auto *record = std::any_cast<KeyValueRecord>(&body))
        return QJsonObject::fromVariantMap(record->toVariantMap());
    if (const auto *stream = std::any_cast<StreamRecord>(&body)) {
        // The stream itself is reduced to whether one is set.
        return QJsonObject{{QStringLiteral("name"), stream->name},
                           {QStringLiteral("stream"), !stream->stream.isNull()},
                           {QStringLiteral("cam"), stream->cam},
                           {QStringLiteral("mic"), stream->mic},
                           {QStringLiteral("playNow"), stream->playNow}};
    }
    if (const auto *credentials = std::any_cast<LoginCredentials>(&body))
        return QJsonObject{{QStringLiteral("userName"), credentials->userName}};
    // The invitation's message text and the host's name and address are left out of the output.
    if (const auto *invitation = std::any_cast<InvitationRequest>(&body)) {
        return QJsonObject{{QStringLiteral("conference_id"), invitation->conference_id},
                           {QStringLiteral("emails"), invitation->emails},
                           {QStringLiteral("days"), invitation->days}};
    }
    if (const auto *request = std::any_cast<GuestEmailRequest>(&body)) {
        return QJsonObject{{QStringLiteral("conference_id"), request->conference_id},
                           {QStringLiteral("emails"), request->emails}};
    }
    if (const auto *object = std::any_cast<QObject *>(&body))
        return *object ? QJsonValue(QString::fromLatin1((*object)->metaObject()->className()))
                       : QJsonValue();
    if (const auto *flag = std::any_cast<bool>(&body))
        return *flag;
    if (const auto *count = std::any_cast<int>(&body))
        return *count;
    // The name comes from the C++ runtime and differs between compilers, so scripts should not
    // compare it.
    return QJsonObject{{QStringLiteral("type"), QString::fromLatin1(body.type().name())}};
}
