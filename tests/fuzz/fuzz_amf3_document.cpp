// The flat reading form against the tree decoder on the same bytes: both accept or both refuse
// with the same error at the same offset, and every value the document holds builds the tree
// the Reader made. Every view is walked with every accessor, so that each node is read.

#include "rtmp/amf/Document.h"
#include "rtmp/amf/Reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

using namespace rtmp::amf;

namespace {

std::size_t sink = 0;

void walk(const ValueView &view, int depth)
{
    // Nesting is bounded by the limits, references included; the guard only keeps a broken
    // invariant from looking like a stack overflow.
    if (depth > 64)
        std::abort();
    sink += std::size_t(view.type()) + view.asBool() + std::size_t(view.asInteger()) +
            std::size_t(view.asNumber() == 0) + view.asString().size() +
            std::size_t(view.asDate().milliseconds == 0) + view.asByteArray().size() +
            view.className().size() + view.sealedCount() + view.isDynamic() +
            view.isExternalizable() + view.externalBytes().size() + view.isFixed() +
            view.vectorTypeName().size() + view.hasWeakKeys() + view.size() +
            (view.identity() != nullptr) + view.isPresent();
    for (std::size_t i = 0; i <= view.size() && i < 8; ++i)
        sink += std::size_t(view.intAt(i)) + view.uintAt(i) + std::size_t(view.doubleAt(i) == 0) +
                std::size_t(view.at(i).type());
    for (const auto &member : view.members()) {
        sink += member.key.size();
        if (!view.get(member.key).isPresent())
            std::abort();
        walk(member.value, depth + 1);
    }
    for (const auto &member : view.associative()) {
        sink += member.key.size();
        if (!view.get(member.key).isPresent())
            std::abort();
        walk(member.value, depth + 1);
    }
    std::size_t items = 0;
    for (ValueView item : view.elements()) {
        if (view.at(items).identity() != item.identity() || view.at(items).type() != item.type())
            std::abort();
        walk(item, depth + 1);
        ++items;
    }
    if ((view.isArray() || view.type() == Value::Type::ObjectVector) && items != view.size())
        std::abort();
    for (const auto &entry : view.dictionaryEntries()) {
        walk(entry.key, depth + 1);
        walk(entry.value, depth + 1);
    }
    sink += view.get("").isPresent() + view.get("source").isPresent();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::span<const std::uint8_t> bytes(data, size);
    // Small limits as well as the defaults, so that every bound is reached.
    rtmp::Limits small;
    small.maxNestingDepth = 6;
    small.maxStringLength = 40;
    small.maxCollectionLength = 12;
    small.maxStringReferences = 6;
    small.maxObjectReferences = 8;
    small.maxTraitReferences = 3;
    small.maxValuesPerMessage = 60;
    small.maxStringBytesPerMessage = 200;
    // As a connection keeps one: storage left from earlier inputs.
    static Document reusedDefault;
    static Document reusedSmall(small);
    const rtmp::Limits defaults;
    for (int round = 0; round < 2; ++round) {
        const rtmp::Limits &limits = round ? small : defaults;
        Document fresh(limits);
        Document &reused = round ? reusedSmall : reusedDefault;
        Document &document = size % 2 ? fresh : reused;
        Reader reader(bytes, limits);
        auto values = reader.readAmf3Sequence();
        auto parsed = document.parseAmf3Sequence(bytes);
        if (parsed.ok() != values.ok())
            std::abort();
        if (!values.ok()) {
            if (parsed.error().code != values.error().code ||
                parsed.error().offset != values.error().offset || document.size() != 0)
                std::abort();
        } else {
            if (document.size() != values->size())
                std::abort();
            for (std::size_t i = 0; i < values->size(); ++i) {
                walk(document.at(i), 0);
                if (!(document.at(i).toValue() == values->at(i)))
                    std::abort();
            }
        }
        // The one-value form against decodeAmf3.
        auto one = Reader::decodeAmf3(bytes, limits);
        auto parsedOne = document.parseAmf3(bytes);
        if (parsedOne.ok() != one.ok())
            std::abort();
        if (!one.ok()) {
            if (parsedOne.error().code != one.error().code ||
                parsedOne.error().offset != one.error().offset)
                std::abort();
        } else if (!(document.root().toValue() == *one)) {
            std::abort();
        }
    }
    return 0;
}
