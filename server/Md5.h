#pragma once

#include <string>
#include <string_view>

namespace md5 {

// 32 lower-case hexadecimal digits of the MD5 digest of the bytes.
std::string hex(std::string_view bytes);

} // namespace md5
