#include "platform/gui/registry.h"

#include <cmath>

#include "platform/text/text.h"

namespace gui::detail {

Registry& registry() {
  static Registry r;
  return r;
}

std::wstring Wide(std::string_view utf8) {
  std::u16string u = text::ToUtf16(utf8);
  return std::wstring(u.begin(), u.end());
}

std::string Narrow(std::wstring_view utf16) {
  return text::FromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(utf16.data()),
                                             utf16.size()));
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

Window& FindWindowNamed(std::string_view name) {
  for (auto& w : registry().windows) {
    if (SameName(w->name, name)) return *w;
  }
  throw RuntimeError("Window " + std::string(name) + " is not defined");
}

Control& FindControl(std::string_view window, std::string_view control) {
  Window& w = FindWindowNamed(window);
  for (auto& c : w.controls) {
    if (SameName(c->name, control)) return *c;
  }
  throw RuntimeError("Control " + std::string(control) + " is not defined in window " +
                     std::string(window));
}

Window* WindowOf(HWND hwnd) {
  for (auto& w : registry().windows) {
    if (w->hwnd.get() == hwnd) return w.get();
  }
  return nullptr;
}

Window& OpenDefinition(const char* routine) {
  if (!registry().open) {
    throw RuntimeError(std::string(routine) + ": no window definition is open");
  }
  return *registry().open;
}

std::wstring WindowText(HWND hwnd) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(hwnd, text.data(), int(text.size()))));
  return text;
}

HFONT MakeFont(std::string_view face, int size, int weight) {
  UniqueScreenDc dc(GetDC(nullptr));
  int dpi = dc ? GetDeviceCaps(dc.get(), LOGPIXELSY) : 96;
  // A negative height asks for the character height, not the cell height.
  int height = -static_cast<int>(std::lround(size * dpi / 72.0));
  return CreateFontW(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     DEFAULT_PITCH | FF_DONTCARE, Wide(face).c_str());
}

Control& AddControl(Window& window, std::string_view name, Kind kind, const wchar_t* cls,
                    DWORD style, DWORD ex_style, int left, int top, int width, int height,
                    std::string_view text, HWND parent) {
  auto control = std::make_unique<Control>();
  control->name = std::string(name);
  control->kind = kind;
  control->id = 100 + static_cast<int>(window.controls.size()) + 1;
  control->hwnd = CreateWindowExW(ex_style, cls, Wide(text).c_str(), WS_CHILD | style, left, top,
                                  width, height, parent ? parent : window.hwnd.get(),
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(control->id)),
                                  GetModuleHandleW(nullptr), nullptr);
  if (!control->hwnd) {
    throw RuntimeError("CreateWindowEx(" + Narrow(cls) + ", " + std::string(name) +
                       ") failed with error " + std::to_string(GetLastError()));
  }
  SendMessageW(control->hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(window.font.get()), FALSE);
  window.controls.push_back(std::move(control));
  return *window.controls.back();
}

}  // namespace gui::detail
