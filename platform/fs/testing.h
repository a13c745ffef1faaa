// Test support for code that works on the real file system under Wine: a folder tree of
// the test's own under C:\, a drive letter of its own that maps to such a folder, and small
// probes that look at the file system without going through the layer under test.
#pragma once

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/text.h"

namespace fs::testing {

inline std::wstring Wide(std::string_view utf8) {
  std::u16string w = text::ToUtf16(utf8);
  return std::wstring(w.begin(), w.end());
}

inline std::string Narrow(std::wstring_view wide) {
  return text::FromUtf16(std::u16string(wide.begin(), wide.end()));
}

inline DWORD Attributes(std::string_view path) { return GetFileAttributesW(Wide(path).c_str()); }

inline bool IsFolder(std::string_view path) {
  DWORD a = Attributes(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

inline bool IsFile(std::string_view path) {
  DWORD a = Attributes(path);
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

inline bool Absent(std::string_view path) { return Attributes(path) == INVALID_FILE_ATTRIBUTES; }

// Writes a file with the given content and attributes; true when it was written.
inline bool WriteFile(std::string_view path, std::string_view content,
                      DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
  HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  BOOL ok = ::WriteFile(h, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
  CloseHandle(h);
  return ok && written == content.size();
}

inline std::string ReadFile(std::string_view path) {
  HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "<unreadable>";
  std::string out;
  char buffer[4096];
  DWORD n = 0;
  while (::ReadFile(h, buffer, sizeof buffer, &n, nullptr) && n > 0) out.append(buffer, n);
  CloseHandle(h);
  return out;
}

// The names in a folder as the file system spells them, sorted; "." and ".." left out.
inline std::vector<std::string> Names(std::string_view folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileW(Wide(std::string(folder) + "\\*").c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    std::wstring_view name = data.cFileName;
    if (name != L"." && name != L"..") names.push_back(Narrow(name));
  } while (FindNextFileW(h, &data));
  FindClose(h);
  std::sort(names.begin(), names.end());
  return names;
}

inline void RemoveTree(const std::wstring& path) {
  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileW((path + L"\\*").c_str(), &data);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = data.cFileName;
      if (name == L"." || name == L"..") continue;
      std::wstring child = path + L"\\" + name;
      SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(child);
      } else {
        DeleteFileW(child.c_str());
      }
    } while (FindNextFileW(h, &data));
    FindClose(h);
  }
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  RemoveDirectoryW(path.c_str());
}

// A folder of the test's own under C:\, with a name no other test process uses; removed
// with everything in it at the end.
class TempTree {
 public:
  TempTree() {
    static std::atomic<int> serial{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
      path_ = "C:\\zunta-test-" + std::to_string(GetCurrentProcessId()) + "-" +
              std::to_string(GetTickCount64()) + "-" + std::to_string(serial++);
      if (CreateDirectoryW(Wide(path_).c_str(), nullptr)) return;
    }
    path_.clear();
  }
  ~TempTree() {
    if (!path_.empty()) RemoveTree(Wide(path_));
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  bool ok() const { return !path_.empty(); }
  // The folder, without a trailing "\".
  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + "\\" + std::string(name); }

 private:
  std::string path_;
};

// A drive letter that maps to a fresh folder of the test's own, so that a test can work in a
// drive root with nothing else in it. Wine keeps its drives as links in the prefix's
// dosdevices folder, read on every access; DefineDosDevice does not reach the file system
// there, so the link is made with ln, which Wine can start as a Unix program.
class TestDrive {
 public:
  TestDrive() {
    if (!tree_.ok()) return;
    using UnixName = char*(CDECL*)(LPCWSTR);
    auto unix_name = reinterpret_cast<UnixName>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name"));
    const char* prefix = getenv("WINEPREFIX");
    if (!unix_name || !prefix) return;
    char* target = unix_name(Wide(tree_.path()).c_str());
    if (!target) return;
    std::string target_path = target;
    HeapFree(GetProcessHeap(), 0, target);
    // A marker tells this test's drive from one that another test process mapped at the
    // same moment.
    const std::string marker = "drive-of-" + std::to_string(GetCurrentProcessId());
    if (!WriteFile(tree_ / marker, "")) return;
    for (char letter = 'M'; letter <= 'Y'; ++letter) {
      std::string root = std::string(1, letter) + ":\\";
      if (!Absent(root)) continue;
      link_ = std::string(prefix) + "/dosdevices/" + char(letter - 'A' + 'a') + ":";
      RunUnix("/bin/ln", {"-s", target_path, link_});
      for (int i = 0; i < 300 && Absent(root + marker); ++i) Sleep(10);
      if (IsFile(root + marker)) {
        DeleteFileW(Wide(root + marker).c_str());
        root_ = root;
        return;
      }
      link_.clear();
    }
  }
  ~TestDrive() {
    if (!root_.empty()) {
      RunUnix("/bin/rm", {"-f", link_});
      for (int i = 0; i < 300 && !Absent(root_); ++i) Sleep(10);
    }
  }
  TestDrive(const TestDrive&) = delete;
  TestDrive& operator=(const TestDrive&) = delete;

  bool ok() const { return !root_.empty(); }
  // "X:\"
  const std::string& root() const { return root_; }
  char letter() const { return root_.empty() ? '?' : root_[0]; }

 private:
  static void RunUnix(const char* program, std::vector<std::string> args) {
    using DosName = WCHAR*(CDECL*)(LPCSTR);
    auto dos_name = reinterpret_cast<DosName>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name"));
    if (!dos_name) return;
    WCHAR* program_path = dos_name(program);
    if (!program_path) return;
    std::wstring line = L"\"" + std::wstring(program_path) + L"\"";
    HeapFree(GetProcessHeap(), 0, program_path);
    for (const std::string& arg : args) line += L" \"" + Wide(arg) + L"\"";
    // Wine does not report a Unix program's end through its process handle, so callers
    // wait for the program's effect instead.
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                       &pi)) {
      CloseHandle(pi.hThread);
      CloseHandle(pi.hProcess);
    }
  }

  TempTree tree_;
  std::string link_;
  std::string root_;
};

// Puts the current directory back at the end of a test, whatever the test did to it.
class KeepCurrentDirectory {
 public:
  KeepCurrentDirectory() {
    wchar_t buffer[MAX_PATH * 4];
    DWORD n = GetCurrentDirectoryW(MAX_PATH * 4, buffer);
    saved_.assign(buffer, n);
  }
  ~KeepCurrentDirectory() { SetCurrentDirectoryW(saved_.c_str()); }
  KeepCurrentDirectory(const KeepCurrentDirectory&) = delete;
  KeepCurrentDirectory& operator=(const KeepCurrentDirectory&) = delete;

 private:
  std::wstring saved_;
};

// The current directory read straight from Windows.
inline std::string Current() {
  wchar_t buffer[MAX_PATH * 4];
  DWORD n = GetCurrentDirectoryW(MAX_PATH * 4, buffer);
  return Narrow(std::wstring_view(buffer, n));
}

}  // namespace fs::testing
