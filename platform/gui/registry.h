// The toolkit's registry of windows and controls, the layer's only global state, and the
// lookups of windows and controls by name and by handle.
#pragma once

#include "platform/win/handles.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/gui.h"
#include "platform/gui/toolkit.h"

namespace gui::detail {

struct Control;

// What a kind of control does, set where the kind is created: the notification that runs
// its callback and the properties it has beyond "Enabled" and "Visible", which every
// control has. A property left null is one the kind does not have.
struct ControlKind {
  // The WM_COMMAND notification code that runs the callback (BN_CLICKED is 0).
  std::optional<WORD> notification;
  bool focus_on_notify = false;  // the control takes the focus before its callback runs
  // A multi-line edit box turns Escape into a close request of its parent.
  bool escape_closes_parent = false;
  Value (*get_value)(const Control&) = nullptr;
  void (*set_value)(const Control&, const Value&) = nullptr;
  Value (*get_caption)(const Control&) = nullptr;
  void (*set_caption)(const Control&, const Value&) = nullptr;
  void (*set_item)(const Control&, int part, const Value&) = nullptr;  // "Item" with a part
  void (*before_disable)(const Control&) = nullptr;
};

struct Control {
  std::string name;
  const ControlKind* kind = nullptr;
  HWND hwnd = nullptr;       // a child window: Windows destroys it with its parent
  Callback callback;         // run on the kind's notification
  win::UniqueFont own_font;  // only for a control with a font of its own
};

struct StatusBarState {
  Control* bar = nullptr;
  std::vector<int> asked_widths;
  int progress_part = -1;  // index of the progress part, -1 when there is none
  Control* progress = nullptr;
};

struct Window {
  std::string name;
  bool main = false;
  bool defining = true;
  win::UniqueFont font;
  std::vector<std::unique_ptr<Control>> controls;
  StatusBarState status;
  HWND last_focus = nullptr;  // given back when the window is activated again
  // Declared last so that it goes first: WM_SETFONT leaves a font to be deleted only after
  // the windows that use it are destroyed, the controls' own fonts as well as this one.
  win::UniqueHwnd hwnd;
};

struct Registry {
  std::vector<std::unique_ptr<Window>> windows;
  Window* open = nullptr;
  std::string font_face = "MS Shell Dlg";
  int font_size = 8;
  bool (*theme_query)() = nullptr;  // replaces the query behind ISXPTHEMEACTIVE; see theme.h
  bool window_class_registered = false;
  win::UniqueModule rich_edit_library;
  const wchar_t* rich_edit_class = nullptr;  // the class that rich_edit_library provides
  // Set by EndProcess: no callback runs, and no error is reported, while the windows go.
  bool windows_going = false;
  // Set by HandleError: no callback runs behind the "Program Error" box, and a second
  // error ends the process without a box of its own.
  bool reporting_error = false;
};

Registry& registry();

bool SameName(std::string_view a, std::string_view b);

Window& FindWindowNamed(std::string_view name);
Control& FindControl(std::string_view window, std::string_view control);
Window* WindowOf(HWND hwnd);
Window& OpenDefinition(const char* routine);

}  // namespace gui::detail
