// UTF-8 text operations and the conversion to and from UTF-16 at Windows calls.
// Lengths, positions and codes count the bytes of the UTF-8 form; positions start at 1,
// as the installer's routines count them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace text {

// The runtime's trim: blanks, tabs, carriage returns and line feeds go from the start,
// only blanks from the end.
std::string Trim(std::string_view s);

// Upper case for a to z only; every other byte, those of non-ASCII characters included,
// stays as it is.
std::string Upper(std::string_view s);

// The first count bytes of s; the whole of s when it is shorter.
std::string_view Left(std::string_view s, size_t count);

// Whether needle occurs in s, byte for byte. An empty needle is found nowhere.
bool Contains(std::string_view s, std::string_view needle);

// The value (0 to 255) of the byte at position (from 1); 0 outside s.
int Code(std::string_view s, size_t position);

// UTF-16 as Windows takes it (wchar_t is 16 bits there); char16_t elsewhere.
// ToUtf16 puts U+FFFD for each byte sequence that is not UTF-8 (overlong forms, encoded
// surrogates and values past U+10FFFF included); ToUtf16Strict refuses such text instead,
// for names that must reach Windows unchanged or not at all.
std::u16string ToUtf16(std::string_view utf8);
std::optional<std::u16string> ToUtf16Strict(std::string_view utf8);
// An unpaired surrogate becomes U+FFFD.
std::string FromUtf16(std::u16string_view utf16);

}  // namespace text
