#include "tests/driver/failure.h"

#include <windows.h>

#include "tests/driver/utf8.h"

namespace driver {

void Fail(const std::string& text) { throw Failure{text}; }

void FailCall(const std::string& call, const std::string& argument) {
  DWORD code = GetLastError();
  wchar_t* message = nullptr;
  DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  std::wstring system = n > 0 && message ? std::wstring(message, n) : L"unknown error";
  LocalFree(message);
  while (!system.empty() &&
         (system.back() == L'\n' || system.back() == L'\r' || system.back() == L' ')) {
    system.pop_back();
  }
  Fail(call + "(" + argument + "): " + Utf8(system) + " (" + std::to_string(code) + ")");
}

}  // namespace driver
