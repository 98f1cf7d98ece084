#pragma once

#include "rtmp/amf/DocumentNode.h"
#include "rtmp/amf/Value.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace rtmp::amf {

class Document;

// A value inside a Document: the read side of Value without a copy of anything. A view is two
// pointers and is copied freely; it is valid while its document is neither parsed again nor
// destroyed, and while the document's bytes live. A reference on the wire resolves to the value it
// names, so two views of one shared value have the same identity(). A view of something missing
// (a member that is not there, an index out of range, a default-constructed view) is a null view:
// every accessor answers as for a null Value.
class ValueView
{
public:
    struct Member;
    struct Entry;
    class ElementIterator;
    class MemberIterator;
    class EntryIterator;
    template<typename Iterator>
    class Range;

    ValueView() = default; // null view

    // False for a null view of something missing (a wire null is present).
    bool isPresent() const { return node != nullptr; }

    Value::Type type() const { return node ? Value::Type(node->typeByte()) : Value::Type::Null; }
    bool isUndefined() const { return type() == Value::Type::Undefined; }
    bool isNull() const { return type() == Value::Type::Null; }
    bool isNullish() const { return isNull() || isUndefined(); }
    bool isBoolean() const { return type() == Value::Type::Boolean; }
    bool isInteger() const { return type() == Value::Type::Integer; }
    bool isNumber() const { return type() == Value::Type::Number; }
    bool isNumeric() const { return isInteger() || isNumber(); }
    bool isString() const { return type() == Value::Type::String; }
    bool isDate() const { return type() == Value::Type::Date; }
    bool isArray() const { return type() == Value::Type::Array; }
    bool isObject() const { return type() == Value::Type::Object; }
    bool isByteArray() const { return type() == Value::Type::ByteArray; }
    bool isXmlDocument() const { return type() == Value::Type::XmlDocument; }
    bool isXml() const { return type() == Value::Type::Xml; }
    bool isVector() const;
    bool isDictionary() const { return type() == Value::Type::Dictionary; }
    bool isUnsupported() const { return type() == Value::Type::Unsupported; }
    bool isCompound() const;

    // Strict accessors as Value's: the stored value, or an empty default when the type differs.
    bool asBool() const { return isBoolean() && node->a != 0; }
    std::int32_t asInteger() const { return isInteger() ? std::int32_t(node->a) : 0; }
    double asNumber() const
    {
        if (isNumber())
            return std::bit_cast<double>(node->b);
        return isInteger() ? double(std::int32_t(node->a)) : 0.0;
    }
    // String, Xml and XmlDocument text.
    std::string_view asString() const
    {
        auto t = type();
        if (t == Value::Type::String || t == Value::Type::Xml || t == Value::Type::XmlDocument)
            return {node->text(), node->a};
        return {};
    }
    Value::Date asDate() const
    {
        return isDate() ? Value::Date{std::bit_cast<double>(node->b), 0} : Value::Date{};
    }
    std::span<const std::uint8_t> asByteArray() const
    {
        if (!isByteArray())
            return {};
        return {reinterpret_cast<const std::uint8_t *>(node->text()), node->a};
    }

    // Objects: class name (empty when anonymous), sealed members (the first sealedCount() of
    // members()), dynamic and externalizable traits, and the opaque body of an externalizable
    // class the codec does not know.
    std::string_view className() const;
    std::size_t sealedCount() const;
    bool isDynamic() const;
    bool isExternalizable() const;
    std::span<const std::uint8_t> externalBytes() const;
    // Vectors: fixed length; object vectors: the items' class ("*" for any).
    bool isFixed() const { return isVector() && node->has(DocumentNode::Fixed); }
    std::string_view vectorTypeName() const;
    // Dictionaries: weak keys.
    bool hasWeakKeys() const { return isDictionary() && node->has(DocumentNode::WeakKeys); }

    // As Value::size(): dense length, members, bytes, vector items or dictionary entries.
    std::size_t size() const;
    // Object member, associative array entry or dictionary entry with a string key; a null view
    // when missing. Walks the members in order, as Value::get() does.
    ValueView get(std::string_view key) const;
    bool contains(std::string_view key) const { return get(key).isPresent(); }
    // Dense array element or object vector item; a null view when out of range. Found by index
    // when every item takes one node, else by stepping over the subtrees before it: walk
    // elements() to visit them all.
    ValueView at(std::size_t index) const;

    Range<MemberIterator> members() const;     // object members
    Range<ElementIterator> elements() const;   // dense array elements, object vector items
    Range<MemberIterator> associative() const; // associative array entries
    Range<EntryIterator> dictionaryEntries() const;

    // Number vectors, read from the bytes; 0 out of range or of another type.
    std::int32_t intAt(std::size_t index) const;
    std::uint32_t uintAt(std::size_t index) const;
    double doubleAt(std::size_t index) const;

    // The node of a compound value (equal for every view of one shared value), nullptr for
    // inline values, as Value::identity().
    const void *identity() const { return isCompound() ? node : nullptr; }

    // The value as a tree, equal to what Reader decodes from the same bytes; a compound that
    // occurs more than once within it comes out as one shared payload.
    Value toValue() const;

private:
    friend class Document;
    ValueView(const Document *d, const DocumentNode *n) : doc(d), node(n) {}
    const DocumentNode *firstDense() const;
    std::uint32_t rawItem(std::size_t index, std::size_t itemSize) const;

    const Document *doc = nullptr;
    const DocumentNode *node = nullptr;
};

struct ValueView::Member
{
    std::string_view key;
    ValueView value;
};
struct ValueView::Entry
{
    ValueView key;
    ValueView value;
};

// Siblings in node order.
class ValueView::ElementIterator
{
public:
    ValueView operator*() const { return ValueView(doc, node->resolved()); }
    ElementIterator &operator++()
    {
        node = node->next();
        --left;
        return *this;
    }
    bool operator==(const ElementIterator &other) const { return left == other.left; }

private:
    friend class ValueView;
    ElementIterator(const Document *d, const DocumentNode *n, std::size_t count)
        : doc(d), node(n), left(count)
    {}
    const Document *doc;
    const DocumentNode *node;
    std::size_t left;
};

// Object members (sealed names from the traits, then key nodes) or associative entries.
class ValueView::MemberIterator
{
public:
    Member operator*() const
    {
        if (index < named)
            return {names[index], ValueView(doc, node->resolved())};
        return {std::string_view(node->text(), node->a), ValueView(doc, (node + 1)->resolved())};
    }
    MemberIterator &operator++()
    {
        node = index < named ? node->next() : (node + 1)->next();
        ++index;
        return *this;
    }
    bool operator==(const MemberIterator &other) const { return index == other.index; }

private:
    friend class ValueView;
    MemberIterator(const Document *d, const DocumentNode *n, const std::string_view *ns,
                   std::size_t nameCount, std::size_t start)
        : doc(d), node(n), names(ns), named(nameCount), index(start)
    {}
    const Document *doc;
    const DocumentNode *node;
    const std::string_view *names;
    std::size_t named;
    std::size_t index;
};

// Dictionary entries.
class ValueView::EntryIterator
{
public:
    Entry operator*() const
    {
        return {ValueView(doc, node->resolved()), ValueView(doc, node->next()->resolved())};
    }
    EntryIterator &operator++()
    {
        node = node->next()->next();
        --left;
        return *this;
    }
    bool operator==(const EntryIterator &other) const { return left == other.left; }

private:
    friend class ValueView;
    EntryIterator(const Document *d, const DocumentNode *n, std::size_t count)
        : doc(d), node(n), left(count)
    {}
    const Document *doc;
    const DocumentNode *node;
    std::size_t left;
};

template<typename Iterator>
class ValueView::Range
{
public:
    Range(Iterator b, Iterator e) : first(b), last(e) {}
    Iterator begin() const { return first; }
    Iterator end() const { return last; }

private:
    Iterator first;
    Iterator last;
};

} // namespace rtmp::amf
