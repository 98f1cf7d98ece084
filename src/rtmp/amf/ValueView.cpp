/*
 * Answers questions about one value in a parsed document by walking its nodes in place. A node's
 * contents follow it in order, and next() steps over a whole subtree, so finding a child means
 * counting siblings unless each item takes one node. Stepping stays on the node as stored, and
 * resolved() is applied only when a child is handed out. Accessors test the type first and answer
 * empty, zero or a null view on a mismatch. toValue() goes through the same accessors to copy
 * everything into a Value tree that no longer needs the document.
 */
#include "rtmp/amf/ValueView.h"

#include "rtmp/amf/Document.h"

#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

namespace rtmp::amf {

namespace {

constexpr std::string_view SourceName = "source";

// The number may start at an odd address inside the input, so it is copied out with memcpy rather
// than read through a cast pointer. Bytes 00 00 01 02 load as 0x02010000 on a little-endian
// machine and are swapped to 0x00000102, which is 258.
std::uint32_t bigEndian32(const char *p)
{
    std::uint32_t raw;
    std::memcpy(&raw, p, 4);
    return std::endian::native == std::endian::little ? __builtin_bswap32(raw) : raw;
}

std::uint64_t bigEndian64(const char *p)
{
    std::uint64_t raw;
    std::memcpy(&raw, p, 8);
    return std::endian::native == std::endian::little ? __builtin_bswap64(raw) : raw;
}

} // namespace

bool ValueView::isVector() const
{
    auto t = type();
    return t == Value::Type::IntVector || t == Value::Type::UIntVector ||
           t == Value::Type::DoubleVector || t == Value::Type::ObjectVector;
}

bool ValueView::isCompound() const
{
    auto t = type();
    return t == Value::Type::Array || t == Value::Type::Object || t == Value::Type::ByteArray ||
           t == Value::Type::Dictionary || isVector();
}

std::string_view ValueView::className() const
{
    return isObject() ? doc->traitsOf(*node).className : std::string_view();
}

std::size_t ValueView::sealedCount() const
{
    return isObject() ? doc->traitsOf(*node).sealedCount : 0;
}

bool ValueView::isDynamic() const
{
    return isObject() && doc->traitsOf(*node).dynamic;
}

bool ValueView::isExternalizable() const
{
    return isObject() && doc->traitsOf(*node).externalizable;
}

std::span<const std::uint8_t> ValueView::externalBytes() const
{
    if (!isObject() || !node->has(DocumentNode::ExternalBytes))
        return {};
    // An unknown externalized body has no length of its own, so it runs from the node's text to
    // the end of the whole input. With an input of 100 bytes and a body that starts at offset 40,
    // the span is 60 bytes long.
    auto first = reinterpret_cast<const std::uint8_t *>(node->text());
    const std::uint8_t *last = doc->input.data() + doc->input.size();
    return {first, static_cast<std::size_t>(last - first)};
}

std::string_view ValueView::vectorTypeName() const
{
    if (type() != Value::Type::ObjectVector)
        return {};
    // The node right after the vector's own holds the item class name, with its length in a. This
    // is why firstDense() starts object vectors at node + 2.
    return {(node + 1)->text(), (node + 1)->a};
}

std::size_t ValueView::size() const
{
    switch (type()) {
    case Value::Type::Object:
        // Objects keep their member count in extra(), while the types below keep theirs in a. For
        // an Array, a is the dense length alone and extra() counts the associative entries. An
        // opaque external body has no members to count.
        return node->has(DocumentNode::ExternalBytes) ? 0 : node->extra();
    case Value::Type::Array:
    case Value::Type::ByteArray:
    case Value::Type::IntVector:
    case Value::Type::UIntVector:
    case Value::Type::DoubleVector:
    case Value::Type::ObjectVector:
    case Value::Type::Dictionary:
        return node->a;
    default:
        return 0;
    }
}

ValueView::Range<ValueView::MemberIterator> ValueView::members() const
{
    // Iterators compare by index alone, so two that both start at 0 make an empty range and the
    // null names are not read.
    if (!isObject() || node->has(DocumentNode::ExternalBytes))
        return {MemberIterator(doc, node, nullptr, 0, 0), MemberIterator(doc, node, nullptr, 0, 0)};
    const Document::Traits &traits = doc->traitsOf(*node);
    // A wrapper class has no sealed names in its traits, yet its wrapped value must be reachable
    // by name. It is therefore shown as one named member "source", which get() then finds like
    // another member.
    const std::string_view *names =
        traits.wrapper ? &SourceName : doc->sealedNames.data() + traits.firstName;
    std::size_t named = traits.wrapper ? 1 : traits.sealedCount;
    // The end iterator needs no node, since only its index is compared. The first named members
    // have no key node and take their names from the traits; later ones have a key node before the
    // value. With 2 sealed names and extra() of 5, indices 2 to 4 read key nodes.
    return {MemberIterator(doc, node + 1, names, named, 0),
            MemberIterator(doc, nullptr, names, named, node->extra())};
}

ValueView::Range<ValueView::MemberIterator> ValueView::associative() const
{
    // With named set to 0 the iterator expects a key node before each value, which is how
    // associative entries are laid out. They come directly after the array node, ahead of the
    // dense items.
    std::size_t entries = isArray() ? node->extra() : 0;
    const DocumentNode *first = entries ? node + 1 : nullptr;
    return {MemberIterator(doc, first, nullptr, 0, 0),
            MemberIterator(doc, nullptr, nullptr, 0, entries)};
}

// Dense items follow the associative entries, so those have to be passed first. In a flat array
// each entry is exactly two nodes, key and value: with 3 entries the first item is at node + 7.
// Otherwise each value may be a subtree, and the loop skips the key by one node and the value by
// next().
const DocumentNode *ValueView::firstDense() const
{
    if (type() == Value::Type::ObjectVector)
        return node + 2;
    std::uint32_t assoc = node->extra();
    if (node->has(DocumentNode::Flat))
        return node + 1 + 2 * std::size_t(assoc);
    const DocumentNode *p = node + 1;
    for (std::uint32_t i = 0; i < assoc; ++i)
        p = (p + 1)->next();
    return p;
}

ValueView::Range<ValueView::ElementIterator> ValueView::elements() const
{
    auto t = type();
    if (t != Value::Type::Array && t != Value::Type::ObjectVector)
        return {ElementIterator(doc, nullptr, 0), ElementIterator(doc, nullptr, 0)};
    // The start node is computed even when the dense length is 0; left is then 0 on both sides, so
    // the loop ends before the node is read.
    return {ElementIterator(doc, firstDense(), node->a), ElementIterator(doc, nullptr, 0)};
}

ValueView::Range<ValueView::EntryIterator> ValueView::dictionaryEntries() const
{
    if (!isDictionary())
        return {EntryIterator(doc, nullptr, 0), EntryIterator(doc, nullptr, 0)};
    return {EntryIterator(doc, node + 1, node->a), EntryIterator(doc, nullptr, 0)};
}

ValueView ValueView::at(std::size_t index) const
{
    auto t = type();
    if ((t != Value::Type::Array && t != Value::Type::ObjectVector) || index >= node->a)
        return {};
    const DocumentNode *p = firstDense();
    if (node->has(DocumentNode::Flat))
        return ValueView(doc, (p + index)->resolved());
    // Steps over the stored nodes and resolves only the one it stops at. Resolving earlier would
    // carry on from the siblings of the referenced value instead of those of this item.
    for (std::size_t i = 0; i < index; ++i)
        p = p->next();
    return ValueView(doc, p->resolved());
}

ValueView ValueView::get(std::string_view key) const
{
    // The search is linear and the first match wins, so with duplicate keys the later ones are
    // reachable only by iterating. Dictionary keys that are not strings are passed over, even if
    // they would print as the key asked for.
    switch (type()) {
    case Value::Type::Object:
        for (const Member &member : members()) {
            if (member.key == key)
                return member.value;
        }
        return {};
    case Value::Type::Array:
        for (const Member &member : associative()) {
            if (member.key == key)
                return member.value;
        }
        return {};
    case Value::Type::Dictionary:
        for (const Entry &entry : dictionaryEntries()) {
            if (entry.key.isString() && entry.key.asString() == key)
                return entry.value;
        }
        return {};
    default:
        return {};
    }
}

// Does no checking of its own: callers must have tested the vector type and index < node->a. The
// items are packed big-endian bytes in the input, not nodes of their own.
std::uint32_t ValueView::rawItem(std::size_t index, std::size_t itemSize) const
{
    return bigEndian32(node->text() + index * itemSize);
}

std::int32_t ValueView::intAt(std::size_t index) const
{
    if (type() != Value::Type::IntVector || index >= node->a)
        return 0;
    return static_cast<std::int32_t>(rawItem(index, 4));
}

std::uint32_t ValueView::uintAt(std::size_t index) const
{
    if (type() != Value::Type::UIntVector || index >= node->a)
        return 0;
    return rawItem(index, 4);
}

double ValueView::doubleAt(std::size_t index) const
{
    if (type() != Value::Type::DoubleVector || index >= node->a)
        return 0;
    return std::bit_cast<double>(bigEndian64(node->text() + index * 8));
}

namespace {

// Builds the tree as Reader does: a value named by references is built once and shared, so
// that writing the tree back makes the same references.
class TreeBuilder
{
public:
    Value build(const ValueView &view)
    {
        // Only compounds are payloads that the Reader shares.
        const auto *node = static_cast<const DocumentNode *>(view.identity());
        // Values that no reference names skip the map, so a plain tree costs no lookups. Inline
        // values have a null identity() and take this path too.
        if (!node || !node->has(DocumentNode::Referenced))
            return make(view);
        auto found = shared.find(node);
        if (found != shared.end())
            return found->second;
        Value value = make(view);
        // The map keeps a Value whose payload is shared with the one returned. A later reference
        // to the same node gets that payload again, and the Writer can then recognize it by
        // address and use_count().
        shared.emplace(node, value);
        return value;
    }

private:
    Value child(const ValueView &view) { return build(view); }

    Value make(const ValueView &view)
    {
        switch (view.type()) {
        case Value::Type::Undefined:
            return Value();
        case Value::Type::Null:
            return Value(nullptr);
        case Value::Type::Boolean:
            return Value(view.asBool());
        case Value::Type::Integer:
            return Value::integer(view.asInteger());
        case Value::Type::Number:
            return Value(view.asNumber());
        case Value::Type::String:
            return Value(view.asString());
        case Value::Type::Xml:
            return Value::xml(std::string(view.asString()));
        case Value::Type::XmlDocument:
            return Value::xmlDocument(std::string(view.asString()));
        case Value::Type::Date:
            return Value::date(view.asDate().milliseconds);
        case Value::Type::ByteArray: {
            auto bytes = view.asByteArray();
            return Value::byteArray(Value::Bytes(bytes.begin(), bytes.end()));
        }
        case Value::Type::IntVector: {
            Value::IntVector v;
            v.fixed = view.isFixed();
            v.items.resize(view.size());
            for (std::size_t i = 0; i < v.items.size(); ++i)
                v.items[i] = view.intAt(i);
            return Value(std::move(v));
        }
        case Value::Type::UIntVector: {
            Value::UIntVector v;
            v.fixed = view.isFixed();
            v.items.resize(view.size());
            for (std::size_t i = 0; i < v.items.size(); ++i)
                v.items[i] = view.uintAt(i);
            return Value(std::move(v));
        }
        case Value::Type::DoubleVector: {
            Value::DoubleVector v;
            v.fixed = view.isFixed();
            v.items.resize(view.size());
            for (std::size_t i = 0; i < v.items.size(); ++i)
                v.items[i] = view.doubleAt(i);
            return Value(std::move(v));
        }
        case Value::Type::Array: {
            // Named entries and dense items go to separate lists, so building the dense ones first
            // does not change the result, although they come last among the nodes.
            Value::Array a;
            a.dense.reserve(view.size());
            for (ValueView item : view.elements())
                a.dense.push_back(child(item));
            for (const auto &member : view.associative())
                a.assoc.emplace_back(std::string(member.key), child(member.value));
            return Value(std::move(a));
        }
        case Value::Type::Object: {
            Value::Object o;
            o.className.assign(view.className());
            // The count is carried along with the members because it is what marks the first of
            // them as sealed. members() yields sealed ones first, so the split stays at the same
            // position.
            o.sealedCount = view.sealedCount();
            o.dynamic = view.isDynamic();
            o.externalizable = view.isExternalizable();
            auto external = view.externalBytes();
            o.externalBytes.assign(external.begin(), external.end());
            o.members.reserve(view.size());
            for (const auto &member : view.members())
                o.members.emplace_back(std::string(member.key), child(member.value));
            return Value(std::move(o));
        }
        case Value::Type::ObjectVector: {
            Value::ObjectVector v;
            v.fixed = view.isFixed();
            v.typeName.assign(view.vectorTypeName());
            v.items.reserve(view.size());
            for (ValueView item : view.elements())
                v.items.push_back(child(item));
            return Value(std::move(v));
        }
        case Value::Type::Dictionary: {
            Value::Dictionary d;
            d.weakKeys = view.hasWeakKeys();
            d.entries.reserve(view.size());
            for (const auto &entry : view.dictionaryEntries())
                d.entries.emplace_back(child(entry.key), child(entry.value));
            return Value(std::move(d));
        }
        case Value::Type::Unsupported:
            return Value::unsupported();
        }
        return Value();
    }

    std::unordered_map<const DocumentNode *, Value> shared;
};

} // namespace

Value ValueView::toValue() const
{
    // A missing value has no node to build from and becomes a null, as type() reports it.
    if (!node)
        return Value(nullptr);
    // The builder lives for one call, so sharing is kept within this value only. Two calls on the
    // same view give two separate payloads.
    TreeBuilder builder;
    return builder.build(*this);
}

} // namespace rtmp::amf
