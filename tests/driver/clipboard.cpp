#include "tests/driver/clipboard.h"

#include <windows.h>

#include <cstring>

#include "tests/driver/failure.h"

namespace driver {

void SetClipboardText(const std::wstring& text) {
  if (!OpenClipboard(nullptr)) FailCall("OpenClipboard", "");
  EmptyClipboard();
  size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (!mem) {
    DWORD error = GetLastError();
    CloseClipboard();
    SetLastError(error);
    FailCall("GlobalAlloc", std::to_string(bytes) + " bytes");
  }
  std::memcpy(GlobalLock(mem), text.c_str(), bytes);
  GlobalUnlock(mem);
  bool ok = SetClipboardData(CF_UNICODETEXT, mem) != nullptr;
  DWORD error = GetLastError();
  CloseClipboard();
  SetLastError(error);
  if (!ok) FailCall("SetClipboardData", "CF_UNICODETEXT");
}

std::optional<std::wstring> ClipboardText() {
  if (!OpenClipboard(nullptr)) FailCall("OpenClipboard", "");
  std::optional<std::wstring> text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    text = static_cast<const wchar_t*>(GlobalLock(data));
    GlobalUnlock(data);
  }
  CloseClipboard();
  return text;
}

}  // namespace driver
