/*
 * Maps an ErrorCode to a short English phrase; the result is a string literal, so callers neither
 * free it nor worry about its lifetime.
 */
#include "rtmp/amf/Error.h"

namespace rtmp::amf {

const char *errorText(ErrorCode code)
{
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // out a code added without a text.
    switch (code) {
    case ErrorCode::Truncated:
        return "truncated value";
    case ErrorCode::UnknownMarker:
        return "unknown type marker";
    case ErrorCode::NestingTooDeep:
        return "values nested too deeply";
    case ErrorCode::StringTooLong:
        return "string too long";
    case ErrorCode::CollectionTooLong:
        return "collection too long";
    case ErrorCode::BadReference:
        return "invalid reference";
    case ErrorCode::ReferenceTableFull:
        return "too many referenced values";
    case ErrorCode::TooManyValues:
        return "too many values in one message";
    case ErrorCode::TooManyStringBytes:
        return "too much text in one message";
    case ErrorCode::TrailingBytes:
        return "bytes left after the value";
    case ErrorCode::NotEncodable:
        return "value cannot be encoded";
    }
    return "unknown error";
}

} // namespace rtmp::amf
