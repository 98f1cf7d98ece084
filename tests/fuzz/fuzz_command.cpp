// Command (20, 17) and data (18, 15) bodies. What decodes is encoded again; from then on
// decoding and encoding must be a fixed point.

#include "RtmpFuzzSupport.h"

#include "rtmp/Messages.h"

// The first byte is a selector: bit 0 picks AMF3 over AMF0 and bit 1 a data message over a
// command; the rest is the payload. A first byte of 3 thus tests type 15, and 0 tests type 20.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    using rtmp::MessageType;
    const bool amf3 = data[0] & 1;
    const bool isData = data[0] & 2;
    const auto encoding = amf3 ? rtmp::AmfEncoding::Amf3 : rtmp::AmfEncoding::Amf0;
    rtmp::RawMessage message;
    message.payload.assign(data + 1, data + size);
    if (isData) {
        message.type = uint8_t(amf3 ? MessageType::DataAmf3 : MessageType::DataAmf0);
        const auto decoded = rtmp::decodeData(message);
        if (!decoded || rtmpfuzz::anyExternalBytes(decoded->values))
            return 0;
        const auto first = rtmp::encodeData(decoded.value(), encoding);
        // The encoder may refuse what the decoder took, so this is no failure. Once it has made
        // bytes, every later step has to succeed.
        if (!first)
            return 0;
        const auto second = rtmp::decodeData(first.value());
        if (!second)
            rtmpfuzz::invariantBroken();
        const auto again = rtmp::encodeData(second.value(), encoding);
        // The comparison is with the first encoding, not with the input, which may spell the same
        // values in another way.
        if (!again || again->payload != first->payload)
            rtmpfuzz::invariantBroken();
        return 0;
    }
    message.type = uint8_t(amf3 ? MessageType::CommandAmf3 : MessageType::CommandAmf0);
    const auto decoded = rtmp::decodeCommand(message);
    if (!decoded || rtmpfuzz::anyExternalBytes(decoded->arguments) ||
        rtmpfuzz::holdsExternalBytes(decoded->commandObject))
        return 0;
    const auto first = rtmp::encodeCommand(decoded.value(), encoding);
    if (!first)
        return 0;
    const auto second = rtmp::decodeCommand(first.value());
    if (!second)
        rtmpfuzz::invariantBroken();
    const auto again = rtmp::encodeCommand(second.value(), encoding);
    if (!again || again->payload != first->payload)
        rtmpfuzz::invariantBroken();
    const auto third = rtmp::decodeCommand(again.value());
    // The payloads are equal by now, so a difference here would come from the decoder or from the
    // message's other fields.
    if (!third || !(third.value() == second.value()))
        rtmpfuzz::invariantBroken();
    return 0;
}
