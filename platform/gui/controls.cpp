#include "platform/gui/controls.h"

#include <cmath>

#include "platform/win/win.h"

namespace gui::detail {

std::wstring WindowText(HWND hwnd) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(hwnd, text.data(), int(text.size()))));
  return text;
}

win::UniqueFont MakeFont(std::string_view face, int size, int weight) {
  win::UniqueScreenDc dc(GetDC(nullptr));
  int dpi = dc ? GetDeviceCaps(dc.get(), LOGPIXELSY) : 96;
  // A negative height asks for the character height, not the cell height.
  int height = -static_cast<int>(std::lround(size * dpi / 72.0));
  return win::UniqueFont(CreateFontW(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                     DEFAULT_PITCH | FF_DONTCARE, win::Wide(face).c_str()));
}

Value GetText(const Control& c) { return win::Narrow(WindowText(c.hwnd)); }

void SetText(const Control& c, const Value& value) {
  SetWindowTextW(c.hwnd, win::Wide(value.text()).c_str());
}

Control& AddControl(Window& window, const ControlArgs& a) {
  auto control = std::make_unique<Control>();
  control->name = std::string(a.name);
  control->kind = a.kind;
  control->callback = a.callback;
  const int id = kFirstControlId + static_cast<int>(window.controls.size());
  control->hwnd = CreateWindowExW(
      a.ex_style, a.window_class, win::Wide(a.text).c_str(), WS_CHILD | a.style, a.left, a.top,
      a.width, a.height, a.parent ? a.parent : window.hwnd.get(),
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
  if (!control->hwnd) {
    throw error::RuntimeError(
        win::FailedCall("CreateWindowEx", win::Narrow(a.window_class) + ", " + std::string(a.name),
                        GetLastError()));
  }
  SendMessageW(control->hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(window.font.get()), FALSE);
  window.controls.push_back(std::move(control));
  return *window.controls.back();
}

}  // namespace gui::detail
