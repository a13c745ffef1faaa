// The default error handler and the ends of the process. The box it shows is modal, so
// each case runs this program again as a child in one of the modes below while the test
// watches the child from outside: it finds the box, reads it, presses OK and checks the
// exit code and the error log.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/gui/gui.h"
#include "platform/gui/toolkit.h"

namespace {

// Lines of the child's frames and of the raise; the static_asserts keep them true.
constexpr unsigned kOuterFrameLine = 29;
constexpr unsigned kInnerFrameLine = 34;
constexpr unsigned kRaiseLine = 35;
constexpr unsigned kStartFrameLine = 40;
constexpr char kErrorText[] = "Bad <value> & \"more\"; second line";
// clang-format off
void Inner();
void Outer() {
  error::CallFrame frame("OUTER"); static_assert(__LINE__ == kOuterFrameLine);
  Inner();
}

void Inner() {
  error::CallFrame frame("INNER"); static_assert(__LINE__ == kInnerFrameLine);
  throw error::RuntimeError(kErrorText); static_assert(__LINE__ == kRaiseLine);
}

// A start procedure that fails with an error of the standard library.
void FailingStart() {
  error::CallFrame frame("START"); static_assert(__LINE__ == kStartFrameLine);
  throw std::length_error("start failed");
}
// clang-format on
// A window whose button runs on_click, clicked as soon as the event loop runs.
// Other test programs may run children at the same time: the title names this process.
std::string ChildTitle() { return "Child " + std::to_string(GetCurrentProcessId()); }
HWND ChildWindow() {
  std::string title = ChildTitle();
  return FindWindowW(nullptr, std::wstring(title.begin(), title.end()).c_str());
}

void DefineAndClick(gui::Callback on_click, UINT first_message = 0) {
  gui::DEFINEWINDOW(
      {.name = "Child", .title = ChildTitle(), .width = 300, .height = 200, .main = true});
  gui::DEFINEBUTTON({.name = "bGo",
                     .left = 10,
                     .top = 10,
                     .width = 80,
                     .height = 30,
                     .caption = "Go",
                     .on_click = std::move(on_click)});
  gui::ENDWINDOW();
  HWND window = ChildWindow();
  HWND button = GetDlgItem(window, 101);
  if (first_message) {
    PostMessageW(window, first_message, first_message == WM_SYSCOMMAND ? SC_CLOSE : 0, 0);
  } else {
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(101, BN_CLICKED), reinterpret_cast<LPARAM>(button));
  }
  gui::DOMETHOD("Child", "Activate");
}

int RunChild(const std::string& mode) {
  if (mode == "callback-error") {
    return gui::Run([] { DefineAndClick(Outer); });
  }
  if (mode == "start-error") return gui::Run(FailingStart);
  if (mode == "release-in-pump") {
    // A close request handled by a pump inside a running callback ends the process there.
    return gui::Run([] {
      DefineAndClick([] {
        PostMessageW(ChildWindow(), WM_CLOSE, 0, 0);
        gui::DOEVENTS();
        ExitProcess(3);
      });
    });
  }
  if (mode == "release-button") {
    return gui::Run([] {
      DefineAndClick([] {
        gui::DOMETHOD("child", "Release");
        ExitProcess(3);
      });
    });
  }
  if (mode == "stop-box") {
    // The box returns once dismissed, and the callback goes on.
    return gui::Run([] {
      DefineAndClick([] {
        gui::MSGSTOP("Ne postoji veza sa FTP serverom.");
        ExitProcess(7);
      });
    });
  }
  if (mode == "click-behind-box") {
    // The callback clicks its own button again, then fails: that click reaches the window
    // while the "Program Error" box is up.
    return gui::Run([] {
      static int clicks = 0;
      DefineAndClick([] {
        if (++clicks > 1) ExitProcess(5);
        HWND window = ChildWindow();
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(101, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(window, 101)));
        throw error::RuntimeError("first click");
      });
    });
  }
  if (mode == "close-box") return gui::Run([] { DefineAndClick([] {}, WM_CLOSE); });
  if (mode == "system-close") return gui::Run([] { DefineAndClick([] {}, WM_SYSCOMMAND); });
  return 2;
}

std::wstring SelfPath() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return path;
}

std::wstring LogPath() {
  std::wstring path = SelfPath();
  return path.substr(0, path.find_last_of(L"\\/") + 1) + L"ErrorLog.htm";
}

std::string ReadLog() {
  std::string data;
  if (FILE* f = _wfopen(LogPath().c_str(), L"rb")) {
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, f)) > 0;) data.append(buffer, n);
    fclose(f);
  }
  return data;
}

size_t Count(const std::string& haystack, const std::string& needle) {
  size_t n = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + needle.size())) {
    ++n;
  }
  return n;
}

struct BoxSeen {
  bool found = false;
  std::wstring text;
  HWND owner = nullptr;
};

struct Child {
  PROCESS_INFORMATION pi{};
  explicit Child(const std::string& mode, const std::wstring& program = SelfPath()) {
    std::wstring cmd = L"\"" + program + L"\" --child=" + std::wstring(mode.begin(), mode.end());
    STARTUPINFOW si{};
    si.cb = sizeof si;
    if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi)) {
      pi = {};
    }
  }
  ~Child() {
    if (!pi.hProcess) return;
    if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi.hProcess, 99);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
  }
  // Waits for a top-level window of the child with this title.
  HWND WaitForWindow(const wchar_t* title, int seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
      struct Search {
        DWORD pid;
        const wchar_t* title;
        HWND found;
      } search{pi.dwProcessId, title, nullptr};
      EnumWindows(
          [](HWND h, LPARAM p) -> BOOL {
            auto* s = reinterpret_cast<Search*>(p);
            DWORD pid = 0;
            GetWindowThreadProcessId(h, &pid);
            wchar_t text[128] = L"";
            GetWindowTextW(h, text, 128);
            if (pid == s->pid && wcscmp(text, s->title) == 0 && IsWindowVisible(h)) {
              s->found = h;
              return FALSE;
            }
            return TRUE;
          },
          reinterpret_cast<LPARAM>(&search));
      if (search.found) return search.found;
      if (WaitForSingleObject(pi.hProcess, 100) == WAIT_OBJECT_0) return nullptr;
    }
    return nullptr;
  }
  // Reads the box's text and presses its OK button.
  BoxSeen DismissBox(const wchar_t* title) {
    BoxSeen seen;
    HWND box = WaitForWindow(title, 60);
    if (!box) return seen;
    seen.found = true;
    seen.owner = GetWindow(box, GW_OWNER);
    EnumChildWindows(
        box,
        [](HWND h, LPARAM p) -> BOOL {
          wchar_t cls[32] = L"";
          GetClassNameW(h, cls, 32);
          wchar_t text[1024] = L"";
          GetWindowTextW(h, text, 1024);
          auto* seen = reinterpret_cast<BoxSeen*>(p);
          if (_wcsicmp(cls, L"Static") == 0 && wcslen(text) > seen->text.size()) seen->text = text;
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&seen));
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
    return seen;
  }
  DWORD ExitCode(int seconds) {
    if (WaitForSingleObject(pi.hProcess, seconds * 1000) != WAIT_OBJECT_0) return 999;
    DWORD code = 99;
    GetExitCodeProcess(pi.hProcess, &code);
    return code;
  }
};

std::wstring WithoutCr(std::wstring s) {
  std::erase(s, L'\r');
  return s;
}

std::string Called(const char* routine, unsigned line) {
  return "Called from " + std::string(routine) + "(" + std::to_string(line) + ")";
}

TEST(DefaultErrorHandler, EachErrorAppendsARecordShowsProgramErrorAndEndsWithZero) {
  DeleteFileW(LogPath().c_str());

  // A run-time error in a callback, two calls deep.
  for (size_t run = 1; run <= 2; ++run) {
    Child child("callback-error");
    ASSERT_NE(child.pi.hProcess, nullptr);
    BoxSeen box = child.DismissBox(L"Program Error");
    ASSERT_TRUE(box.found) << "run " << run;
    // The text, then the stack; every ";" became a line break.
    EXPECT_EQ(WithoutCr(box.text), L"Bad <value> & \"more\"\n second line\nCalled from INNER(" +
                                       std::to_wstring(kRaiseLine) + L")\nCalled from OUTER(" +
                                       std::to_wstring(kOuterFrameLine) + L")");
    EXPECT_EQ(child.ExitCode(30), 0u);

    std::string log = ReadLog();
    EXPECT_EQ(Count(log, "<h2>Program Error</h2>"), run);
    EXPECT_EQ(Count(log, "<html>"), 1u) << "the log is created once, then appended to";
    EXPECT_EQ(Count(log, "Bad &lt;value&gt; &amp; &quot;more&quot;; second line"), run);
    EXPECT_EQ(Count(log, "<value>"), 0u) << "every value is escaped";
    EXPECT_EQ(Count(log, Called("INNER", kRaiseLine) + "\r\n" + Called("OUTER", kOuterFrameLine)),
              run);
    for (const char* label : {"Date and time", "Application", "Computer", "User",
                              "Time since start", "Windows version", "Current directory"}) {
      EXPECT_EQ(Count(log, std::string("<th align=\"left\">") + label + "</th>"), run) << label;
    }
    EXPECT_NE(log.find("error_handler_test.exe"), std::string::npos) << "the application path";
  }

  // An error of the standard library from the start procedure itself.
  Child child("start-error");
  BoxSeen box = child.DismissBox(L"Program Error");
  ASSERT_TRUE(box.found);
  EXPECT_EQ(WithoutCr(box.text),
            L"start failed\nCalled from START(" + std::to_wstring(kStartFrameLine) + L")");
  EXPECT_EQ(child.ExitCode(30), 0u);
  std::string log = ReadLog();
  EXPECT_EQ(Count(log, "<h2>Program Error</h2>"), 3u);
  EXPECT_EQ(Count(log, Called("START", kStartFrameLine)), 1u);
}

TEST(DefaultErrorHandler, NoCallbackRunsBehindItsBox) {
  // The child runs from a copy in a folder of its own, so that its record stays out of the
  // log that the test above counts, which may run at the same time.
  wchar_t temp[MAX_PATH];
  ASSERT_NE(GetTempPathW(MAX_PATH, temp), 0u);
  const std::wstring folder =
      temp + std::wstring(L"error-handler-") + std::to_wstring(GetCurrentProcessId());
  const std::wstring copy = folder + L"\\error_handler_test.exe";
  CreateDirectoryW(folder.c_str(), nullptr);
  ASSERT_TRUE(CopyFileW(SelfPath().c_str(), copy.c_str(), FALSE));
  {
    Child child("click-behind-box", copy);
    ASSERT_NE(child.pi.hProcess, nullptr);
    BoxSeen box = child.DismissBox(L"Program Error");
    EXPECT_TRUE(box.found);
    EXPECT_EQ(box.text.substr(0, 13), L"first click\r\n") << "the box of the first click";
    EXPECT_EQ(child.ExitCode(30), 0u) << "5: the click behind the box ran its callback";
  }
  DeleteFileW(copy.c_str());
  DeleteFileW((folder + L"\\ErrorLog.htm").c_str());
  RemoveDirectoryW(folder.c_str());
}

TEST(StopBox, IsOwnedByTheActiveWindowAndReturnsWhenDismissed) {
  Child child("stop-box");
  ASSERT_NE(child.pi.hProcess, nullptr);
  BoxSeen box = child.DismissBox(L"Stop");
  ASSERT_TRUE(box.found);
  EXPECT_EQ(box.text, L"Ne postoji veza sa FTP serverom.");
  std::wstring title = L"Child " + std::to_wstring(child.pi.dwProcessId);
  EXPECT_EQ(box.owner, FindWindowW(nullptr, title.c_str()));
  EXPECT_NE(box.owner, nullptr);
  EXPECT_EQ(child.ExitCode(30), 7u) << "the callback went on after the box";
}

TEST(ProcessEnd, EveryReleaseEndsTheProcessAtOnceWithZeroAndNoQuestion) {
  const char* modes[] = {
      "release-in-pump",  // a close request met by DOEVENTS inside a callback
      "release-button",   // DOMETHOD Release from a button's callback
      "close-box",        // WM_CLOSE, as the close box sends it
      "system-close",     // the system menu's Close and Alt+F4 (SC_CLOSE)
  };
  for (const char* mode : modes) {
    Child child(mode);
    ASSERT_NE(child.pi.hProcess, nullptr);
    EXPECT_EQ(child.ExitCode(60), 0u) << mode;
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.rfind("--child=", 0) == 0) return RunChild(arg.substr(8));
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
