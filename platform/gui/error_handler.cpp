// The default error handler: a record in the error log, the "Program Error" box, the end
// of the process.
#include "platform/gui/guard.h"
#include "platform/gui/registry.h"

#include <lmcons.h>

#include <cstdio>
#include <string>

#include "platform/win/win.h"

namespace gui {

using namespace detail;

namespace {

std::string HtmlEscape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
        break;
    }
  }
  return out;
}

std::wstring ExecutablePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

std::string Format(const char* fmt, auto... args) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, fmt, args...);
  return buffer;
}

std::string ComputerName() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD n = MAX_COMPUTERNAME_LENGTH + 1;
  return GetComputerNameW(name, &n) ? win::Narrow(std::wstring_view(name, n)) : "";
}

std::string UserName() {
  wchar_t name[UNLEN + 1];
  DWORD n = UNLEN + 1;
  return GetUserNameW(name, &n) && n > 0 ? win::Narrow(std::wstring_view(name, n - 1)) : "";
}

std::string TimeSinceStart() {
  FILETIME created, exited, kernel, user, now;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return "";
  GetSystemTimeAsFileTime(&now);
  auto ticks = [](FILETIME t) { return (ULONGLONG(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
  ULONGLONG ms = (ticks(now) - ticks(created)) / 10000;
  return Format("%llu.%03llu s", ms / 1000, ms % 1000);
}

std::string WindowsVersion() {
  // RtlGetVersion reports the real version; GetVersionEx depends on the manifest.
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  FARPROC proc = ntdll ? GetProcAddress(ntdll, "RtlGetVersion") : nullptr;
  if (!proc || reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void*>(proc))(&info) != 0) {
    return "";
  }
  return Format("%lu.%lu build %lu ", info.dwMajorVersion, info.dwMinorVersion,
                info.dwBuildNumber) +
         win::Narrow(info.szCSDVersion);
}

struct Row {
  std::string label;
  std::string value;
};

std::string Table(const char* title, const std::vector<Row>& rows) {
  std::string html = "<h3>" + HtmlEscape(title) + "</h3>\r\n<table>\r\n";
  for (const Row& row : rows) {
    html += "<tr><th align=\"left\">" + HtmlEscape(row.label) + "</th><td>" +
            HtmlEscape(row.value) + "</td></tr>\r\n";
  }
  return html + "</table>\r\n";
}

std::string Record(const std::string& text, const std::vector<std::string>& stack) {
  SYSTEMTIME t;
  GetLocalTime(&t);
  SYSTEM_INFO si;
  GetNativeSystemInfo(&si);
  MEMORYSTATUSEX memory{};
  memory.dwLength = sizeof memory;
  GlobalMemoryStatusEx(&memory);
  win::UniqueScreenDc dc(GetDC(nullptr));
  wchar_t directory[MAX_PATH] = L"";
  GetCurrentDirectoryW(MAX_PATH, directory);
  DWORD handles = 0;
  GetProcessHandleCount(GetCurrentProcess(), &handles);
  size_t controls = 0;
  for (const auto& w : registry().windows) controls += w->controls.size();

  std::string html = "<hr>\r\n<h2>Program Error</h2>\r\n";
  html +=
      Table("Error", {
                         {"Date and time", Format("%04u-%02u-%02u %02u:%02u:%02u", t.wYear,
                                                  t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond)},
                         {"Application", win::Narrow(ExecutablePath())},
                         {"Computer", ComputerName()},
                         {"User", UserName()},
                         {"Time since start", TimeSinceStart()},
                         {"Error", text},
                     });
  html += "<h3>Call stack</h3>\r\n<pre>\r\n";
  for (const std::string& line : stack) html += HtmlEscape(line) + "\r\n";
  html += "</pre>\r\n";
  html += Table("System",
                {
                    {"Windows version", WindowsVersion()},
                    {"Processors", std::to_string(si.dwNumberOfProcessors)},
                    {"Physical memory", Format("%llu MB, %llu MB free", memory.ullTotalPhys >> 20,
                                               memory.ullAvailPhys >> 20)},
                    {"Screen", Format("%d x %d pixels, %d dpi", GetSystemMetrics(SM_CXSCREEN),
                                      GetSystemMetrics(SM_CYSCREEN),
                                      dc ? GetDeviceCaps(dc.get(), LOGPIXELSY) : 0)},
                    {"Visual styles", ISXPTHEMEACTIVE() ? "active" : "inactive"},
                });
  html += Table("Run time",
                {
                    {"Process", std::to_string(GetCurrentProcessId())},
                    {"Current directory", win::Narrow(directory)},
                    {"Windows and controls",
                     Format("%zu windows, %zu controls", registry().windows.size(), controls)},
                    {"Handles", std::to_string(handles)},
                    {"GDI and USER objects",
                     Format("%lu, %lu", GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS),
                            GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS))},
                    {"Compiler", __VERSION__},
                });
  return html;
}

void AppendToLog(const std::string& record) {
  std::wstring path = ExecutablePath();
  path.resize(path.find_last_of(L"\\/") + 1);
  path += L"ErrorLog.htm";
  win::UniqueFile file(CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                   OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return;  // nowhere to write; the box still tells the user
  std::string data;
  if (GetLastError() != ERROR_ALREADY_EXISTS) {
    data = "<html>\r\n<head><meta charset=\"utf-8\"><title>Error log</title></head>\r\n<body>\r\n";
  }
  data += record;
  DWORD written = 0;
  WriteFile(file.get(), data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
}

}  // namespace

namespace detail {

void HandleError(const std::string& text, const std::vector<std::string>& stack) {
  Registry& r = registry();
  if (r.reporting_error || r.windows_going) ExitProcess(0);  // the program is ending already
  r.reporting_error = true;
  AppendToLog(Record(text, stack));

  // ";" is the line break of an error text: the text stays one line wherever it is kept
  // (the log records it as raised), and the box, which can show lines, breaks it there.
  // The stack is joined on the same way, one level a line.
  std::string message = text;
  for (const std::string& line : stack) message += ";" + line;
  std::wstring shown;
  for (wchar_t c : win::Wide(message)) {
    if (c == L';') {
      shown += L"\r\n";
    } else {
      shown += c;
    }
  }
  // Task-modal: every window of the program is disabled while the box is up.
  MessageBoxW(nullptr, shown.c_str(), L"Program Error",
              MB_TOPMOST | MB_ICONSTOP | MB_OK | MB_TASKMODAL);
  EndProcess();
}

}  // namespace detail

}  // namespace gui
