#include "platform/win/win.h"

#include <windows.h>

#include <cstdio>

#include "platform/error/error.h"
#include "platform/text/text.h"

namespace win {

std::wstring Wide(std::string_view utf8) {
  std::u16string u = text::ToUtf16(utf8);
  return std::wstring(u.begin(), u.end());
}

std::optional<std::wstring> WideExact(std::string_view utf8) {
  if (utf8.find('\0') != std::string_view::npos) return std::nullopt;
  std::optional<std::u16string> u = text::ToUtf16Strict(utf8);
  if (!u) return std::nullopt;
  return std::wstring(u->begin(), u->end());
}

std::string Narrow(std::wstring_view utf16) {
  return text::FromUtf16(
      std::u16string_view(reinterpret_cast<const char16_t*>(utf16.data()), utf16.size()));
}

std::string SystemMessage(unsigned long code) {
  wchar_t* message = nullptr;
  DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  std::wstring text(message != nullptr ? message : L"", message != nullptr ? n : 0);
  LocalFree(message);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
    text.pop_back();
  }
  return Narrow(text);
}

std::string FailedCall(std::string_view call, std::string_view argument, unsigned long error) {
  return error::DescribeFailure(call, argument, SystemMessage(error),
                                "error " + std::to_string(error));
}

std::string FailedComCall(std::string_view call, std::string_view argument, long hresult,
                          std::string_view description) {
  char code[32];
  std::snprintf(code, sizeof code, "HRESULT 0x%08lX", static_cast<unsigned long>(hresult));
  const std::string message = description.empty()
                                  ? SystemMessage(static_cast<unsigned long>(hresult))
                                  : std::string(description);
  return error::DescribeFailure(call, argument, message, code);
}

}  // namespace win
