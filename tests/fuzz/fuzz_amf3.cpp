// Reads a body of AMF3 values; what decodes must write back and read again to the same values
// and the same bytes.

#include "rtmp/amf/Reader.h"
#include "rtmp/amf/Writer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

using namespace rtmp::amf;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Reader reader(std::span<const std::uint8_t>(data, size));
    auto values = reader.readAmf3Sequence();
    if (!values.ok()) {
        if (values.error().offset > size)
            std::abort();
        return 0;
    }
    Writer writer;
    for (const Value &value : *values) {
        if (!writer.writeAmf3(value).ok())
            std::abort();
    }
    Reader again(writer.bytes());
    auto reread = again.readAmf3Sequence();
    if (!reread.ok() || *reread != *values)
        std::abort();
    Writer second;
    for (const Value &value : *reread) {
        if (!second.writeAmf3(value).ok())
            std::abort();
    }
    if (second.bytes() != writer.bytes())
        std::abort();
    return 0;
}
