#include "tests/driver/commands.h"

#include <windows.h>

#include <cstdint>
#include <optional>

#include "tests/driver/arguments.h"
#include "tests/driver/clipboard.h"
#include "tests/driver/failure.h"
#include "tests/driver/input.h"
#include "tests/driver/status_bar.h"
#include "tests/driver/utf8.h"
#include "tests/driver/wait.h"
#include "tests/driver/window_info.h"

namespace driver {
namespace {

using Arguments = std::vector<std::wstring>;

DWORD DeadlineIn(const std::wstring& timeout_ms) {
  return GetTickCount() + static_cast<DWORD>(Number(timeout_ms));
}

bool IsVisibleOfClass(HWND hwnd, const wchar_t* cls) {
  return IsWindowVisible(hwnd) && ClassOf(hwnd) == cls;
}

DWORD ProcessOf(HWND hwnd) {
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  return pid;
}

// find <title-hex> <timeout-ms> [pid]: the visible top-level window of that title.
Json Find(const Arguments& a, FILE*) {
  std::wstring title = Unhex(a[0]);
  DWORD pid = a.size() > 2 ? static_cast<DWORD>(Number(a[2])) : 0;
  HWND found = WaitForTopWindow(
      [&](HWND hwnd) {
        if (!IsWindowVisible(hwnd) || (pid != 0 && ProcessOf(hwnd) != pid)) return false;
        wchar_t text[512] = {};
        GetWindowTextW(hwnd, text, 512);
        return title == text;
      },
      static_cast<DWORD>(Number(a[1])));
  if (!found) Fail("no window titled \"" + Utf8(title) + "\"");
  return WindowJson(found);
}

// What was read of a window that went while it was read is zeros and empty texts, not its
// state: such a read fails as a window gone before it.
Json StillThere(HWND hwnd, Json j) {
  if (!IsWindow(hwnd)) Fail("window gone");
  return j;
}

Json ReadWindow(const Arguments& a, FILE*) {
  HWND top = WindowArg(a[0]);
  return StillThere(top, WindowJson(top));
}

// controls <hwnd>: every child window, and which has the keyboard focus.
Json ReadControls(const Arguments& a, FILE*) {
  HWND top = WindowArg(a[0]);
  HWND focus = FocusOf(top);
  Json list = Json::Array({});
  for (HWND child : ChildrenOf(top)) list.Push(ControlJson(top, child, focus));
  Json j = Json::Object();
  j.Set("controls", list);
  j.Set("focus_id", focus ? Json(static_cast<long long>(GetDlgCtrlID(focus))) : Json());
  return StillThere(top, j);
}

Json ReadControl(const Arguments& a, FILE*) {
  HWND top = WindowArg(a[0]);
  HWND child = ControlArg(top, a[1]);
  return StillThere(child, ControlJson(top, child, FocusOf(top)));
}

Json ReadStatus(const Arguments& a, FILE*) {
  HWND top = WindowArg(a[0]);
  return StatusJson(top, ControlArg(top, a[1]));
}

// trace <hwnd> <status-bar-id> <timeout-ms>: the status bar's first text at each of the
// window's pump points, one line each, then how the trace ended.
Json Trace(const Arguments& a, FILE* out) {
  HWND top = WindowArg(a[0]);
  HWND bar = ControlArg(top, a[1]);
  Json j = Json::Object();
  j.Set("end", TraceStatus(top, bar, DeadlineIn(a[2]), out));
  return j;
}

// msgbox <pid> <timeout-ms>: the visible dialog box (class #32770) of that process.
Json ReadMessageBox(const Arguments& a, FILE*) {
  DWORD pid = static_cast<DWORD>(Number(a[0]));
  DWORD deadline = DeadlineIn(a[1]);
  for (;;) {
    DWORD left = deadline - GetTickCount();
    if (static_cast<LONG>(left) < 0) left = 0;
    HWND box = WaitForTopWindow(
        [&](HWND hwnd) { return IsVisibleOfClass(hwnd, L"#32770") && ProcessOf(hwnd) == pid; },
        left);
    if (!box) break;
    // The box answers a sent message once its own message loop runs, that is once it is set
    // up; one that closes before, or while it is read, was never there to be read.
    DWORD_PTR ignored = 0;
    if (SendMessageTimeoutW(box, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &ignored)) {
      Json j = DialogBoxJson(box);
      if (IsWindow(box) && IsWindowVisible(box)) {
        j.Set("found", true);
        return j;
      }
    }
    // A box that stays but never answers must not hold the search past its time.
    if (static_cast<LONG>(GetTickCount() - deadline) >= 0) break;
  }
  Json j = Json::Object();
  j.Set("found", false);
  return j;
}

// press-button <dialog-hwnd> <button-id>: a real click on a button of a dialog box.
Json PressButton(const Arguments& a, FILE*) {
  HWND box = WindowArg(a[0]);
  HWND button = GetDlgItem(box, static_cast<int>(Number(a[1])));
  if (!button) Fail("no such button");
  BringForward(box);
  ClickAt(CentreOf(button));
  Json j = Json::Object();
  j.Set("gone", WaitUntil([&] { return !IsWindow(box) || !IsWindowVisible(box); }, 5000));
  return j;
}

Json Click(const Arguments& a, FILE*) {
  HWND top = WindowArg(a[0]);
  HWND child = ControlArg(top, a[1]);
  BringForward(top);
  ClickAt(CentreOf(child));
  Settle(top);
  return Json::Object();
}

// click-client <hwnd> <x> <y>: a click at a point given in the window's client coordinates.
Json ClickClient(const Arguments& a, FILE*) {
  HWND top = WindowArg(a[0]);
  POINT p{static_cast<LONG>(Number(a[1])), static_cast<LONG>(Number(a[2]))};
  ClientToScreen(top, &p);
  BringForward(top);
  ClickAt(p);
  Settle(top);
  return Json::Object();
}

Json CloseBox(const Arguments& a, FILE*) {
  HWND top = WindowArg(a[0]);
  POINT p{};
  if (!CloseBoxPoint(top, p)) Fail("the window has no close box");
  BringForward(top);
  ClickAt(p);
  // A window that closes does so at once; one that puts the request off (to its next pump
  // point) is left to the caller's own wait.
  WaitUntil([&] { return !IsWindow(top); }, 2000);
  return Json::Object();
}

// sysmenu-close <hwnd>: opens the system menu with Alt+Space and chooses Close by its
// mnemonic, as a keyboard user does.
Json SystemMenuClose(const Arguments& a, FILE*) {
  HWND top = WindowArg(a[0]);
  BringForward(top);
  PressChord(L"Alt+Space");
  auto is_menu = [](HWND hwnd) { return IsVisibleOfClass(hwnd, L"#32768"); };
  HWND menu = WaitForTopWindow(is_menu, 5000);
  if (!menu) Fail("the system menu did not open");
  // The menu answers once its own loop runs, and only then takes its mnemonics.
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(menu, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &ignored);
  PressChord(L"C");
  if (!WaitUntil([&] { return !WaitForTopWindow(is_menu, 0); }, 5000)) {
    Fail("the system menu did not close");
  }
  return Json::Object();
}

// keys <hwnd> <chord>...: the chords one after another, until the window is gone.
Json Keys(const Arguments& a, FILE*) {
  HWND top = WindowArg(a[0]);
  BringForward(top);
  for (size_t i = 1; i < a.size(); ++i) {
    PressChord(a[i]);
    if (!IsWindow(top)) break;
  }
  if (IsWindow(top)) Settle(top);
  return Json::Object();
}

// type <hwnd> <text-hex>: types the text into whatever has the keyboard focus.
Json Type(const Arguments& a, FILE*) {
  HWND top = WindowArg(a[0]);
  BringForward(top);
  TypeUnicode(Unhex(a[1]));
  Settle(top);
  return Json::Object();
}

Json ClipboardSet(const Arguments& a, FILE*) {
  SetClipboardText(Unhex(a[0]));
  return Json::Object();
}

Json ClipboardGet(const Arguments&, FILE*) {
  std::optional<std::wstring> text = ClipboardText();
  Json j = Json::Object();
  j.Set("text", text ? Json(Utf8(*text)) : Json());
  return j;
}

// message <hwnd> <id> <msg> <wparam> <lparam>: sends a message that carries no pointer to
// a control (id 0: the window itself) and answers its result.
Json Message(const Arguments& a, FILE*) {
  HWND top = WindowArg(a[0]);
  HWND target = Number(a[1]) == 0 ? top : ControlArg(top, a[1]);
  UINT message = static_cast<UINT>(Number(a[2]));
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(target, message, static_cast<WPARAM>(Number(a[3])),
                           static_cast<LPARAM>(Number(a[4])), SMTO_NORMAL, 10000, &result)) {
    FailCall("SendMessageTimeout", "message " + std::to_string(message));
  }
  Json j = Json::Object();
  j.Set("result", static_cast<long long>(static_cast<LRESULT>(result)));
  return j;
}

const size_t kAnyNumber = SIZE_MAX;

struct Command {
  const wchar_t* name;
  const char* usage;   // the arguments, as the usage text names them
  size_t least, most;  // how many arguments it takes
  Json (*run)(const Arguments& a, FILE* out);
};

const Command kCommands[] = {
    {L"find", " <title-hex> <timeout-ms> [pid]", 2, 3, Find},
    {L"window", " <hwnd>", 1, 1, ReadWindow},
    {L"controls", " <hwnd>", 1, 1, ReadControls},
    {L"control", " <hwnd> <id>", 2, 2, ReadControl},
    {L"status", " <hwnd> <status-bar-id>", 2, 2, ReadStatus},
    {L"trace", " <hwnd> <status-bar-id> <timeout-ms>", 3, 3, Trace},
    {L"msgbox", " <pid> <timeout-ms>", 2, 2, ReadMessageBox},
    {L"press-button", " <hwnd> <button-id>", 2, 2, PressButton},
    {L"click", " <hwnd> <id>", 2, 2, Click},
    {L"click-client", " <hwnd> <x> <y>", 3, 3, ClickClient},
    {L"close-box", " <hwnd>", 1, 1, CloseBox},
    {L"sysmenu-close", " <hwnd>", 1, 1, SystemMenuClose},
    {L"keys", " <hwnd> <chord>...", 2, kAnyNumber, Keys},
    {L"type", " <hwnd> <text-hex>", 2, 2, Type},
    {L"clipboard-set", " <text-hex>", 1, 1, ClipboardSet},
    {L"clipboard-get", "", 0, 0, ClipboardGet},
    {L"message", " <hwnd> <id> <msg> <wparam> <lparam>", 5, 5, Message},
};

}  // namespace

Json RunCommand(const std::wstring& name, const std::vector<std::wstring>& args, FILE* out) {
  for (const Command& c : kCommands) {
    if (name != c.name) continue;
    if (args.size() < c.least || args.size() > c.most) Fail("usage: " + Utf8(name) + c.usage);
    return c.run(args, out);
  }
  Fail("unknown command " + Utf8(name));
}

}  // namespace driver
