#pragma once

#include <cstdint>
#include <string_view>

// Type markers of both encodings and the externalizable classes whose body the codec knows.
namespace rtmp::amf::markers {

namespace amf0 {
constexpr std::uint8_t Number = 0x00;
constexpr std::uint8_t Boolean = 0x01;
constexpr std::uint8_t String = 0x02;
constexpr std::uint8_t Object = 0x03;
constexpr std::uint8_t MovieClip = 0x04; // reserved
constexpr std::uint8_t Null = 0x05;
constexpr std::uint8_t Undefined = 0x06;
constexpr std::uint8_t Reference = 0x07;
constexpr std::uint8_t EcmaArray = 0x08;
constexpr std::uint8_t ObjectEnd = 0x09;
constexpr std::uint8_t StrictArray = 0x0A;
constexpr std::uint8_t Date = 0x0B;
constexpr std::uint8_t LongString = 0x0C;
constexpr std::uint8_t Unsupported = 0x0D;
constexpr std::uint8_t RecordSet = 0x0E; // reserved
constexpr std::uint8_t XmlDocument = 0x0F;
constexpr std::uint8_t TypedObject = 0x10;
constexpr std::uint8_t SwitchToAmf3 = 0x11;
} // namespace amf0

namespace amf3 {
constexpr std::uint8_t Undefined = 0x00;
constexpr std::uint8_t Null = 0x01;
constexpr std::uint8_t False = 0x02;
constexpr std::uint8_t True = 0x03;
constexpr std::uint8_t Integer = 0x04;
constexpr std::uint8_t Double = 0x05;
constexpr std::uint8_t String = 0x06;
constexpr std::uint8_t XmlDocument = 0x07;
constexpr std::uint8_t Date = 0x08;
constexpr std::uint8_t Array = 0x09;
constexpr std::uint8_t Object = 0x0A;
constexpr std::uint8_t Xml = 0x0B;
constexpr std::uint8_t ByteArray = 0x0C;
constexpr std::uint8_t IntVector = 0x0D;
constexpr std::uint8_t UIntVector = 0x0E;
constexpr std::uint8_t DoubleVector = 0x0F;
constexpr std::uint8_t ObjectVector = 0x10;
constexpr std::uint8_t Dictionary = 0x11;

constexpr std::int32_t IntegerMin = -(1 << 28);
constexpr std::int32_t IntegerMax = (1 << 28) - 1;
constexpr std::uint32_t U29Max = (1u << 29) - 1;
// Longest length or count a U29 header can carry beside its reference flag.
constexpr std::uint32_t LengthMax = (1u << 28) - 1;
} // namespace amf3

// Externalizable classes of the Flex messaging library whose body is one AMF3 value.
inline bool isWrapperClass(std::string_view className)
{
    return className == "flex.messaging.io.ArrayCollection" ||
           className == "flex.messaging.io.ArrayList" ||
           className == "flex.messaging.io.ObjectProxy";
}

} // namespace rtmp::amf::markers
