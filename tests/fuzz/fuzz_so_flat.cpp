// Shared-object bodies read by SharedObjectReader against decodeSharedObject(): the same
// verdict, and when both accept, the same events. What the reader read is then written again
// by SharedObjectWriter, which must make the bytes encodeSharedObject() makes of the tree.
//
// First byte: bit 0 picks type 16 over 19, bits 1-2 a set of tight Limits.

#include "RtmpFuzzSupport.h"

#include "rtmp/Messages.h"
#include "rtmp/SharedObjectReader.h"
#include "rtmp/SharedObjectWriter.h"

#include <bit>

namespace {

rtmp::Limits limitsFor(uint8_t selector)
{
    rtmp::Limits limits;
    switch ((selector >> 1) & 3) {
    case 1:
        limits.maxStringLength = 8;
        limits.maxValuesPerMessage = 3;
        break;
    case 2:
        limits.maxStringReferences = 1;
        limits.maxStringBytesPerMessage = 16;
        limits.maxNestingDepth = 3;
        break;
    case 3:
        limits.maxStringReferences = 0;
        limits.maxObjectReferences = 1;
        break;
    default:
        break;
    }
    return limits;
}

void check(bool condition)
{
    if (!condition)
        rtmpfuzz::invariantBroken();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const bool amf3 = data[0] & 1;
    const rtmp::Limits limits = limitsFor(data[0]);
    rtmp::RawMessage message;
    message.type =
        uint8_t(amf3 ? rtmp::MessageType::SharedObjectAmf3 : rtmp::MessageType::SharedObjectAmf0);
    message.payload.assign(data + 1, data + size);

    // One reader per set of Limits, reused from input to input as the engine reuses it.
    static rtmp::SharedObjectReader readers[4] = {
        rtmp::SharedObjectReader(limitsFor(0)), rtmp::SharedObjectReader(limitsFor(2)),
        rtmp::SharedObjectReader(limitsFor(4)), rtmp::SharedObjectReader(limitsFor(6))};
    rtmp::SharedObjectReader &reader = readers[(data[0] >> 1) & 3];

    const auto tree = rtmp::decodeSharedObject(message, limits);
    const bool read = reader.parse(message);
    check(read == tree.ok());
    check(read == reader.errorText().empty());
    if (!read)
        return 0;
    check(reader.toMessage() == tree.value());
    for (const auto &event : reader.events()) {
        const auto value = event.value();
        check(event.valueType() == value.type());
        check(event.textValue() == value.asString());
        check(std::bit_cast<uint64_t>(event.number()) == std::bit_cast<uint64_t>(value.asNumber()));
        check(event.integer() == value.asInteger());
        check(event.boolean() == value.asBool());
    }

    const auto encoding = amf3 ? rtmp::AmfEncoding::Amf3 : rtmp::AmfEncoding::Amf0;
    const auto encoded = rtmp::encodeSharedObject(tree.value(), encoding, limits);
    static rtmp::SharedObjectWriter writers[4] = {
        rtmp::SharedObjectWriter(limitsFor(0)), rtmp::SharedObjectWriter(limitsFor(2)),
        rtmp::SharedObjectWriter(limitsFor(4)), rtmp::SharedObjectWriter(limitsFor(6))};
    rtmp::SharedObjectWriter &writer = writers[(data[0] >> 1) & 3];
    bool written = writer.start(encoding, reader.name(), reader.version(), reader.persistent());
    for (const auto &event : reader.events())
        written = writer.writeEvent(event) && written;
    check(written == encoded.ok());
    if (written) {
        const auto bytes = writer.bytes();
        check(bytes.size() == encoded->payload.size() &&
              std::equal(bytes.begin(), bytes.end(), encoded->payload.begin()));
    }
    return 0;
}
