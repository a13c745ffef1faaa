// Windows: definition, the window procedure, the event loop and the window methods.
#include "platform/gui/controls.h"
#include "platform/gui/guard.h"
#include "platform/gui/registry.h"

#include <commctrl.h>
#include <objbase.h>

#include "platform/win/win.h"

namespace gui {

using namespace detail;

namespace {

constexpr wchar_t kWindowClass[] = L"GuiToolkitWindow";

Control* ControlWithId(Window& w, int id) {
  int index = id - kFirstControlId;
  if (index < 0 || index >= static_cast<int>(w.controls.size())) return nullptr;
  return w.controls[static_cast<size_t>(index)].get();
}

// Runs a control's callback unless the window is still being defined or the program has
// begun to end.
void RunCallback(const Window& w, const Callback& callback) {
  const Registry& r = registry();
  if (!callback || w.defining || r.reporting_error || r.windows_going) return;
  callback();
}

void OnCommand(Window& w, int id, int code) {
  Control* c = ControlWithId(w, id);
  if (!c) return;  // IDOK and IDCANCEL from the dialog keyboard handling
  if (!c->kind->notification || code != *c->kind->notification) return;
  if (c->kind->focus_on_notify && GetFocus() != c->hwnd) SetFocus(c->hwnd);
  RunCallback(w, c->callback);
}

bool EscapeHeldInMultiLineEdit(Window& w) {
  if (!(GetKeyState(VK_ESCAPE) & 0x8000)) return false;
  HWND focus = GetFocus();
  for (auto& c : w.controls) {
    if (c->kind->escape_closes_parent && c->hwnd == focus) return true;
  }
  return false;
}

void Release(Window& w) {
  if (w.main) EndProcess();
  Registry& r = registry();
  if (r.open == &w) r.open = nullptr;
  std::erase_if(r.windows, [&](const auto& p) { return p.get() == &w; });
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  bool handled = false;
  Guarded([&] {
    Window* w = WindowOf(hwnd);
    if (!w) return;
    switch (message) {
      case WM_COMMAND:
        if (lparam) {
          OnCommand(*w, LOWORD(wparam), HIWORD(wparam));
          handled = true;
        }
        break;
      case WM_CLOSE:
        // A multi-line edit box turns Escape into a close request of its parent; the
        // user only meant to leave the box.
        if (!EscapeHeldInMultiLineEdit(*w)) Release(*w);
        handled = true;
        break;
      case WM_SIZE:
        LayOutStatusBar(*w);
        break;
      case WM_ACTIVATE:
        // An ordinary window forgets its focused control when it loses activation.
        if (LOWORD(wparam) == WA_INACTIVE) {
          HWND focus = GetFocus();
          if (focus && IsChild(hwnd, focus)) w->last_focus = focus;
        } else if (w->last_focus && IsWindow(w->last_focus)) {
          SetFocus(w->last_focus);
          handled = true;
        }
        break;
      default:
        break;
    }
  });
  return handled ? 0 : DefWindowProcW(hwnd, message, wparam, lparam);
}

void RegisterWindowClass() {
  Registry& r = registry();
  if (r.window_class_registered) return;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kWindowClass;
  if (!RegisterClassExW(&wc)) {
    throw error::RuntimeError(
        win::FailedCall("RegisterClassEx", win::Narrow(kWindowClass), GetLastError()));
  }
  r.window_class_registered = true;
}

void SetIcon(HWND hwnd, std::string_view icon) {
  if (icon.empty()) return;
  std::wstring name = win::Wide(icon);
  HINSTANCE module = GetModuleHandleW(nullptr);
  // LR_SHARED: the system owns these icons; they are never destroyed by us.
  auto load = [&](int cx, int cy) {
    return static_cast<HICON>(LoadImageW(module, name.c_str(), IMAGE_ICON, GetSystemMetrics(cx),
                                         GetSystemMetrics(cy), LR_SHARED));
  };
  if (HICON big = load(SM_CXICON, SM_CYICON)) {
    SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
  }
  if (HICON small = load(SM_CXSMICON, SM_CYSMICON)) {
    SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
  }
}

// Hands one message to the dialog keyboard handling of its window, or dispatches it.
void DispatchOne(MSG& msg) {
  HWND root = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
  if (root && WindowOf(root) && IsDialogMessageW(root, &msg)) return;
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
}

void FocusFirstTabStop(Window& w) {
  for (auto& c : w.controls) {
    HWND h = c->hwnd;
    if ((GetWindowLongW(h, GWL_STYLE) & WS_TABSTOP) && IsWindowVisible(h) && IsWindowEnabled(h)) {
      SetFocus(h);
      return;
    }
  }
}

void Center(Window& w) {
  RECT rc{};
  GetWindowRect(w.hwnd.get(), &rc);
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  int width = rc.right - rc.left;
  int height = rc.bottom - rc.top;
  // Integer division drops the fraction; the work area's top offset is not added.
  int left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  int top = ((work.bottom - work.top) - height) / 2;
  SetWindowPos(w.hwnd.get(), nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

namespace detail {

void EndProcess() {
  Registry& r = registry();
  r.windows_going = true;
  while (!r.windows.empty()) r.windows.pop_back();
  ExitProcess(0);
}

}  // namespace detail

void SETDEFAULTFONT(std::string_view face, int size) {
  registry().font_face = std::string(face);
  registry().font_size = size;
}

DialogBaseUnits ODLU2PIXEL(int size) {
  Registry& r = registry();
  // In this order so that they go in reverse: the font is selected out of the screen's
  // device context and the context given back before the font is deleted.
  win::UniqueFont font = MakeFont(r.font_face, size);
  win::UniqueScreenDc dc(GetDC(nullptr));
  win::UniqueSelection selection(dc.get(), font.get());
  TEXTMETRICW tm{};
  GetTextMetricsW(dc.get(), &tm);
  // The average width of the alphabet gives the horizontal base, as dialogs measure it.
  SIZE extent{};
  static constexpr wchar_t kAlphabet[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  GetTextExtentPoint32W(dc.get(), kAlphabet, 52, &extent);
  return {static_cast<int>((extent.cx / 26 + 1) / 2), static_cast<int>(tm.tmHeight)};
}

void DEFINEWINDOW(const WindowArgs& a) {
  Registry& r = registry();
  if (r.open)
    throw error::RuntimeError("DEFINEWINDOW: the definition of " + r.open->name + " is open");
  for (auto& w : r.windows) {
    if (SameName(w->name, a.name)) {
      throw error::RuntimeError("DEFINEWINDOW: window " + std::string(a.name) + " exists");
    }
  }
  RegisterWindowClass();
  auto w = std::make_unique<Window>();
  w->name = std::string(a.name);
  w->main = a.main;
  w->font = MakeFont(r.font_face, r.font_size);
  // Registered before creation so that the messages of CreateWindowEx find it.
  Window& window = *w;
  r.windows.push_back(std::move(w));
  r.open = &window;
  HWND hwnd = CreateWindowExW(0, kWindowClass, win::Wide(a.title).c_str(),
                              WS_POPUP | WS_CAPTION | WS_SYSMENU, a.left, a.top, a.width, a.height,
                              nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!hwnd) {
    const DWORD failure = GetLastError();  // before the window's font goes
    r.open = nullptr;
    r.windows.pop_back();
    throw error::RuntimeError(win::FailedCall("CreateWindowEx", a.name, failure));
  }
  window.hwnd.reset(hwnd);
  SetIcon(hwnd, a.icon);
}

void ENDWINDOW() {
  Window& w = OpenDefinition("ENDWINDOW");
  w.defining = false;
  registry().open = nullptr;
}

void DOMETHOD(std::string_view window, std::string_view method) {
  Window& w = FindWindowNamed(window);
  if (SameName(method, "Center")) {
    Center(w);
  } else if (SameName(method, "Activate")) {
    ShowWindow(w.hwnd.get(), SW_SHOW);
    SetForegroundWindow(w.hwnd.get());
    FocusFirstTabStop(w);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchOne(msg);
  } else if (SameName(method, "Release")) {
    Release(w);
  } else {
    throw error::RuntimeError("Window method " + std::string(method) + " is not known");
  }
}

void DOEVENTS() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));  // left for the event loop
      return;
    }
    DispatchOne(msg);
  }
}

void WAITWINDOW() { DOEVENTS(); }

int Run(void (*start)()) {
  // Windows replaces a window that has not read its messages for a few seconds by a ghost
  // whose close box ends the process at once; during a transfer the window reads none, and
  // a close request must wait for the next pump point instead. Only before any window exists.
  DisableProcessWindowsGhosting();
  HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&icc);
  Guarded([&] {
    if (FAILED(hr)) throw error::RuntimeError(win::FailedComCall("CoInitializeEx", "", hr));
    start();
  });
  if (SUCCEEDED(hr)) CoUninitialize();
  return 0;
}

}  // namespace gui
