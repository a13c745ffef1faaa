// The toolkit's registry of windows and controls: the layer's only global state.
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
  win::UniqueModule rich_edit_library;
  bool failing = false;
};

Registry& registry();

bool SameName(std::string_view a, std::string_view b);

Window& FindWindowNamed(std::string_view name);
Control& FindControl(std::string_view window, std::string_view control);
Window* WindowOf(HWND hwnd);
Window& OpenDefinition(const char* routine);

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

// Hands one message to the dialog keyboard handling of its window, or dispatches it.
void DispatchOne(MSG& msg);

// Destroys every window and ends the process with exit code 0.
[[noreturn]] void EndProcess();

// The default error handler: log record, "Program Error" box, exit code 0.
[[noreturn]] void HandleError(const std::string& text, const std::vector<std::string>& stack);

// Runs f, handing every exception that escapes it to the default error handler, so that
// none crosses a Win32 callback.
template <class F>
void Guarded(F&& f) noexcept {
  try {
    f();
  } catch (const error::RuntimeError& e) {
    HandleError(e.what(), e.stack());
  } catch (const std::exception& e) {
    HandleError(e.what(), error::UnwoundStack());
  } catch (...) {
    HandleError("Unknown error", error::UnwoundStack());
  }
}

}  // namespace gui::detail
