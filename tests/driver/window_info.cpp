#include "tests/driver/window_info.h"

#include <cwchar>

#include "tests/driver/failure.h"
#include "tests/driver/icons.h"
#include "tests/driver/utf8.h"
#include "tests/driver/wait.h"

namespace driver {
namespace {

long long HandleNumber(HWND hwnd) {
  return static_cast<long long>(reinterpret_cast<INT_PTR>(hwnd));
}

long long StyleOf(HWND hwnd, int which) {
  return static_cast<long long>(static_cast<DWORD>(GetWindowLongW(hwnd, which)));
}

BOOL CALLBACK CollectChild(HWND hwnd, LPARAM param) {
  reinterpret_cast<std::vector<HWND>*>(param)->push_back(hwnd);
  return TRUE;
}

struct TopSearch {
  const std::function<bool(HWND)>* matches;
  HWND found = nullptr;
};

BOOL CALLBACK MatchTop(HWND hwnd, LPARAM param) {
  auto* s = reinterpret_cast<TopSearch*>(param);
  if (!(*s->matches)(hwnd)) return TRUE;
  s->found = hwnd;
  return FALSE;
}

}  // namespace

std::wstring ClassOf(HWND hwnd) {
  wchar_t name[256] = {};
  GetClassNameW(hwnd, name, 256);
  return name;
}

// WM_GETTEXT is marshalled between processes by the system, so it can be sent as it is.
std::wstring TextOf(HWND hwnd) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, 10000, &length)) {
    FailCall("SendMessageTimeout", "WM_GETTEXTLENGTH");
  }
  std::vector<wchar_t> buffer(length + 2, L'\0');
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutW(hwnd, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()),
                           SMTO_NORMAL, 10000, &copied)) {
    FailCall("SendMessageTimeout", "WM_GETTEXT");
  }
  return std::wstring(buffer.data(), copied);
}

std::vector<HWND> ChildrenOf(HWND top) {
  std::vector<HWND> children;
  EnumChildWindows(top, CollectChild, reinterpret_cast<LPARAM>(&children));
  return children;
}

HWND FocusOf(HWND top) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(top, nullptr), &info)) return nullptr;
  return info.hwndFocus;
}

Json RectJson(const RECT& r) {
  return Json::Array({r.left, r.top, r.right - r.left, r.bottom - r.top});
}

RECT RectIn(HWND top, HWND child) {
  RECT r{};
  GetWindowRect(child, &r);
  MapWindowPoints(HWND_DESKTOP, top, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

Json WindowJson(HWND hwnd) {
  RECT outer{}, client{};
  GetWindowRect(hwnd, &outer);
  GetClientRect(hwnd, &client);
  POINT origin{0, 0};
  ClientToScreen(hwnd, &origin);
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  DWORD pid = 0;
  DWORD tid = GetWindowThreadProcessId(hwnd, &pid);
  HWND focus = FocusOf(hwnd);
  Json j = Json::Object();
  j.Set("hwnd", HandleNumber(hwnd));
  j.Set("pid", static_cast<long long>(pid));
  j.Set("tid", static_cast<long long>(tid));
  j.Set("title", Utf8(TextOf(hwnd)));
  j.Set("class", Utf8(ClassOf(hwnd)));
  j.Set("style", StyleOf(hwnd, GWL_STYLE));
  j.Set("exstyle", StyleOf(hwnd, GWL_EXSTYLE));
  j.Set("outer", RectJson(outer));
  j.Set("client", Json::Array({origin.x, origin.y, client.right, client.bottom}));
  j.Set("screen", Json::Array({GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}));
  j.Set("work_area", RectJson(work));
  j.Set("visible", IsWindowVisible(hwnd) != FALSE);
  j.Set("enabled", IsWindowEnabled(hwnd) != FALSE);
  j.Set("foreground", GetForegroundWindow() == hwnd);
  j.Set("focus_id", focus ? Json(static_cast<long long>(GetDlgCtrlID(focus))) : Json());
  j.Set("owner", HandleNumber(GetWindow(hwnd, GW_OWNER)));
  return j;
}

Json ControlJson(HWND top, HWND child, HWND focus) {
  std::wstring cls = ClassOf(child);
  DWORD style = static_cast<DWORD>(GetWindowLongW(child, GWL_STYLE));
  Json j = Json::Object();
  j.Set("id", static_cast<long long>(GetDlgCtrlID(child)));
  j.Set("hwnd", HandleNumber(child));
  HWND parent = GetParent(child);
  j.Set("parent_id", parent == top ? 0LL : static_cast<long long>(GetDlgCtrlID(parent)));
  j.Set("class", Utf8(cls));
  j.Set("text", Utf8(TextOf(child)));
  j.Set("style", static_cast<long long>(style));
  j.Set("exstyle", StyleOf(child, GWL_EXSTYLE));
  j.Set("rect", RectJson(RectIn(top, child)));
  j.Set("visible", IsWindowVisible(child) != FALSE);
  j.Set("enabled", IsWindowEnabled(child) != FALSE);
  Json checked;
  if (_wcsicmp(cls.c_str(), L"Button") == 0) {
    DWORD kind = style & BS_TYPEMASK;
    if (kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_3STATE ||
        kind == BS_AUTO3STATE || kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON) {
      checked = Json(SendMessageW(child, BM_GETCHECK, 0, 0) == BST_CHECKED);
    }
  }
  j.Set("checked", checked);
  j.Set("focused", child == focus);
  return j;
}

Json DialogBoxJson(HWND box) {
  Json j = WindowJson(box);
  std::wstring text;
  Json buttons = Json::Array({});
  Json icon;
  for (HWND child : ChildrenOf(box)) {
    std::wstring cls = ClassOf(child);
    int id = GetDlgCtrlID(child);
    if (_wcsicmp(cls.c_str(), L"Button") == 0) {
      Json b = Json::Object();
      b.Set("id", static_cast<long long>(id));
      b.Set("text", Utf8(TextOf(child)));
      buttons.Push(b);
    } else if (_wcsicmp(cls.c_str(), L"Static") == 0) {
      DWORD style = static_cast<DWORD>(GetWindowLongW(child, GWL_STYLE));
      if ((style & SS_TYPEMASK) == SS_ICON) {
        icon = Json(IconName(child));
      } else if (id == 0xFFFF) {
        text = TextOf(child);
      }
    }
  }
  j.Set("text", Utf8(text));
  j.Set("buttons", buttons);
  j.Set("icon", icon);
  return j;
}

HWND WaitForTopWindow(const std::function<bool(HWND)>& matches, DWORD timeout_ms) {
  TopSearch s{&matches};
  WaitUntil(
      [&] {
        EnumWindows(MatchTop, reinterpret_cast<LPARAM>(&s));
        return s.found != nullptr;
      },
      timeout_ms);
  return s.found;
}

}  // namespace driver
