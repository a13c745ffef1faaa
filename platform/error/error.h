// The run-time error and the call stack it reports, below every other layer: any layer
// may raise it, and the GUI's default error handler is the one place that catches it.
#pragma once

#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace error {

// A run-time error: raised anywhere, it ends the program through the default error
// handler (error log, "Program Error" box, exit code 0). Nothing in the installer catches it.
// It takes the call stack when it is raised, before unwinding drops the frames.
class RuntimeError : public std::runtime_error {
 public:
  explicit RuntimeError(const std::string& text,
                        std::source_location where = std::source_location::current());
  // "Called from ROUTINE(line)", innermost first.
  const std::vector<std::string>& stack() const { return stack_; }

 private:
  std::vector<std::string> stack_;
};

// Marks one level of the call stack that the error log reports as
// "Called from ROUTINE(line)". Declare one at the top of each routine:
//   error::CallFrame frame("PREUZMI");
class CallFrame {
 public:
  explicit CallFrame(const char* routine,
                     std::source_location where = std::source_location::current());
  ~CallFrame();
  CallFrame(const CallFrame&) = delete;
  CallFrame& operator=(const CallFrame&) = delete;
};

// For an exception of another type, which took no stack of its own: the frames that its
// unwinding left, innermost first.
std::vector<std::string> UnwoundStack();

// How every layer writes a call that failed: "call(argument): message (code)"; without an
// argument "call: message (code)", without a message "call(argument) failed (code)".
std::string DescribeFailure(std::string_view call, std::string_view argument,
                            std::string_view message, std::string_view code);

}  // namespace error
