// The status bar with its appended parts and the progress part.
#include "platform/gui/controls.h"
#include "platform/gui/registry.h"

#include <commctrl.h>

#include "platform/gui/statusbar_layout.h"
#include "platform/win/win.h"

namespace gui {

using namespace detail;

namespace {

void SetPart(const Control& c, int part, const Value& value) {
  int parts = static_cast<int>(SendMessageW(c.hwnd, SB_GETPARTS, 0, 0));
  if (part < 1 || part > parts) {
    throw error::RuntimeError("Status bar " + c.name + " has no part " + std::to_string(part));
  }
  SendMessageW(c.hwnd, SB_SETTEXTW, part - 1,
               reinterpret_cast<LPARAM>(win::Wide(value.text()).c_str()));
}

const ControlKind kStatusBar{.set_item = SetPart};
const ControlKind kProgress{};

StatusBarState& OpenStatusBar(const char* routine) {
  Window& w = OpenDefinition(routine);
  if (!w.status.bar) throw error::RuntimeError(std::string(routine) + ": no status bar is open");
  return w.status;
}

void SetParts(StatusBarState& s) {
  RECT client{};
  GetClientRect(s.bar->hwnd, &client);
  std::vector<int> edges = PartRightEdges(s.asked_widths, client.right - client.left);
  SendMessageW(s.bar->hwnd, SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
}

RECT PartRect(const StatusBarState& s, int part) {
  RECT rc{};
  SendMessageW(s.bar->hwnd, SB_GETRECT, part, reinterpret_cast<LPARAM>(&rc));
  return rc;
}

void FitProgress(StatusBarState& s) {
  RECT rc = PartRect(s, s.progress_part);
  MoveWindow(s.progress->hwnd, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top - 1, TRUE);
}

}  // namespace

namespace detail {

void LayOutStatusBar(Window& w) {
  StatusBarState& s = w.status;
  if (!s.bar) return;
  SendMessageW(s.bar->hwnd, WM_SIZE, 0, 0);  // the bar places itself at the bottom
  SetParts(s);
  if (s.progress) FitProgress(s);
}

}  // namespace detail

void BEGINMESSAGEBAR(std::string_view name) {
  Window& w = OpenDefinition("BEGINMESSAGEBAR");
  if (w.status.bar)
    throw error::RuntimeError("BEGINMESSAGEBAR: the window has a status bar already");
  // No SBARS_SIZEGRIP: the window cannot be resized.
  Control& c = AddControl(
      w,
      {.name = name, .kind = &kStatusBar, .window_class = STATUSCLASSNAMEW, .style = WS_VISIBLE});
  w.status.bar = &c;
  SendMessageW(c.hwnd, WM_SIZE, 0, 0);
}

// The name labels the part where the bar is defined, so that the definition reads like the
// bar; it is not kept, because parts are addressed by their number ("Item" with a part
// number) and one bar may give several parts the same name.
void DEFINEITEMMESSAGE(std::string_view /*name*/, std::string_view text, int width) {
  StatusBarState& s = OpenStatusBar("DEFINEITEMMESSAGE");
  s.asked_widths.push_back(width);
  SetParts(s);
  SendMessageW(s.bar->hwnd, SB_SETTEXTW, s.asked_widths.size() - 1,
               reinterpret_cast<LPARAM>(win::Wide(text).c_str()));
}

void SETSTATUSPROGRESSMESSAGE(int width, int position, int minimum, int maximum) {
  StatusBarState& s = OpenStatusBar("SETSTATUSPROGRESSMESSAGE");
  if (s.progress)
    throw error::RuntimeError("SETSTATUSPROGRESSMESSAGE: the bar has a progress part");
  s.asked_widths.push_back(width);
  s.progress_part = static_cast<int>(s.asked_widths.size()) - 1;
  SetParts(s);
  RECT rc = PartRect(s, s.progress_part);
  Window& w = *registry().open;
  Control& p = AddControl(w, {.kind = &kProgress,
                              .window_class = PROGRESS_CLASSW,
                              .style = DWORD{PBS_SMOOTH} | (position != 0 ? WS_VISIBLE : 0u),
                              .left = rc.left,
                              .top = rc.top,
                              .width = rc.right - rc.left,
                              .height = rc.bottom - rc.top - 1,
                              .parent = s.bar->hwnd});
  SendMessageW(p.hwnd, PBM_SETRANGE32, minimum, maximum);
  SendMessageW(p.hwnd, PBM_SETPOS, position, 0);
  s.progress = &p;
}

void ENDMESSAGEBAR() {
  OpenStatusBar("ENDMESSAGEBAR");
  LayOutStatusBar(*registry().open);
}

void SETSTATUSPROGRESSPOS(std::string_view window, int position) {
  Window& w = FindWindowNamed(window);
  if (!w.status.progress) throw error::RuntimeError("Window " + w.name + " has no progress part");
  HWND bar = w.status.progress->hwnd;
  SendMessageW(bar, PBM_SETPOS, position, 0);
  int shown = static_cast<int>(SendMessageW(bar, PBM_GETPOS, 0, 0));
  ShowWindow(bar, shown != 0 ? SW_SHOW : SW_HIDE);
}

}  // namespace gui
