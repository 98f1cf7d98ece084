/*
 * Converts a user control message to and from its big-endian body, where the event number in the
 * first two bytes decides how much must follow.
 */
#include "rtmp/UserControl.h"

#include "rtmp/Wire.h"

namespace rtmp {

std::vector<uint8_t> UserControl::encode() const
{
    const bool withLength = event == UserControlEvent::SetBufferLength;
    // Two bytes of event and four of value make 6; the buffer length adds four more.
    std::vector<uint8_t> out(withLength ? 10 : 6);
    wire::writeU16(out.data(), uint16_t(event));
    wire::writeU32(out.data() + 2, value);
    if (withLength)
        wire::writeU32(out.data() + 6, bufferLengthMs);
    return out;
}

std::optional<UserControl> UserControl::decode(std::span<const uint8_t> body)
{
    if (body.size() < 2)
        return std::nullopt;
    UserControl control;
    // Any 16-bit number is valid in this enum, so unknown events survive the cast and reach the
    // default case. There a body under six bytes leaves value at 0.
    control.event = UserControlEvent(wire::readU16(body.data()));
    switch (control.event) {
    case UserControlEvent::StreamBegin:
    case UserControlEvent::StreamEof:
    case UserControlEvent::StreamDry:
    case UserControlEvent::StreamIsRecorded:
    case UserControlEvent::PingRequest:
    case UserControlEvent::PingResponse:
        if (body.size() < 6)
            return std::nullopt;
        control.value = wire::readU32(body.data() + 2);
        break;
    case UserControlEvent::SetBufferLength:
        if (body.size() < 10)
            return std::nullopt;
        control.value = wire::readU32(body.data() + 2);
        control.bufferLengthMs = wire::readU32(body.data() + 6);
        break;
    default:
        if (body.size() >= 6)
            control.value = wire::readU32(body.data() + 2);
        break;
    }
    return control;
}

} // namespace rtmp
