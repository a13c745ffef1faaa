// The GUI toolkit the installer stands on: windows and controls addressed by window and
// control name, their properties and methods, the status bar, pending-event processing,
// the stop box, the event loop and the default error handler. All text is UTF-8.
#pragma once

#include <string>
#include <string_view>
#include <variant>

// Every failure of the toolkit is an error::RuntimeError.
#include "platform/error/error.h"

namespace gui {

// A property value: a logical, a whole number or a text.
class Value {
 public:
  Value() = default;
  Value(bool b) : v_(b) {}
  Value(int i) : v_(i) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}

  bool is_logical() const { return std::holds_alternative<bool>(v_); }
  bool is_number() const { return std::holds_alternative<int>(v_); }
  bool is_text() const { return std::holds_alternative<std::string>(v_); }
  // Each raises a RuntimeError when the value is of another kind.
  bool logical() const;
  int number() const;
  const std::string& text() const;

 private:
  std::variant<std::monostate, bool, int, std::string> v_;
};

// Control addresses: window and control names compare without regard to case.
// Properties: "Value", "Enabled", "Visible", "Caption"; "Item" takes a part number.
Value GETPROPERTY(std::string_view window, std::string_view control, std::string_view property);
void SETPROPERTY(std::string_view window, std::string_view control, std::string_view property,
                 const Value& value);
void SETPROPERTY(std::string_view window, std::string_view control, std::string_view property,
                 int part, const Value& value);

// Window methods: "Center", "Activate" (shows the window and runs the event loop, which
// returns on a quit message) and "Release" (ends the process with exit code 0).
void DOMETHOD(std::string_view window, std::string_view method);

// Sets the status bar's progress part (0 to 100); the bar is hidden at 0, shown otherwise.
void SETSTATUSPROGRESSPOS(std::string_view window, int position);

// Processes every pending window message, then returns. A release handled here ends the
// process at once.
void DOEVENTS();
// Without a wait window open (the installer never opens one) this only processes pending
// messages, as DOEVENTS does.
void WAITWINDOW();

// The failure box: stop icon, one OK button, title "Stop", system-modal, topmost, owned by
// the active window. Returns when the user dismisses it.
void MSGSTOP(std::string_view text);

// True on Windows XP or later when the theme service reports an active theme.
bool ISXPTHEMEACTIVE();

}  // namespace gui
