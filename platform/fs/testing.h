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

#include "platform/win/handles.h"
#include "platform/win/win.h"

namespace fs::testing {

using win::Narrow;
using win::Wide;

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
  win::UniqueFile file(
      CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr));
  if (!file) return false;
  DWORD written = 0;
  return ::WriteFile(file.get(), content.data(), static_cast<DWORD>(content.size()), &written,
                     nullptr) &&
         written == content.size();
}

inline std::string ReadFile(std::string_view path) {
  win::UniqueFile file(CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, 0, nullptr));
  if (!file) return "<unreadable>";
  std::string out;
  char buffer[4096];
  DWORD n = 0;
  while (::ReadFile(file.get(), buffer, sizeof buffer, &n, nullptr) && n > 0) out.append(buffer, n);
  return out;
}

// The names in a folder as the file system spells them, sorted; "." and ".." left out.
inline std::vector<std::string> Names(std::string_view folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW data;
  win::UniqueFind search(FindFirstFileW(Wide(std::string(folder) + "\\*").c_str(), &data));
  if (!search) return names;
  do {
    std::wstring_view name = data.cFileName;
    if (name != L"." && name != L"..") names.push_back(Narrow(name));
  } while (FindNextFileW(search.get(), &data));
  std::sort(names.begin(), names.end());
  return names;
}

inline void RemoveTree(const std::wstring& path) {
  WIN32_FIND_DATAW data;
  if (win::UniqueFind search(FindFirstFileW((path + L"\\*").c_str(), &data)); search) {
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
    } while (FindNextFileW(search.get(), &data));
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

// Wine keeps its drives, and the shares that network paths reach, as links in the prefix's
// dosdevices folder ("x:", "unc/server/share"), read on every access. DefineDosDevice does
// not reach the file system there, so the links are made with the Unix tools, which Wine
// starts as Unix programs. Wine gives no process handle for a Unix program, so each step
// waits for its effect instead.
namespace wine {

inline std::string Prefix() {
  const char* prefix = getenv("WINEPREFIX");
  return prefix ? prefix : "";
}

inline std::string UnixName(std::string_view windows_path) {
  using Fn = char*(CDECL*)(LPCWSTR);
  auto fn = reinterpret_cast<Fn>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name"));
  if (!fn) return "";
  char* name = fn(Wide(windows_path).c_str());
  if (!name) return "";
  std::string out = name;
  HeapFree(GetProcessHeap(), 0, name);
  return out;
}

// Runs a shell script with its arguments as $1, $2 ...; never waits.
inline void Shell(const char* script, const std::vector<std::string>& args) {
  using Fn = WCHAR*(CDECL*)(LPCSTR);
  auto dos_name = reinterpret_cast<Fn>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name"));
  if (!dos_name) return;
  WCHAR* sh = dos_name("/bin/sh");
  if (!sh) return;
  std::wstring line = L"\"" + std::wstring(sh) + L"\"";
  HeapFree(GetProcessHeap(), 0, sh);
  std::vector<std::string> all = {"-c", script, "sh"};
  all.insert(all.end(), args.begin(), args.end());
  for (const std::string& arg : all) {
    // Quoted for the Windows command line; none of these arguments ends in a backslash.
    std::wstring quoted;
    for (wchar_t c : Wide(arg)) {
      if (c == L'"') quoted += L'\\';
      quoted += c;
    }
    line += L" \"" + quoted + L"\"";
  }
  STARTUPINFOW si{};
  si.cb = sizeof si;
  // For a Unix program Wine fills the process information with whatever lay on its stack:
  // closing those "handles" closed unrelated ones (the test's own output among them), so
  // they are left alone.
  PROCESS_INFORMATION pi{};
  CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
}

template <typename Done>
bool WaitFor(Done done) {
  for (int i = 0; i < 500; ++i) {
    if (done()) return true;
    Sleep(10);
  }
  return done();
}

}  // namespace wine

// A drive letter that maps to a fresh folder of the test's own, so that a test
// can work in a drive root with nothing else in it.
class TestDrive {
 public:
  TestDrive() {
    const std::string target = wine::UnixName(tree_.path());
    if (!tree_.ok() || target.empty() || wine::Prefix().empty()) return;
    // The marker tells this test's drive from one that another test process mapped at the
    // same moment.
    const std::string marker = "drive-of-" + std::to_string(GetCurrentProcessId());
    if (!WriteFile(tree_ / marker, "")) return;
    // Every letter but A and B, C and Z (Wine's own) and Q (the tests' missing drive); when
    // all are taken by tests running at the same time, try again as they finish.
    for (int round = 0; round < 20; ++round, Sleep(250)) {
      for (char letter = 'D'; letter <= 'Y'; ++letter) {
        if (letter == 'Q' || !Absent(std::string(1, letter) + ":\\")) continue;
        if (TryLetter(letter, target, marker)) return;
      }
    }
  }
  ~TestDrive() {
    if (root_.empty()) return;
    RemoveLink(wine::UnixName(tree_.path()));
    wine::WaitFor([&] { return Absent(root_); });
  }
  TestDrive(const TestDrive&) = delete;
  TestDrive& operator=(const TestDrive&) = delete;

  bool ok() const { return !root_.empty(); }
  // "X:\"
  const std::string& root() const { return root_; }
  // The folder behind the drive, seen through C:.
  const TempTree& tree() const { return tree_; }

 private:
  bool TryLetter(char letter, const std::string& target, const std::string& marker) {
    const std::string root = std::string(1, letter) + ":\\";
    link_ = wine::Prefix() + "/dosdevices/" + char(letter - 'A' + 'a') + ":";
    // -T: over an existing link to a folder, ln would put the new link inside that folder.
    // A dangling link, left by a test that was killed, is taken over.
    wine::Shell(
        "[ -L \"$2\" ] && [ ! -e \"$2\" ] && rm -f \"$2\"; ln -sT \"$1\" \"$2\" 2>/dev/null",
        {target, link_});
    wine::WaitFor([&] { return !Absent(root); });
    if (IsFile(root + marker) && DeleteFileW(Wide(root + marker).c_str())) {
      root_ = root;
      return true;
    }
    // Another test's drive, which it mapped at the same moment.
    RemoveLink(target);
    link_.clear();
    return false;
  }

  // Only while the link still leads to this test's folder.
  void RemoveLink(const std::string& target) const {
    wine::Shell("[ \"$(readlink \"$1\")\" = \"$2\" ] && rm -f \"$1\"", {link_, target});
  }

  TempTree tree_;
  std::string link_;
  std::string root_;
};

// A network share \\server\share of a server name of the test's own, mapped to a fresh
// folder.
class TestShare {
 public:
  TestShare() {
    const std::string target = wine::UnixName(tree_.path());
    if (!tree_.ok() || target.empty() || wine::Prefix().empty()) return;
    server_ =
        "zunta-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount64());
    server_dir_ = wine::Prefix() + "/dosdevices/unc/" + server_;
    wine::Shell("mkdir -p \"$1\" && ln -s \"$2\" \"$1/share\"", {server_dir_, target});
    root_ = "\\\\" + server_ + "\\share\\";
    if (!wine::WaitFor([&] { return IsFolder(root_); })) root_.clear();
  }
  ~TestShare() {
    if (server_.empty()) return;
    // The server folder holds only the link and what a test made there by mistake.
    wine::Shell("rm -rf \"$1\"; rmdir \"${1%/*}\" 2>/dev/null", {server_dir_});
    wine::WaitFor([&] { return Absent("\\\\" + server_ + "\\share"); });
  }
  TestShare(const TestShare&) = delete;
  TestShare& operator=(const TestShare&) = delete;

  bool ok() const { return !root_.empty(); }
  const std::string& server() const { return server_; }
  // "\\server\share\"
  const std::string& root() const { return root_; }
  const TempTree& tree() const { return tree_; }

 private:
  TempTree tree_;
  std::string server_;
  std::string server_dir_;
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
