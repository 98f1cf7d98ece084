/*
 * Reads loosely typed server values as text, counts or flags: each reading checks the value's type
 * first and falls back to a null text, 0 or false when the type does not fit.
 */
#include "model/vocs/MediaRecord.h"

#include <cmath>
#include <limits>

using rtmp::amf::Value;

bool MediaRecord::isRecord(const Value &value)
{
    // An array with neither named nor dense entries passes as a record without slots; one with
    // dense entries alone does not.
    return value.isObject() || (value.isArray() && !value.asArray().assoc.empty()) ||
           (value.isArray() && value.asArray().dense.empty());
}

std::size_t MediaRecord::slotCount() const
{
    if (record.isObject())
        return record.asObject().members.size();
    if (record.isArray())
        return record.asArray().assoc.size();
    return 0;
}

QString MediaRecord::toText(const Value &value)
{
    switch (value.type()) {
    case Value::Type::String:
    case Value::Type::Xml:
    case Value::Type::XmlDocument:
        return QString::fromStdString(value.asString());
    case Value::Type::Boolean:
    case Value::Type::Integer:
    case Value::Type::Number:
        return QString::fromStdString(value.toText());
    default:
        return QString();
    }
}

qint64 MediaRecord::toWholeNumber(const Value &value)
{
    if (!value.isNumeric() && !value.isString())
        return 0;
    const double number = value.toNumber();
    if (!std::isfinite(number))
        return 0;
    // A count beyond what any record can hold is as good as none.
    constexpr double limit = double(std::numeric_limits<qint32>::max());
    // Must come before the cast below, since converting a double outside the range of qint64 is
    // undefined; 2147483647 passes, 2147483648 gives 0.
    if (number > limit || number < -limit)
        return 0;
    // Rounds toward zero: 3.9 gives 3 and -3.9 gives -3, so negative counts do reach the caller.
    return qint64(std::trunc(number));
}

bool MediaRecord::equalsLooseTrue(const Value &value)
{
    if (value.isBoolean())
        return value.asBool();
    if (value.isNumeric() || value.isString())
        return value.toNumber() == 1.0;
    return false;
}

bool MediaRecord::equalsTextTrue(const Value &value)
{
    return value.isString() && value.asString() == "true";
}
