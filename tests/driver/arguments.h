// The command line's codec: texts are hex-encoded UTF-8 so that no code page comes between,
// numbers are decimal, windows are given by their handle and controls by their control ID.
#pragma once

#include <windows.h>

#include <string>

namespace driver {

std::wstring Unhex(const std::wstring& hex);
long long Number(const std::wstring& arg);
HWND WindowArg(const std::wstring& arg);
HWND ControlArg(HWND top, const std::wstring& arg);

}  // namespace driver
