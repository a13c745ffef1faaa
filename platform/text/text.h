// UTF-8 text operations and the conversion to and from UTF-16 at Windows calls.
#pragma once

#include <string>
#include <string_view>

namespace text {

// UTF-16 as Windows takes it (wchar_t is 16 bits there); char16_t elsewhere.
std::u16string ToUtf16(std::string_view utf8);
std::string FromUtf16(std::u16string_view utf16);

}  // namespace text
