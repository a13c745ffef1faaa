#include "tests/driver/input.h"

#include <vector>

#include "tests/driver/failure.h"
#include "tests/driver/keys.h"
#include "tests/driver/utf8.h"
#include "tests/driver/wait.h"

namespace driver {
namespace {

void Send(std::vector<INPUT>& inputs) {
  if (inputs.empty()) return;
  UINT sent = SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
  if (sent != inputs.size()) FailCall("SendInput", std::to_string(inputs.size()));
  inputs.clear();
}

INPUT KeyInput(WORD vk, bool up) {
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

LRESULT HitTest(HWND top, POINT p) {
  DWORD_PTR hit = 0;
  SendMessageTimeoutW(top, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y), SMTO_NORMAL, 2000, &hit);
  return static_cast<LRESULT>(hit);
}

}  // namespace

void Settle(HWND top) {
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

void BringForward(HWND top) {
  if (GetForegroundWindow() == top) return;
  SetForegroundWindow(top);
  WaitUntil([&] { return GetForegroundWindow() == top; }, 2000);
}

POINT CentreOf(HWND hwnd) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

void ClickAt(POINT screen) {
  int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
  std::vector<INPUT> inputs(3);
  for (auto& in : inputs) {
    in.type = INPUT_MOUSE;
    in.mi.dx = static_cast<LONG>((screen.x * 65535LL + cx / 2) / (cx - 1));
    in.mi.dy = static_cast<LONG>((screen.y * 65535LL + cy / 2) / (cy - 1));
  }
  inputs[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_ABSOLUTE;
  inputs[2].mi.dwFlags = MOUSEEVENTF_LEFTUP | MOUSEEVENTF_ABSOLUTE;
  Send(inputs);
}

bool CloseBoxPoint(HWND top, POINT& point) {
  RECT r{};
  GetWindowRect(top, &r);
  POINT origin{0, 0};
  ClientToScreen(top, &origin);
  POINT p{};
  bool found = false;
  for (int y = r.top + 1; y < origin.y && !found; y += 2) {
    for (int x = r.right - 2; x > r.left && !found; x -= 2) {
      p = POINT{x, y};
      found = HitTest(top, p) == HTCLOSE;
    }
  }
  if (!found) return false;
  // Aim at the middle of the box rather than its first pixel found.
  POINT q = p;
  for (int dx = 0; dx < 40; ++dx) {
    if (HitTest(top, POINT{p.x - dx, p.y}) != HTCLOSE) break;
    q.x = p.x - dx / 2;
  }
  q.y = p.y + 4;
  point = HitTest(top, q) == HTCLOSE ? q : p;
  return true;
}

void PressChord(const std::wstring& spec) {
  Chord chord;
  std::string problem;
  if (!ParseChord(Utf8(spec), chord, problem)) Fail(problem);
  std::vector<INPUT> inputs;
  for (WORD m : chord.modifiers) inputs.push_back(KeyInput(m, false));
  inputs.push_back(KeyInput(chord.key, false));
  inputs.push_back(KeyInput(chord.key, true));
  for (auto it = chord.modifiers.rbegin(); it != chord.modifiers.rend(); ++it) {
    inputs.push_back(KeyInput(*it, true));
  }
  // Some handlers look at the keyboard state of the moment; give each step its own turn.
  for (auto& in : inputs) {
    std::vector<INPUT> one{in};
    Send(one);
    Sleep(15);
  }
}

void TypeUnicode(const std::wstring& text) {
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
      Send(inputs);
      Sleep(10);
    }
  }
  Send(inputs);
}

}  // namespace driver
