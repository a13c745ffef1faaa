#include "platform/fs/fs.h"

#include <windows.h>

#include <optional>

#include "platform/text/text.h"

namespace fs {
namespace {

// The UTF-16 form of a name, or nothing when the name cannot reach Windows unchanged:
// a byte sequence that is not UTF-8 would be altered by the conversion, and a NUL would cut
// the name short. Such a name is refused rather than silently turned into another one.
std::optional<std::wstring> WideName(std::string_view name) {
  if (name.find('\0') != std::string_view::npos) return std::nullopt;
  std::optional<std::u16string> wide = text::ToUtf16Strict(name);
  if (!wide) return std::nullopt;
  return std::wstring(wide->begin(), wide->end());
}

// Restores the process's error mode when the attempt is over, whichever way it ends.
class ScopedErrorMode {
 public:
  explicit ScopedErrorMode(UINT mode) : old_(SetErrorMode(mode)) {}
  ~ScopedErrorMode() { SetErrorMode(old_); }
  ScopedErrorMode(const ScopedErrorMode&) = delete;
  ScopedErrorMode& operator=(const ScopedErrorMode&) = delete;

 private:
  UINT old_;
};


}  // namespace

std::string CurrentDirectory() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (n == 0) return std::string();
    // A result at least as large as the buffer is the size needed, terminator included;
    // the directory may also have grown between two calls, so ask again until it fits.
    if (n < buffer.size()) {
      buffer.resize(n);
      return text::FromUtf16(std::u16string(buffer.begin(), buffer.end()));
    }
    buffer.assign(n, L'\0');
  }
}

bool ChangeDirectory(std::string_view name) {
  std::optional<std::wstring> wide = WideName(name);
  if (!wide || wide->empty()) return false;
  ScopedErrorMode quiet(SEM_FAILCRITICALERRORS);
  return SetCurrentDirectoryW(wide->c_str()) != 0;
}

bool MakeDirectory(std::string_view name) {
  std::optional<std::wstring> wide = WideName(name);
  if (!wide || wide->empty()) return false;
  return CreateDirectoryW(wide->c_str(), nullptr) != 0;
}

bool FileExists(std::string_view name) {
  std::optional<std::wstring> wide = WideName(name);
  if (!wide || wide->empty()) return false;
  // FindFirstFileW takes a pattern: "*" and "?", and "<", ">" and '"' as the file systems'
  // own wildcards, would match other files. No file name holds any of them, so a name that
  // does names no file.
  if (wide->find_first_of(L"*?<>\"") != std::wstring::npos) return false;
  WIN32_FIND_DATAW data;
  HANDLE found = FindFirstFileW(wide->c_str(), &data);
  if (found == INVALID_HANDLE_VALUE) return false;
  FindClose(found);
  constexpr DWORD kNotPlain =
      FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  return (data.dwFileAttributes & kNotPlain) == 0;
}

bool EraseFile(std::string_view name) {
  std::optional<std::wstring> wide = WideName(name);
  if (!wide || wide->empty()) return false;
  return DeleteFileW(wide->c_str()) != 0;
}

}  // namespace fs
