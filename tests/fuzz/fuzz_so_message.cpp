// Shared-object message bodies of both encodings. What decodes is encoded again; from then on
// decoding and encoding must be a fixed point.

#include "RtmpFuzzSupport.h"

#include "rtmp/Messages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const bool amf3 = data[0] & 1;
    rtmp::RawMessage message;
    message.type =
        uint8_t(amf3 ? rtmp::MessageType::SharedObjectAmf3 : rtmp::MessageType::SharedObjectAmf0);
    message.payload.assign(data + 1, data + size);
    const auto decoded = rtmp::decodeSharedObject(message);
    if (!decoded)
        return 0;
    for (const auto &event : decoded->events) {
        if (rtmpfuzz::holdsExternalBytes(event.value) ||
            rtmpfuzz::anyExternalBytes(event.arguments))
            return 0;
    }
    const auto encoding = amf3 ? rtmp::AmfEncoding::Amf3 : rtmp::AmfEncoding::Amf0;
    const auto first = rtmp::encodeSharedObject(decoded.value(), encoding);
    if (!first)
        return 0; // e.g. a value nested as deep as the limit allows, plus the switch
    const auto second = rtmp::decodeSharedObject(first.value());
    if (!second)
        rtmpfuzz::invariantBroken();
    const auto again = rtmp::encodeSharedObject(second.value(), encoding);
    if (!again || again->payload != first->payload)
        rtmpfuzz::invariantBroken();
    const auto third = rtmp::decodeSharedObject(again.value());
    if (!third || !(third.value() == second.value()))
        rtmpfuzz::invariantBroken();
    return 0;
}
