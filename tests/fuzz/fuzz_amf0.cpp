// Reads a command-style body of AMF0 values (with AMF3 behind the 0x11 marker anywhere); what
// decodes must write back and read again. AMF0 has no integers, so the writer turns AMF3
// integers into numbers, and AMF3 has neither "unsupported" nor time zones: the values must
// match up to that, and the bytes must then be a fixed point.

#include "rtmp/amf/Reader.h"
#include "rtmp/amf/Writer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <span>
#include <utility>

using namespace rtmp::amf;

namespace {

class LooseCompare
{
public:
    bool same(const Value &a, const Value &b)
    {
        if (a.isNumeric() && b.isNumeric()) {
            double x = a.asNumber();
            double y = b.asNumber();
            return std::memcmp(&x, &y, sizeof x) == 0;
        }
        // AMF3 has no "unsupported": inside a value that goes out switched (an object that AMF0
        // cannot express, such as one of sealed members without a class name) it travels as
        // undefined.
        if (isUnsupportedOrUndefined(a) && isUnsupportedOrUndefined(b))
            return true;
        // Nor has an AMF3 date a time zone.
        if (a.isDate() && b.isDate()) {
            double x = a.asDate().milliseconds;
            double y = b.asDate().milliseconds;
            return std::memcmp(&x, &y, sizeof x) == 0;
        }
        if (a.type() != b.type())
            return false;
        if (!a.isCompound())
            return a == b;
        if (a.identity() == b.identity() || !seen.insert({a.identity(), b.identity()}).second)
            return true;
        switch (a.type()) {
        case Value::Type::Array:
            return sameValues(a.asArray().dense, b.asArray().dense) &&
                   sameMembers(a.asArray().assoc, b.asArray().assoc);
        case Value::Type::Object: {
            const auto &x = a.asObject();
            const auto &y = b.asObject();
            return x.className == y.className && x.sealedCount == y.sealedCount &&
                   x.dynamic == y.dynamic && x.externalizable == y.externalizable &&
                   x.externalBytes == y.externalBytes && sameMembers(x.members, y.members);
        }
        case Value::Type::ObjectVector:
            return a.asObjectVector().typeName == b.asObjectVector().typeName &&
                   a.asObjectVector().fixed == b.asObjectVector().fixed &&
                   sameValues(a.asObjectVector().items, b.asObjectVector().items);
        case Value::Type::Dictionary: {
            const auto &x = a.asDictionary();
            const auto &y = b.asDictionary();
            if (x.weakKeys != y.weakKeys || x.entries.size() != y.entries.size())
                return false;
            for (std::size_t i = 0; i < x.entries.size(); ++i) {
                if (!same(x.entries[i].first, y.entries[i].first) ||
                    !same(x.entries[i].second, y.entries[i].second))
                    return false;
            }
            return true;
        }
        default:
            return a == b;
        }
    }

private:
    static bool isUnsupportedOrUndefined(const Value &v)
    {
        return v.type() == Value::Type::Unsupported || v.type() == Value::Type::Undefined;
    }
    bool sameValues(const std::vector<Value> &x, const std::vector<Value> &y)
    {
        if (x.size() != y.size())
            return false;
        for (std::size_t i = 0; i < x.size(); ++i) {
            if (!same(x[i], y[i]))
                return false;
        }
        return true;
    }
    bool sameMembers(const std::vector<Value::Member> &x, const std::vector<Value::Member> &y)
    {
        if (x.size() != y.size())
            return false;
        for (std::size_t i = 0; i < x.size(); ++i) {
            if (x[i].first != y[i].first || !same(x[i].second, y[i].second))
                return false;
        }
        return true;
    }

    std::set<std::pair<const void *, const void *>> seen;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Reader reader(std::span<const std::uint8_t>(data, size));
    auto values = reader.readAmf0Sequence();
    if (!values.ok()) {
        if (values.error().offset > size)
            std::abort();
        return 0;
    }
    Writer writer;
    for (const Value &value : *values) {
        if (!writer.writeAmf0(value).ok())
            std::abort();
    }
    Reader again(writer.bytes());
    auto reread = again.readAmf0Sequence();
    if (!reread.ok() || reread->size() != values->size())
        std::abort();
    LooseCompare compare;
    for (std::size_t i = 0; i < values->size(); ++i) {
        if (!compare.same((*values)[i], (*reread)[i]))
            std::abort();
    }
    Writer second;
    for (const Value &value : *reread) {
        if (!second.writeAmf0(value).ok())
            std::abort();
    }
    if (second.bytes() != writer.bytes())
        std::abort();
    return 0;
}
