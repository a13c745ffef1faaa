// The toolkit's registry of windows and controls: the layer's only global state.
#pragma once

#include <windows.h>

#include <memory>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/gui.h"
#include "platform/gui/handles.h"
#include "platform/gui/theme.h"
#include "platform/gui/toolkit.h"

namespace gui::detail {

enum class Kind { kRichEdit, kCheckBox, kFrame, kTextBox, kButton, kStatusBar, kProgress };

struct Control {
  std::string name;
  Kind kind;
  int id = 0;
  HWND hwnd = nullptr;  // a child window: Windows destroys it with its parent
  Callback on_change;
  Callback on_click;
  UniqueFont own_font;  // only for a control with a font of its own
};

struct StatusBarState {
  Control* bar = nullptr;
  std::vector<int> asked_widths;
  int progress_part = -1;  // index of the progress part, -1 when there is none
  Control* progress = nullptr;
};

struct Window {
  std::string name;
  UniqueHwnd hwnd;
  bool main = false;
  bool defining = true;
  UniqueFont font;
  std::vector<std::unique_ptr<Control>> controls;
  StatusBarState status;
  HWND last_focus = nullptr;  // given back when the window is activated again
};

struct FrameRecord {
  const char* routine;
  std::source_location where;
  int uncaught;
};

struct Registry {
  std::vector<std::unique_ptr<Window>> windows;
  Window* open = nullptr;
  std::string font_face = "MS Shell Dlg";
  int font_size = 8;
  DialogBaseUnits dialog_units;
  std::vector<FrameRecord> frames;
  std::vector<FrameRecord> unwound;  // frames left by the exception in flight, innermost first
  ThemeQuery theme_query = nullptr;
  UniqueModule rich_edit_library;
  bool failing = false;
};

Registry& registry();

std::wstring Wide(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);
bool SameName(std::string_view a, std::string_view b);

Window& FindWindowNamed(std::string_view name);
Control& FindControl(std::string_view window, std::string_view control);
Window* WindowOf(HWND hwnd);
Window& OpenDefinition(const char* routine);

std::wstring WindowText(HWND hwnd);
HFONT MakeFont(std::string_view face, int size, int weight = FW_NORMAL);

// Creates a child control of the open definition with the next control ID.
Control& AddControl(Window& window, std::string_view name, Kind kind, const wchar_t* cls,
                    DWORD style, DWORD ex_style, int left, int top, int width, int height,
                    std::string_view text, HWND parent = nullptr);

// Lays out the status bar's parts and moves the progress bar into its part.
void LayOutStatusBar(Window& window);

// Hands one message to the dialog keyboard handling of its window, or dispatches it.
void DispatchOne(MSG& msg);

// Destroys every window and ends the process with exit code 0.
[[noreturn]] void EndProcess();

// The default error handler: log record, "Program Error" box, exit code 0.
[[noreturn]] void HandleError(const std::string& text, const std::vector<std::string>& stack);
std::vector<std::string> UnwoundStack();

// Runs f, handing every exception that escapes it to the default error handler, so that
// none crosses a Win32 callback.
template <class F>
void Guarded(F&& f) noexcept {
  try {
    f();
  } catch (const RuntimeError& e) {
    HandleError(e.what(), e.stack());
  } catch (const std::exception& e) {
    HandleError(e.what(), UnwoundStack());
  } catch (...) {
    HandleError("Unknown error", UnwoundStack());
  }
}

}  // namespace gui::detail
