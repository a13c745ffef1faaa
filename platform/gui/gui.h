// The GUI toolkit the installer stands on: windows and controls addressed by window and
// control name, their properties and methods, the status bar, pending-event processing,
// the stop box, the event loop and the default error handler. All text is UTF-8.
#pragma once

#include <cstdint>
#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace gui {

// A run-time error: raised anywhere, it ends the program through the default error
// handler (error log, "Program Error" box, exit code 0). Nothing in the installer catches it.
// It takes the call stack when it is raised, before unwinding drops the frames.
class RuntimeError : public std::runtime_error {
 public:
  explicit RuntimeError(const std::string& text,
                        std::source_location where = std::source_location::current());
  const std::source_location& where() const { return where_; }
  // "Called from ROUTINE(line)", innermost first.
  const std::vector<std::string>& stack() const { return stack_; }

 private:
  std::source_location where_;
  std::vector<std::string> stack_;
};

// Marks one level of the call stack that the error log reports as
// "Called from ROUTINE(line)". Declare one at the top of each routine:
//   gui::CallFrame frame("PREUZMI");
class CallFrame {
 public:
  explicit CallFrame(const char* routine,
                     std::source_location where = std::source_location::current());
  ~CallFrame();
  CallFrame(const CallFrame&) = delete;
  CallFrame& operator=(const CallFrame&) = delete;
};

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

// Window methods: "Center", "Activate" (shows the window and runs the event loop; it does
// not return) and "Release" (ends the process with exit code 0).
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
