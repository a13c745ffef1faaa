// Creating controls, the font they are given, the window text that serves several kinds as
// a property, and the status bar's layout, which the window redoes when its size changes.
#pragma once

#include "platform/win/handles.h"

#include <string>
#include <string_view>

#include "platform/gui/registry.h"

namespace gui::detail {

std::wstring WindowText(HWND hwnd);
win::UniqueFont MakeFont(std::string_view face, int size, int weight = FW_NORMAL);

// The window text as a property of the kinds that show one ("Value" or "Caption").
Value GetText(const Control& c);
void SetText(const Control& c, const Value& value);

// How a control is created: its kind, its window class and styles, where it stands, its
// initial window text and the callback its kind's notification runs.
struct ControlArgs {
  std::string_view name;
  const ControlKind* kind = nullptr;
  const wchar_t* window_class = nullptr;
  DWORD style = 0;  // WS_CHILD is always added
  DWORD ex_style = 0;
  int left = 0, top = 0, width = 0, height = 0;
  std::string_view text;
  HWND parent = nullptr;  // null: the window itself
  Callback callback;
};
// Creates a child control of the window with the next control ID.
Control& AddControl(Window& window, const ControlArgs& args);

// Lays out the status bar's parts and moves the progress bar into its part.
void LayOutStatusBar(Window& window);

}  // namespace gui::detail
