#include "platform/fs/fs.h"

#include <windows.h>

#include <optional>

#include "platform/win/handles.h"
#include "platform/win/win.h"

namespace fs {
namespace {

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
      return win::Narrow(buffer);
    }
    buffer.assign(n, L'\0');
  }
}

std::optional<std::string> FullPath(std::string_view name) {
  std::optional<std::wstring> wide = win::WideExact(name);
  if (!wide) return std::nullopt;
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD n =
        GetFullPathNameW(wide->c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    // 0 is a failure (Wine's answer to an empty name); a result at least as large as the
    // buffer is the size needed, terminator included, and a relative name may need more by
    // the next call when the current directory changed in between, so ask until it fits.
    if (n == 0) return std::nullopt;
    if (n < buffer.size()) {
      buffer.resize(n);
      return win::Narrow(buffer);
    }
    buffer.assign(n, L'\0');
  }
}

bool ChangeDirectory(std::string_view name) {
  std::optional<std::wstring> wide = win::WideExact(name);
  if (!wide || wide->empty()) return false;
  ScopedErrorMode quiet(SEM_FAILCRITICALERRORS);
  return SetCurrentDirectoryW(wide->c_str()) != 0;
}

bool MakeDirectory(std::string_view name) {
  std::optional<std::wstring> wide = win::WideExact(name);
  if (!wide || wide->empty()) return false;
  return CreateDirectoryW(wide->c_str(), nullptr) != 0;
}

bool FileExists(std::string_view name) {
  std::optional<std::wstring> wide = win::WideExact(name);
  if (!wide || wide->empty()) return false;
  // FindFirstFileW takes a pattern: "*" and "?", and "<", ">" and '"' as the file systems'
  // own wildcards, would match other files. No file name holds any of them, so a name that
  // does names no file.
  if (wide->find_first_of(L"*?<>\"") != std::wstring::npos) return false;
  WIN32_FIND_DATAW data;
  const win::UniqueFind found(FindFirstFileW(wide->c_str(), &data));
  if (!found) return false;
  constexpr DWORD kNotPlain =
      FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  return (data.dwFileAttributes & kNotPlain) == 0;
}

bool EraseFile(std::string_view name) {
  std::optional<std::wstring> wide = win::WideExact(name);
  if (!wide || wide->empty()) return false;
  return DeleteFileW(wide->c_str()) != 0;
}

}  // namespace fs
