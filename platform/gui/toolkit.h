// Window definitions and the program's entry into the toolkit. A definition opens with
// DEFINEWINDOW, creates its controls in order and closes with ENDWINDOW; each control gets
// the Win32 control ID kFirstControlId + its creation index in the window (from 0).
#pragma once

#include <functional>
#include <string_view>

namespace gui {

inline constexpr int kFirstControlId = 101;

using Callback = std::function<void()>;

// The font that controls of windows defined from now on take (face, size in points).
void SETDEFAULTFONT(std::string_view face, int size);

// The dialog base units of the default face at the given size (in points).
struct DialogBaseUnits {
  int x = 0;
  int y = 0;
};
DialogBaseUnits ODLU2PIXEL(int size);

struct WindowArgs {
  std::string_view name;
  std::string_view title;
  int left = 0;
  int top = 0;
  int width = 0;  // outer size, frame and title bar included
  int height = 0;
  bool main = false;      // releasing the main window ends the program
  std::string_view icon;  // icon resource of the executable; empty for none
};
// Creates the window hidden; controls defined until ENDWINDOW belong to it.
void DEFINEWINDOW(const WindowArgs& args);
// Closes the open definition: from now on the window's change callbacks run.
void ENDWINDOW();

struct RichEditArgs {
  std::string_view name;
  int left = 0, top = 0, width = 0, height = 0;
  std::string_view text;       // set as plain text
  std::string_view font_face;  // empty lets the system choose
  int font_size = 0;           // 0: the default font's size
  bool tab_stop = true;
  bool read_only = false;
  int max_length = 64738;
};
void DEFINERICHEDITBOX(const RichEditArgs& args);

struct CheckBoxArgs {
  std::string_view name;
  int left = 0, top = 0, width = 0, height = 0;
  std::string_view caption;
  bool checked = false;
  bool tab_stop = true;
  Callback on_change;  // every toggle
};
void DEFINECHECKBOX(const CheckBoxArgs& args);

struct FrameArgs {
  std::string_view name;
  int left = 0, top = 0, width = 0, height = 0;
  std::string_view caption;
};
void BEGINFRAME(const FrameArgs& args);

struct TextBoxArgs {
  std::string_view name;
  int left = 0, top = 0, width = 0, height = 0;
  std::string_view text;
  int max_length = 0;  // 0: the toolkit's limit of 255 characters
  bool tab_stop = true;
  Callback on_change;  // every change of the text
};
void DEFINETEXTBOX(const TextBoxArgs& args);

struct ButtonArgs {
  std::string_view name;
  int left = 0, top = 0, width = 0, height = 0;
  std::string_view caption;
  bool default_button = false;
  bool tab_stop = true;
  Callback on_click;  // the focus moves to the button first
};
void DEFINEBUTTON(const ButtonArgs& args);

// The status bar at the bottom of the window, without a size grip. Parts are appended
// in order; the first always reaches the right edge, and each further one is placed by
// the rule in statusbar_layout.h.
void BEGINMESSAGEBAR(std::string_view name);
void DEFINEITEMMESSAGE(std::string_view name, std::string_view text, int width = 0);
// Appends the progress part: a smooth bar, hidden while its position is 0.
void SETSTATUSPROGRESSMESSAGE(int width, int position = 0, int minimum = 0, int maximum = 100);
void ENDMESSAGEBAR();

// Turns window ghosting off for the process, initialises COM (single-threaded apartment)
// and the common controls, then runs start under the default error handler. Returns only
// if start returns.
int Run(void (*start)());

}  // namespace gui
