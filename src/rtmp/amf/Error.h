#pragma once

#include <cstddef>

namespace rtmp::amf {

enum class ErrorCode {
    Truncated,          // the value needs more bytes than there are
    UnknownMarker,      // a type marker that neither encoding defines (or a reserved one)
    NestingTooDeep,     // Limits::maxNestingDepth
    StringTooLong,      // Limits::maxStringLength
    CollectionTooLong,  // Limits::maxCollectionLength or more elements than bytes left
    BadReference,       // out of range, or to a value still being read (a cycle)
    ReferenceTableFull, // Limits::max*References
    TooManyValues,      // Limits::maxValuesPerMessage
    TooManyStringBytes, // Limits::maxStringBytesPerMessage
    TrailingBytes,      // bytes left after the one value that was asked for
    NotEncodable,       // the writer cannot express the value in the asked encoding
};

// Where reading stopped (byte offset from the start of the input; for the writer, the offset
// in its output at which the value would have stood).
struct Error
{
    ErrorCode code = ErrorCode::Truncated;
    std::size_t offset = 0;
};

const char *errorText(ErrorCode code);

} // namespace rtmp::amf
