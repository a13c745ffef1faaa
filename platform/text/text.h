// UTF-8 text operations and the conversion to and from UTF-16 at Windows calls.
#pragma once

#include <string>
#include <string_view>

namespace text {

// The runtime's trim: blanks, tabs, carriage returns and line feeds go from the start,
// only blanks from the end.
std::string Trim(std::string_view s);

// Upper case for a to z only; every other byte, those of non-ASCII characters included,
// stays as it is.
std::string Upper(std::string_view s);

// UTF-16 as Windows takes it (wchar_t is 16 bits there); char16_t elsewhere.
std::u16string ToUtf16(std::string_view utf8);
std::string FromUtf16(std::u16string_view utf16);

}  // namespace text
