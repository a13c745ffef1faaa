#include "platform/gui/registry.h"

namespace gui::detail {

Registry& registry() {
  static Registry r;
  return r;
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
  throw error::RuntimeError("Window " + std::string(name) + " is not defined");
}

Control& FindControl(std::string_view window, std::string_view control) {
  Window& w = FindWindowNamed(window);
  for (auto& c : w.controls) {
    if (SameName(c->name, control)) return *c;
  }
  throw error::RuntimeError("Control " + std::string(control) + " is not defined in window " +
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
    throw error::RuntimeError(std::string(routine) + ": no window definition is open");
  }
  return *registry().open;
}

}  // namespace gui::detail
