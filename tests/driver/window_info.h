// Reading another process's windows and controls as the user sees them.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/driver/json.h"

namespace driver {

std::wstring ClassOf(HWND hwnd);
std::wstring TextOf(HWND hwnd);
std::vector<HWND> ChildrenOf(HWND top);
HWND FocusOf(HWND top);

// A rectangle as [left, top, width, height].
Json RectJson(const RECT& r);
// A rectangle of a child window in client coordinates of `top`.
RECT RectIn(HWND top, HWND child);

Json WindowJson(HWND hwnd);
Json ControlJson(HWND top, HWND child, HWND focus);
// A dialog box's window, its message text, its buttons and the system icon it shows.
Json DialogBoxJson(HWND box);

// The first top-level window that `matches`, looked for again and again until
// `timeout_ms` is up; nullptr when none did.
HWND WaitForTopWindow(const std::function<bool(HWND)>& matches, DWORD timeout_ms);

}  // namespace driver
