#include "platform/gui/theme.h"

#include "platform/gui/registry.h"

#include <versionhelpers.h>

namespace gui {

bool QueryThemeActive(const wchar_t* library, const char* function) {
  if (!IsWindowsXPOrGreater()) return false;
  // Loaded at run time: systems before XP have no uxtheme.dll.
  win::UniqueModule module(LoadLibraryW(library));
  if (!module) return false;
  FARPROC proc = GetProcAddress(module.get(), function);
  if (!proc) return false;
  auto is_theme_active = reinterpret_cast<BOOL(WINAPI*)()>(reinterpret_cast<void*>(proc));
  return is_theme_active() != FALSE;
}

ThemeQuery SetThemeQuery(ThemeQuery query) {
  ThemeQuery previous = detail::registry().theme_query;
  detail::registry().theme_query = query;
  return previous;
}

bool ISXPTHEMEACTIVE() {
  if (ThemeQuery query = detail::registry().theme_query) return query();
  return QueryThemeActive(L"uxtheme.dll", "IsThemeActive");
}

}  // namespace gui
