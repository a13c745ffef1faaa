// Whether visual styles are active, and the seam through which a test forces the answer.
#pragma once

namespace gui {

// True on Windows XP or later when function of library reports an active theme; a
// missing library or function counts as no theme. ISXPTHEMEACTIVE asks uxtheme.dll's
// IsThemeActive this way.
bool QueryThemeActive(const wchar_t* library, const char* function);

// Replaces the query behind ISXPTHEMEACTIVE (null restores the real one); returns the
// previous replacement.
using ThemeQuery = bool (*)();
ThemeQuery SetThemeQuery(ThemeQuery query);

}  // namespace gui
