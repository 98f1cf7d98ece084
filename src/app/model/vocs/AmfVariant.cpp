/*
 * Recursively rebuilds a tree of AMF values as a tree of QVariants and back again. On the way in,
 * toVariant and listOf call each other for nested containers; on the way out, fromVariant calls
 * itself for each list item and map entry. fromBody looks at the exact type held in the std::any
 * and passes Qt types on to fromVariant. The two directions are not exact inverses: XML values
 * come back as plain strings, and typed vectors and dictionaries as ordinary arrays and objects.
 * No state is kept between calls.
 */
#include "model/vocs/AmfVariant.h"

#include <QByteArray>
#include <QDateTime>
#include <QStringList>
#include <QTimeZone>
#include <QVariantHash>
#include <QVariantList>
#include <QVariantMap>

using rtmp::amf::Value;

namespace {

QString fromStd(const std::string &text)
{
    return QString::fromStdString(text);
}

QVariantList listOf(const std::vector<Value> &items)
{
    QVariantList list;
    list.reserve(qsizetype(items.size()));
    for (const Value &item : items)
        list.append(AmfVariant::toVariant(item));
    return list;
}

// fromValue keeps the element's own C++ number type in each QVariant, so no value is rounded here.
template<class Items>
QVariantList numbersOf(const Items &items)
{
    QVariantList list;
    list.reserve(qsizetype(items.size()));
    for (const auto &item : items)
        list.append(QVariant::fromValue(item));
    return list;
}

} // namespace

QVariant AmfVariant::toVariant(const Value &value)
{
    switch (value.type()) {
    case Value::Type::Undefined:
    case Value::Type::Unsupported:
        return QVariant();
    // Null stays distinct from undefined: it becomes a valid QVariant holding nullptr, while
    // undefined becomes an invalid one. fromVariant relies on this difference to restore the right
    // kind.
    case Value::Type::Null:
        return QVariant::fromValue(nullptr);
    case Value::Type::Boolean:
        return value.asBool();
    case Value::Type::Integer:
        return value.asInteger();
    case Value::Type::Number:
        return value.asNumber();
    case Value::Type::String:
    case Value::Type::Xml:
    case Value::Type::XmlDocument:
        return fromStd(value.asString());
    case Value::Type::Date: {
        const double ms = value.asDate().milliseconds;
        // The limits are the ECMAScript date range, 8.64e15 ms either side of the epoch. Writing
        // the test as a negated range also catches NaN, for which both comparisons are false;
        // casting NaN to qint64 below would be undefined.
        if (!(ms >= -8.64e15 && ms <= 8.64e15))
            return QDateTime();
        return QDateTime::fromMSecsSinceEpoch(qint64(ms), QTimeZone::utc());
    }
    case Value::Type::Array: {
        const Value::Array &array = value.asArray();
        // An array without named entries, including an empty one, becomes a list. With named
        // entries it becomes a map, and the dense items get their index as key: dense [a, b] plus
        // name=c gives {"0": a, "1": b, "name": c}. Named entries are inserted last, so one called
        // "1" would replace the dense item b.
        if (array.assoc.empty())
            return listOf(array.dense);
        QVariantMap map;
        for (std::size_t i = 0; i < array.dense.size(); ++i)
            map.insert(QString::number(i), toVariant(array.dense[i]));
        for (const Value::Member &member : array.assoc)
            map.insert(fromStd(member.first), toVariant(member.second));
        return map;
    }
    case Value::Type::Object: {
        QVariantMap map;
        for (const Value::Member &member : value.asObject().members)
            map.insert(fromStd(member.first), toVariant(member.second));
        return map;
    }
    case Value::Type::ByteArray: {
        const Value::Bytes &bytes = value.asByteArray();
        // This constructor copies the bytes, so the result may outlive the Value it was read from.
        return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
    }
    case Value::Type::IntVector:
        return numbersOf(value.asIntVector().items);
    case Value::Type::UIntVector:
        return numbersOf(value.asUIntVector().items);
    case Value::Type::DoubleVector:
        return numbersOf(value.asDoubleVector().items);
    case Value::Type::ObjectVector:
        return listOf(value.asObjectVector().items);
    case Value::Type::Dictionary: {
        QVariantMap map;
        for (const auto &[key, item] : value.asDictionary().entries) {
            // The target map is keyed by text, so entries with a compound key are left out. If two
            // remaining keys have the same text, the later entry wins.
            if (key.isCompound())
                continue;
            map.insert(fromStd(key.toText()), toVariant(item));
        }
        return map;
    }
    }
    // Reached only by a type that no case above lists, since every case returns.
    return QVariant();
}

QVariantMap AmfVariant::toVariantMap(const Value &value)
{
    const QVariant converted = toVariant(value);
    // Objects, dictionaries and arrays with named entries pass this test. A dense or empty array
    // was turned into a list and so yields an empty map, which callers cannot tell from an object
    // without members.
    if (converted.typeId() == QMetaType::QVariantMap)
        return converted.toMap();
    return {};
}

Value AmfVariant::fromVariant(const QVariant &value)
{
    if (!value.isValid())
        return Value();
    switch (value.typeId()) {
    case QMetaType::Nullptr:
        return Value::null();
    case QMetaType::Bool:
        return Value(value.toBool());
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        // All these narrow types fit into int, so toInt loses nothing.
        return Value(value.toInt());
    case QMetaType::UInt:
        return Value(value.toUInt());
    case QMetaType::LongLong:
        return Value(value.toLongLong());
    case QMetaType::ULongLong:
        return Value(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return Value(value.toDouble());
    case QMetaType::QString:
        return Value(value.toString().toStdString());
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return Value::byteArray(Value::Bytes(bytes.begin(), bytes.end()));
    }
    case QMetaType::QDateTime:
        // The milliseconds count from the epoch in UTC whatever time zone the QDateTime carries,
        // so local times need no conversion first.
        return Value::date(double(value.toDateTime().toMSecsSinceEpoch()));
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        std::vector<Value> items;
        // toList also turns a QStringList into a QVariantList, which lets both types share this
        // loop.
        const QVariantList list = value.toList();
        items.reserve(std::size_t(list.size()));
        for (const QVariant &item : list)
            items.push_back(fromVariant(item));
        return Value::array(std::move(items));
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        std::vector<Value::Member> members;
        // toMap also accepts a QVariantHash, so the members of a hash leave in key order rather
        // than in hash order.
        const QVariantMap map = value.toMap();
        members.reserve(std::size_t(map.size()));
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            members.emplace_back(it.key().toStdString(), fromVariant(it.value()));
        return Value::object(std::move(members));
    }
    default:
        // Types without a case of their own, such as QUrl or QDate, travel as their text if
        // QVariant can produce one.
        if (value.canConvert<QString>())
            return Value(value.toString().toStdString());
        return Value();
    }
}

Value AmfVariant::fromBody(const std::any &body)
{
    // The pointer form of any_cast gives null on a mismatch instead of throwing, and it matches
    // exact types only. A map wrapped in a QVariant is therefore caught by the QVariant branch,
    // not by the QVariantMap one.
    if (const auto *value = std::any_cast<Value>(&body))
        return *value;
    if (const auto *map = std::any_cast<QVariantMap>(&body))
        return fromVariant(*map);
    if (const auto *list = std::any_cast<QVariantList>(&body))
        return fromVariant(*list);
    if (const auto *variant = std::any_cast<QVariant>(&body))
        return fromVariant(*variant);
    if (const auto *text = std::any_cast<QString>(&body))
        return Value(text->toStdString());
    if (const auto *list = std::any_cast<QStringList>(&body))
        return fromVariant(QVariant(*list));
    return Value();
}
