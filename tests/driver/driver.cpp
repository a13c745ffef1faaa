// A test driver that acts on another process's window from outside, as a user would, and
// reads back what the user would see. One command per run; the answer is a JSON document
// written to the file named first on the command line (never to a pipe: Wine's helper
// processes keep inherited pipes open after the program has ended).
//
//   driver <out-file> <command> [arguments]
//
// Texts on the command line are hex-encoded UTF-8 so that no code page comes between.
// Windows are given by their handle in decimal, controls by their control ID.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "tests/driver/json.h"
#include "tests/driver/keys.h"

namespace {

using driver::Json;

struct Failure {
  std::string text;
};

[[noreturn]] void fail(const std::string& text) { throw Failure{text}; }

std::string last_error(const char* call) {
  return std::string(call) + " failed: error " + std::to_string(GetLastError());
}

std::string utf8(const std::wstring& w) {
  if (w.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string s(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr,
                      nullptr);
  return s;
}

std::wstring wide(const std::string& s) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(n, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

std::wstring unhex(const std::wstring& hex) {
  if (hex.size() % 2 != 0) fail("odd hex text");
  std::string bytes;
  for (size_t i = 0; i < hex.size(); i += 2) {
    wchar_t pair[3] = {hex[i], hex[i + 1], 0};
    wchar_t* end = nullptr;
    long b = std::wcstol(pair, &end, 16);
    if (*end != 0) fail("bad hex text");
    bytes.push_back(static_cast<char>(b));
  }
  return wide(bytes);
}

long long number(const std::wstring& arg) {
  wchar_t* end = nullptr;
  long long v = std::wcstoll(arg.c_str(), &end, 10);
  if (arg.empty() || *end != 0) fail("not a number: " + utf8(arg));
  return v;
}

HWND window_arg(const std::wstring& arg) {
  HWND hwnd = reinterpret_cast<HWND>(static_cast<INT_PTR>(number(arg)));
  if (!IsWindow(hwnd)) fail("window gone");
  return hwnd;
}

std::wstring class_of(HWND hwnd) {
  wchar_t name[256] = {};
  GetClassNameW(hwnd, name, 256);
  return name;
}

// WM_GETTEXT is marshalled between processes by the system, so it can be sent as it is.
std::wstring text_of(HWND hwnd) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, 10000, &length)) {
    fail(last_error("WM_GETTEXTLENGTH"));
  }
  std::vector<wchar_t> buffer(length + 2, L'\0');
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutW(hwnd, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()),
                           SMTO_NORMAL, 10000, &copied)) {
    fail(last_error("WM_GETTEXT"));
  }
  return std::wstring(buffer.data(), copied);
}

Json rect_json(const RECT& r) {
  return Json::array({r.left, r.top, r.right - r.left, r.bottom - r.top});
}

// A rectangle of a child window in client coordinates of `top`.
RECT rect_in(HWND top, HWND child) {
  RECT r{};
  GetWindowRect(child, &r);
  MapWindowPoints(HWND_DESKTOP, top, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

HWND focus_of(HWND top) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(top, nullptr), &info)) return nullptr;
  return info.hwndFocus;
}

// Common-control messages that carry pointers are not marshalled between processes: the
// buffer has to live in the target process.
class RemoteBuffer {
 public:
  RemoteBuffer(HWND owner, size_t size) : size_(size) {
    DWORD pid = 0;
    GetWindowThreadProcessId(owner, &pid);
    process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (!process_) fail(last_error("OpenProcess"));
    address_ = VirtualAllocEx(process_, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!address_) fail(last_error("VirtualAllocEx"));
  }
  ~RemoteBuffer() {
    if (address_) VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
    if (process_) CloseHandle(process_);
  }
  RemoteBuffer(const RemoteBuffer&) = delete;
  RemoteBuffer& operator=(const RemoteBuffer&) = delete;

  LPARAM address() const { return reinterpret_cast<LPARAM>(address_); }
  void clear() {
    std::vector<char> zeros(size_, 0);
    SIZE_T written = 0;
    WriteProcessMemory(process_, address_, zeros.data(), size_, &written);
  }
  void read(void* out, size_t size) const {
    SIZE_T got = 0;
    if (size > size_ || !ReadProcessMemory(process_, address_, out, size, &got) || got != size) {
      fail(last_error("ReadProcessMemory"));
    }
  }

 private:
  HANDLE process_ = nullptr;
  void* address_ = nullptr;
  size_t size_;
};

Json window_json(HWND hwnd) {
  RECT outer{}, client{};
  GetWindowRect(hwnd, &outer);
  GetClientRect(hwnd, &client);
  POINT origin{0, 0};
  ClientToScreen(hwnd, &origin);
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  DWORD pid = 0;
  DWORD tid = GetWindowThreadProcessId(hwnd, &pid);
  HWND focus = focus_of(hwnd);
  Json j = Json::object();
  j.set("hwnd", static_cast<long long>(reinterpret_cast<INT_PTR>(hwnd)));
  j.set("pid", static_cast<long long>(pid));
  j.set("tid", static_cast<long long>(tid));
  j.set("title", utf8(text_of(hwnd)));
  j.set("class", utf8(class_of(hwnd)));
  j.set("style", static_cast<long long>(static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE))));
  j.set("exstyle", static_cast<long long>(static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE))));
  j.set("outer", rect_json(outer));
  j.set("client", Json::array({origin.x, origin.y, client.right, client.bottom}));
  j.set("screen", Json::array({GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}));
  j.set("work_area", rect_json(work));
  j.set("visible", IsWindowVisible(hwnd) != FALSE);
  j.set("enabled", IsWindowEnabled(hwnd) != FALSE);
  j.set("foreground", GetForegroundWindow() == hwnd);
  j.set("focus_id", focus ? Json(static_cast<long long>(GetDlgCtrlID(focus))) : Json());
  HWND owner = GetWindow(hwnd, GW_OWNER);
  j.set("owner", static_cast<long long>(reinterpret_cast<INT_PTR>(owner)));
  return j;
}

Json control_json(HWND top, HWND child, HWND focus) {
  std::wstring cls = class_of(child);
  DWORD style = static_cast<DWORD>(GetWindowLongW(child, GWL_STYLE));
  Json j = Json::object();
  j.set("id", static_cast<long long>(GetDlgCtrlID(child)));
  j.set("hwnd", static_cast<long long>(reinterpret_cast<INT_PTR>(child)));
  HWND parent = GetParent(child);
  j.set("parent_id", parent == top ? 0LL : static_cast<long long>(GetDlgCtrlID(parent)));
  j.set("class", utf8(cls));
  j.set("text", utf8(text_of(child)));
  j.set("style", static_cast<long long>(style));
  j.set("exstyle", static_cast<long long>(static_cast<DWORD>(GetWindowLongW(child, GWL_EXSTYLE))));
  j.set("rect", rect_json(rect_in(top, child)));
  j.set("visible", IsWindowVisible(child) != FALSE);
  j.set("enabled", IsWindowEnabled(child) != FALSE);
  Json checked;
  if (_wcsicmp(cls.c_str(), L"Button") == 0) {
    DWORD kind = style & BS_TYPEMASK;
    if (kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_3STATE ||
        kind == BS_AUTO3STATE || kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON) {
      checked = Json(SendMessageW(child, BM_GETCHECK, 0, 0) == BST_CHECKED);
    }
  }
  j.set("checked", checked);
  j.set("focused", child == focus);
  return j;
}

struct ChildList {
  std::vector<HWND> children;
};

BOOL CALLBACK collect_child(HWND hwnd, LPARAM param) {
  reinterpret_cast<ChildList*>(param)->children.push_back(hwnd);
  return TRUE;
}

std::vector<HWND> children_of(HWND top) {
  ChildList list;
  EnumChildWindows(top, collect_child, reinterpret_cast<LPARAM>(&list));
  return list.children;
}

HWND control_arg(HWND top, const std::wstring& arg) {
  long long id = number(arg);
  for (HWND child : children_of(top)) {
    if (GetDlgCtrlID(child) == id) return child;
  }
  fail("no control with ID " + utf8(arg));
}

// --- input ------------------------------------------------------------------------------

// Input is queued behind everything the target has not handled yet; wait until it is idle
// again so that the next question sees the effect.
void settle(HWND top) {
  Sleep(60);
  DWORD pid = 0;
  GetWindowThreadProcessId(top, &pid);
  if (HANDLE p = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, pid)) {
    WaitForInputIdle(p, 2000);
    CloseHandle(p);
  }
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(top, WM_NULL, 0, 0, SMTO_NORMAL, 2000, &ignored);
  Sleep(40);
}

void send(std::vector<INPUT>& inputs) {
  if (inputs.empty()) return;
  UINT sent = SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
  if (sent != inputs.size()) fail(last_error("SendInput"));
  inputs.clear();
}

void bring_forward(HWND top) {
  if (GetForegroundWindow() != top) {
    SetForegroundWindow(top);
    Sleep(50);
  }
}

void click_at(POINT screen, bool right = false) {
  int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
  std::vector<INPUT> inputs(3);
  for (auto& in : inputs) {
    in.type = INPUT_MOUSE;
    in.mi.dx = static_cast<LONG>((screen.x * 65535LL + cx / 2) / (cx - 1));
    in.mi.dy = static_cast<LONG>((screen.y * 65535LL + cy / 2) / (cy - 1));
  }
  inputs[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  inputs[1].mi.dwFlags = (right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN) | MOUSEEVENTF_ABSOLUTE;
  inputs[2].mi.dwFlags = (right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP) | MOUSEEVENTF_ABSOLUTE;
  send(inputs);
}

POINT centre_of(HWND hwnd) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

INPUT key_input(WORD vk, bool up) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = vk;
  in.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
  in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  if (vk == VK_LEFT || vk == VK_RIGHT || vk == VK_UP || vk == VK_DOWN || vk == VK_HOME ||
      vk == VK_END || vk == VK_PRIOR || vk == VK_NEXT || vk == VK_INSERT || vk == VK_DELETE) {
    in.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
  }
  return in;
}

void press_chord(const std::wstring& spec) {
  driver::Chord chord;
  std::string problem;
  if (!driver::parse_chord(utf8(spec), chord, problem)) fail(problem);
  std::vector<INPUT> inputs;
  for (WORD m : chord.modifiers) inputs.push_back(key_input(m, false));
  inputs.push_back(key_input(chord.key, false));
  inputs.push_back(key_input(chord.key, true));
  for (auto it = chord.modifiers.rbegin(); it != chord.modifiers.rend(); ++it) {
    inputs.push_back(key_input(*it, true));
  }
  // Some handlers look at the keyboard state of the moment; give each step its own turn.
  for (auto& in : inputs) {
    std::vector<INPUT> one{in};
    send(one);
    Sleep(15);
  }
}

void type_unicode(const std::wstring& text) {
  std::vector<INPUT> inputs;
  for (wchar_t c : text) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wScan = c;
    in.ki.dwFlags = KEYEVENTF_UNICODE;
    inputs.push_back(in);
    in.ki.dwFlags = KEYEVENTF_UNICODE | KEYEVENTF_KEYUP;
    inputs.push_back(in);
    if (inputs.size() >= 64) {
      send(inputs);
      Sleep(10);
    }
  }
  send(inputs);
}

// --- commands ---------------------------------------------------------------------------

struct TopSearch {
  std::wstring title;
  DWORD pid = 0;
  HWND found = nullptr;
};

BOOL CALLBACK match_title(HWND hwnd, LPARAM param) {
  auto* s = reinterpret_cast<TopSearch*>(param);
  if (!IsWindowVisible(hwnd)) return TRUE;
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (s->pid != 0 && pid != s->pid) return TRUE;
  wchar_t title[512] = {};
  GetWindowTextW(hwnd, title, 512);
  if (s->title == title) {
    s->found = hwnd;
    return FALSE;
  }
  return TRUE;
}

// find <title-hex> <timeout-ms> [pid]: the visible top-level window of that title.
Json cmd_find(const std::vector<std::wstring>& a) {
  if (a.size() < 2) fail("usage: find <title-hex> <timeout-ms> [pid]");
  TopSearch s;
  s.title = unhex(a[0]);
  s.pid = a.size() > 2 ? static_cast<DWORD>(number(a[2])) : 0;
  DWORD deadline = GetTickCount() + static_cast<DWORD>(number(a[1]));
  for (;;) {
    s.found = nullptr;
    EnumWindows(match_title, reinterpret_cast<LPARAM>(&s));
    if (s.found) return window_json(s.found);
    if (static_cast<LONG>(GetTickCount() - deadline) >= 0) fail("no window titled \"" + utf8(s.title) + "\"");
    Sleep(50);
  }
}

Json cmd_window(const std::vector<std::wstring>& a) {
  if (a.size() != 1) fail("usage: window <hwnd>");
  return window_json(window_arg(a[0]));
}

Json cmd_controls(const std::vector<std::wstring>& a) {
  if (a.size() != 1) fail("usage: controls <hwnd>");
  HWND top = window_arg(a[0]);
  HWND focus = focus_of(top);
  Json list = Json::array({});
  for (HWND child : children_of(top)) list.push(control_json(top, child, focus));
  Json j = Json::object();
  j.set("controls", list);
  j.set("focus_id", focus ? Json(static_cast<long long>(GetDlgCtrlID(focus))) : Json());
  return j;
}

Json cmd_control(const std::vector<std::wstring>& a) {
  if (a.size() != 2) fail("usage: control <hwnd> <id>");
  HWND top = window_arg(a[0]);
  return control_json(top, control_arg(top, a[1]), focus_of(top));
}

Json cmd_status(const std::vector<std::wstring>& a) {
  if (a.size() != 2) fail("usage: status <hwnd> <status-bar-id>");
  HWND top = window_arg(a[0]);
  HWND bar = control_arg(top, a[1]);
  const size_t text_room = 32768;
  RemoteBuffer remote(top, text_room * sizeof(wchar_t));
  int parts = static_cast<int>(SendMessageW(bar, SB_GETPARTS, 0, 0));
  Json rights = Json::array({});
  if (parts > 0) {
    remote.clear();
    SendMessageW(bar, SB_GETPARTS, parts, remote.address());
    std::vector<int> edges(parts);
    remote.read(edges.data(), parts * sizeof(int));
    for (int e : edges) rights.push(e);
  }
  Json texts = Json::array({}), rects = Json::array({});
  for (int i = 0; i < parts; ++i) {
    LRESULT info = SendMessageW(bar, SB_GETTEXTLENGTHW, i, 0);
    size_t length = LOWORD(info);
    if (length + 1 > text_room) fail("status text too long");
    remote.clear();
    SendMessageW(bar, SB_GETTEXTW, i, remote.address());
    std::vector<wchar_t> text(length + 1, L'\0');
    remote.read(text.data(), (length + 1) * sizeof(wchar_t));
    texts.push(utf8(std::wstring(text.data(), length)));
    remote.clear();
    SendMessageW(bar, SB_GETRECT, i, remote.address());
    RECT r{};
    remote.read(&r, sizeof r);
    rects.push(rect_json(r));
  }
  RECT bar_client{};
  GetClientRect(bar, &bar_client);
  Json j = Json::object();
  j.set("texts", texts);
  j.set("rights", rights);
  j.set("part_rects", rects);
  j.set("width", static_cast<long long>(bar_client.right));
  j.set("bar", control_json(top, bar, focus_of(top)));
  Json progress;
  for (HWND child : children_of(bar)) {
    if (_wcsicmp(class_of(child).c_str(), PROGRESS_CLASSW) != 0) continue;
    progress = Json::object();
    progress.set("id", static_cast<long long>(GetDlgCtrlID(child)));
    progress.set("pos", static_cast<long long>(SendMessageW(child, PBM_GETPOS, 0, 0)));
    progress.set("low", static_cast<long long>(SendMessageW(child, PBM_GETRANGE, TRUE, 0)));
    progress.set("high", static_cast<long long>(SendMessageW(child, PBM_GETRANGE, FALSE, 0)));
    progress.set("visible", IsWindowVisible(child) != FALSE);
    progress.set("style", static_cast<long long>(static_cast<DWORD>(GetWindowLongW(child, GWL_STYLE))));
    progress.set("rect", rect_json(rect_in(bar, child)));
    break;
  }
  j.set("progress", progress);
  return j;
}

// trace <hwnd> <status-bar-id> <timeout-ms>: asks the status bar for its first part's text
// again and again and writes each text that differs from the one before as a line of its
// own, until the window is gone or the time is up. A sent message is answered only when
// the target's thread next processes messages, so the lines are the texts at those points.
Json cmd_trace(const std::vector<std::wstring>& a, FILE* out) {
  if (a.size() != 3) fail("usage: trace <hwnd> <status-bar-id> <timeout-ms>");
  HWND top = window_arg(a[0]);
  HWND bar = control_arg(top, a[1]);
  DWORD deadline = GetTickCount() + static_cast<DWORD>(number(a[2]));
  const size_t text_room = 32768;
  RemoteBuffer remote(top, text_room * sizeof(wchar_t));
  std::wstring previous;
  bool first = true;
  const char* end = "timeout";
  while (static_cast<LONG>(GetTickCount() - deadline) < 0) {
    DWORD_PTR info = 0;
    DWORD left = deadline - GetTickCount();
    if (!SendMessageTimeoutW(bar, SB_GETTEXTLENGTHW, 0, 0, SMTO_NORMAL, left, &info)) {
      if (!IsWindow(bar)) {
        end = "gone";
        break;
      }
      continue;
    }
    size_t length = LOWORD(info);
    if (length + 1 > text_room) fail("status text too long");
    // The length and the text come from two separate pump points when the target pumps
    // between them; the text is what counts, read up to its terminator.
    remote.clear();
    DWORD_PTR copied = 0;
    left = deadline - GetTickCount();
    if (static_cast<LONG>(left) <= 0) break;
    if (!SendMessageTimeoutW(bar, SB_GETTEXTW, 0, remote.address(), SMTO_NORMAL, left, &copied)) {
      if (!IsWindow(bar)) {
        end = "gone";
        break;
      }
      continue;
    }
    std::vector<wchar_t> text(text_room, L'\0');
    remote.read(text.data(), text_room * sizeof(wchar_t));
    text.back() = L'\0';
    std::wstring now(text.data());
    if (first || now != previous) {
      Json line = Json::object();
      line.set("text", utf8(now));
      std::fprintf(out, "%s\n", line.dump().c_str());
      std::fflush(out);
      previous = now;
      first = false;
    }
  }
  Json j = Json::object();
  j.set("end", end);
  return j;
}

struct BoxSearch {
  DWORD pid = 0;
  HWND found = nullptr;
};

BOOL CALLBACK match_box(HWND hwnd, LPARAM param) {
  auto* s = reinterpret_cast<BoxSearch*>(param);
  if (!IsWindowVisible(hwnd) || class_of(hwnd) != L"#32770") return TRUE;
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (pid != s->pid) return TRUE;
  s->found = hwnd;
  return FALSE;
}

// The pixels of a rectangle of the screen, as 32-bit BGRX values, row by row.
std::vector<DWORD> grab(HDC source, int x, int y, int w, int h) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC mem = CreateCompatibleDC(source);
  HBITMAP bmp = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, bmp);
  BitBlt(mem, 0, 0, w, h, source, x, y, SRCCOPY);
  GdiFlush();
  std::vector<DWORD> pixels(static_cast<const DWORD*>(bits), static_cast<const DWORD*>(bits) + w * h);
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  return pixels;
}

long long difference(const std::vector<DWORD>& a, const std::vector<DWORD>& b) {
  long long sum = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    for (int shift = 0; shift < 24; shift += 8) {
      sum += std::abs(static_cast<int>((a[i] >> shift) & 0xFF) - static_cast<int>((b[i] >> shift) & 0xFF));
    }
  }
  return sum;
}

// Icon handles belong to the process that loaded them, so a box's icon is told by its
// pixels: the shown image is compared with each system icon drawn on the same background.
std::string icon_name(HWND icon_static) {
  RECT r{};
  GetWindowRect(icon_static, &r);
  int w = GetSystemMetrics(SM_CXICON), h = GetSystemMetrics(SM_CYICON);
  HDC screen = GetDC(nullptr);
  std::vector<DWORD> shown = grab(screen, r.left, r.top, w, h);
  ReleaseDC(nullptr, screen);
  if (shown.empty()) return "";
  COLORREF background = RGB((shown[0] >> 16) & 0xFF, (shown[0] >> 8) & 0xFF, shown[0] & 0xFF);
  struct Candidate {
    const char* name;
    LPCWSTR id;
  };
  const Candidate candidates[] = {{"stop", IDI_HAND}, {"exclamation", IDI_EXCLAMATION},
                                  {"information", IDI_ASTERISK}, {"question", IDI_QUESTION}};
  std::string best;
  long long best_difference = -1;
  for (const auto& c : candidates) {
    HDC ref_screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(ref_screen);
    HBITMAP bmp = CreateCompatibleBitmap(ref_screen, w, h);
    HGDIOBJ old = SelectObject(mem, bmp);
    HBRUSH brush = CreateSolidBrush(background);
    RECT all{0, 0, w, h};
    FillRect(mem, &all, brush);
    DeleteObject(brush);
    DrawIconEx(mem, 0, 0, LoadIconW(nullptr, c.id), w, h, 0, nullptr, DI_NORMAL);
    std::vector<DWORD> drawn = grab(mem, 0, 0, w, h);
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(nullptr, ref_screen);
    long long d = difference(shown, drawn);
    if (best_difference < 0 || d < best_difference) {
      best_difference = d;
      best = c.name;
    }
  }
  return best;
}

// msgbox <pid> <timeout-ms>: the visible dialog box (class #32770) of that process.
Json cmd_msgbox(const std::vector<std::wstring>& a) {
  if (a.size() != 2) fail("usage: msgbox <pid> <timeout-ms>");
  BoxSearch s;
  s.pid = static_cast<DWORD>(number(a[0]));
  DWORD deadline = GetTickCount() + static_cast<DWORD>(number(a[1]));
  for (;;) {
    EnumWindows(match_box, reinterpret_cast<LPARAM>(&s));
    if (s.found || static_cast<LONG>(GetTickCount() - deadline) >= 0) break;
    Sleep(50);
  }
  Json j = Json::object();
  if (!s.found) {
    j.set("found", false);
    return j;
  }
  // Let the box finish its set-up before it is read.
  Sleep(100);
  HWND box = s.found;
  j = window_json(box);
  j.set("found", true);
  std::wstring text;
  Json buttons = Json::array({});
  Json icon;
  for (HWND child : children_of(box)) {
    std::wstring cls = class_of(child);
    int id = GetDlgCtrlID(child);
    if (_wcsicmp(cls.c_str(), L"Button") == 0) {
      Json b = Json::object();
      b.set("id", static_cast<long long>(id));
      b.set("text", utf8(text_of(child)));
      buttons.push(b);
    } else if (_wcsicmp(cls.c_str(), L"Static") == 0) {
      DWORD style = static_cast<DWORD>(GetWindowLongW(child, GWL_STYLE));
      if ((style & SS_TYPEMASK) == SS_ICON) {
        icon = Json(icon_name(child));
      } else if (id == 0xFFFF) {
        text = text_of(child);
      }
    }
  }
  j.set("text", utf8(text));
  j.set("buttons", buttons);
  j.set("icon", icon);
  return j;
}

// press-button <dialog-hwnd> <button-id>: a real click on a button of a dialog box.
Json cmd_press_button(const std::vector<std::wstring>& a) {
  if (a.size() != 2) fail("usage: press-button <hwnd> <button-id>");
  HWND box = window_arg(a[0]);
  HWND button = GetDlgItem(box, static_cast<int>(number(a[1])));
  if (!button) fail("no such button");
  bring_forward(box);
  click_at(centre_of(button));
  Sleep(200);
  Json j = Json::object();
  j.set("gone", !IsWindow(box) || !IsWindowVisible(box));
  return j;
}

Json cmd_click(const std::vector<std::wstring>& a) {
  if (a.size() != 2) fail("usage: click <hwnd> <id>");
  HWND top = window_arg(a[0]);
  HWND child = control_arg(top, a[1]);
  bring_forward(top);
  click_at(centre_of(child));
  settle(top);
  return Json::object();
}

// click-client <hwnd> <x> <y>: a click at a point given in the window's client coordinates.
Json cmd_click_client(const std::vector<std::wstring>& a) {
  if (a.size() != 3) fail("usage: click-client <hwnd> <x> <y>");
  HWND top = window_arg(a[0]);
  POINT p{static_cast<LONG>(number(a[1])), static_cast<LONG>(number(a[2]))};
  ClientToScreen(top, &p);
  bring_forward(top);
  click_at(p);
  settle(top);
  return Json::object();
}

// The point of the title bar where the window itself reports its close box.
bool find_hit(HWND top, LRESULT wanted, POINT& found) {
  RECT r{};
  GetWindowRect(top, &r);
  POINT origin{0, 0};
  ClientToScreen(top, &origin);
  for (int y = r.top + 1; y < origin.y; y += 2) {
    for (int x = r.right - 2; x > r.left; x -= 2) {
      DWORD_PTR hit = 0;
      SendMessageTimeoutW(top, WM_NCHITTEST, 0, MAKELPARAM(x, y), SMTO_NORMAL, 2000, &hit);
      if (static_cast<LRESULT>(hit) == wanted) {
        found = POINT{x, y};
        return true;
      }
    }
  }
  return false;
}

Json cmd_close_box(const std::vector<std::wstring>& a) {
  if (a.size() != 1) fail("usage: close-box <hwnd>");
  HWND top = window_arg(a[0]);
  POINT p{};
  if (!find_hit(top, HTCLOSE, p)) fail("the window has no close box");
  // Aim at the middle of the box rather than its first pixel found.
  POINT q = p;
  for (int dx = 0; dx < 40; ++dx) {
    DWORD_PTR hit = 0;
    SendMessageTimeoutW(top, WM_NCHITTEST, 0, MAKELPARAM(p.x - dx, p.y), SMTO_NORMAL, 2000, &hit);
    if (static_cast<LRESULT>(hit) != HTCLOSE) break;
    q.x = p.x - dx / 2;
  }
  q.y = p.y + 4;
  DWORD_PTR hit = 0;
  SendMessageTimeoutW(top, WM_NCHITTEST, 0, MAKELPARAM(q.x, q.y), SMTO_NORMAL, 2000, &hit);
  if (static_cast<LRESULT>(hit) != HTCLOSE) q = p;
  bring_forward(top);
  click_at(q);
  Sleep(200);
  return Json::object();
}

struct MenuSearch {
  HWND found = nullptr;
};

BOOL CALLBACK match_menu(HWND hwnd, LPARAM param) {
  if (IsWindowVisible(hwnd) && class_of(hwnd) == L"#32768") {
    reinterpret_cast<MenuSearch*>(param)->found = hwnd;
    return FALSE;
  }
  return TRUE;
}

// sysmenu-close <hwnd>: opens the system menu with Alt+Space and chooses Close by its
// mnemonic, as a keyboard user does.
Json cmd_sysmenu_close(const std::vector<std::wstring>& a) {
  if (a.size() != 1) fail("usage: sysmenu-close <hwnd>");
  HWND top = window_arg(a[0]);
  bring_forward(top);
  press_chord(L"Alt+Space");
  MenuSearch s;
  DWORD deadline = GetTickCount() + 5000;
  while (!s.found && static_cast<LONG>(GetTickCount() - deadline) < 0) {
    EnumWindows(match_menu, reinterpret_cast<LPARAM>(&s));
    if (!s.found) Sleep(50);
  }
  if (!s.found) fail("the system menu did not open");
  Sleep(100);
  press_chord(L"C");
  Sleep(200);
  return Json::object();
}

Json cmd_keys(const std::vector<std::wstring>& a) {
  if (a.size() < 2) fail("usage: keys <hwnd> <chord>...");
  HWND top = window_arg(a[0]);
  bring_forward(top);
  for (size_t i = 1; i < a.size(); ++i) {
    press_chord(a[i]);
    if (!IsWindow(top)) break;
  }
  if (IsWindow(top)) settle(top);
  return Json::object();
}

// type <hwnd> <text-hex>: types the text into whatever has the keyboard focus.
Json cmd_type(const std::vector<std::wstring>& a) {
  if (a.size() != 2) fail("usage: type <hwnd> <text-hex>");
  HWND top = window_arg(a[0]);
  bring_forward(top);
  type_unicode(unhex(a[1]));
  settle(top);
  return Json::object();
}

Json cmd_clipboard_set(const std::vector<std::wstring>& a) {
  if (a.size() != 1) fail("usage: clipboard-set <text-hex>");
  std::wstring text = unhex(a[0]);
  if (!OpenClipboard(nullptr)) fail(last_error("OpenClipboard"));
  EmptyClipboard();
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
  if (!mem) {
    CloseClipboard();
    fail(last_error("GlobalAlloc"));
  }
  std::memcpy(GlobalLock(mem), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  GlobalUnlock(mem);
  bool ok = SetClipboardData(CF_UNICODETEXT, mem) != nullptr;
  CloseClipboard();
  if (!ok) fail(last_error("SetClipboardData"));
  return Json::object();
}

Json cmd_clipboard_get(const std::vector<std::wstring>& a) {
  if (!a.empty()) fail("usage: clipboard-get");
  if (!OpenClipboard(nullptr)) fail(last_error("OpenClipboard"));
  Json j = Json::object();
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  if (data) {
    j.set("text", utf8(static_cast<const wchar_t*>(GlobalLock(data))));
    GlobalUnlock(data);
  } else {
    j.set("text", Json());
  }
  CloseClipboard();
  return j;
}

// message <hwnd> <id> <msg> <wparam> <lparam>: sends a message that carries no pointer to
// a control (id 0: the window itself) and answers its result.
Json cmd_message(const std::vector<std::wstring>& a) {
  if (a.size() != 5) fail("usage: message <hwnd> <id> <msg> <wparam> <lparam>");
  HWND top = window_arg(a[0]);
  HWND target = number(a[1]) == 0 ? top : control_arg(top, a[1]);
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(target, static_cast<UINT>(number(a[2])), static_cast<WPARAM>(number(a[3])),
                           static_cast<LPARAM>(number(a[4])), SMTO_NORMAL, 10000, &result)) {
    fail(last_error("SendMessageTimeout"));
  }
  Json j = Json::object();
  j.set("result", static_cast<long long>(static_cast<LRESULT>(result)));
  return j;
}

Json run(const std::wstring& command, const std::vector<std::wstring>& args, FILE* out) {
  if (command == L"find") return cmd_find(args);
  if (command == L"window") return cmd_window(args);
  if (command == L"controls") return cmd_controls(args);
  if (command == L"control") return cmd_control(args);
  if (command == L"status") return cmd_status(args);
  if (command == L"trace") return cmd_trace(args, out);
  if (command == L"msgbox") return cmd_msgbox(args);
  if (command == L"press-button") return cmd_press_button(args);
  if (command == L"click") return cmd_click(args);
  if (command == L"click-client") return cmd_click_client(args);
  if (command == L"close-box") return cmd_close_box(args);
  if (command == L"sysmenu-close") return cmd_sysmenu_close(args);
  if (command == L"keys") return cmd_keys(args);
  if (command == L"type") return cmd_type(args);
  if (command == L"clipboard-set") return cmd_clipboard_set(args);
  if (command == L"clipboard-get") return cmd_clipboard_get(args);
  if (command == L"message") return cmd_message(args);
  fail("unknown command " + utf8(command));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: driver <out-file> <command> [arguments]\n");
    return 2;
  }
  FILE* out = _wfopen(argv[1], L"wb");
  if (!out) return 2;
  std::vector<std::wstring> args(argv + 3, argv + argc);
  int rc = 0;
  Json result;
  try {
    result = run(argv[2], args, out);
    result.set("ok", true);
  } catch (const Failure& f) {
    result = Json::object();
    result.set("ok", false);
    result.set("error", f.text);
    rc = 1;
  }
  std::fprintf(out, "%s\n", result.dump().c_str());
  std::fclose(out);
  return rc;
}
