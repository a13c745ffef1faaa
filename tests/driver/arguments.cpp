#include "tests/driver/arguments.h"

#include <cwchar>

#include "tests/driver/failure.h"
#include "tests/driver/utf8.h"
#include "tests/driver/window_info.h"

namespace driver {

std::wstring Unhex(const std::wstring& hex) {
  if (hex.size() % 2 != 0) Fail("odd hex text");
  std::string bytes;
  for (size_t i = 0; i < hex.size(); i += 2) {
    wchar_t pair[3] = {hex[i], hex[i + 1], 0};
    wchar_t* end = nullptr;
    long b = std::wcstol(pair, &end, 16);
    if (*end != 0) Fail("bad hex text");
    bytes.push_back(static_cast<char>(b));
  }
  return Wide(bytes);
}

long long Number(const std::wstring& arg) {
  wchar_t* end = nullptr;
  long long v = std::wcstoll(arg.c_str(), &end, 10);
  if (arg.empty() || *end != 0) Fail("not a number: " + Utf8(arg));
  return v;
}

HWND WindowArg(const std::wstring& arg) {
  HWND hwnd = reinterpret_cast<HWND>(static_cast<INT_PTR>(Number(arg)));
  if (!IsWindow(hwnd)) Fail("window gone");
  return hwnd;
}

HWND ControlArg(HWND top, const std::wstring& arg) {
  long long id = Number(arg);
  for (HWND child : ChildrenOf(top)) {
    if (GetDlgCtrlID(child) == id) return child;
  }
  Fail("no control with ID " + Utf8(arg));
}

}  // namespace driver
