#include "platform/error/error.h"

#include <exception>
#include <string_view>

namespace error {
namespace {

struct FrameRecord {
  const char* routine;
  std::source_location where;
  int uncaught;
};

// The frames of the one GUI thread the program has.
struct CallStack {
  std::vector<FrameRecord> frames;
  std::vector<FrameRecord> unwound;  // frames left by the exception in flight, innermost first
};

CallStack& Stack() {
  static CallStack stack;
  return stack;
}

std::string CalledFrom(std::string_view routine, unsigned line) {
  return "Called from " + std::string(routine) + "(" + std::to_string(line) + ")";
}

// "void installer::PREUZMI()" -> "installer::PREUZMI"
std::string RoutineName(const char* signature) {
  std::string s(signature);
  size_t paren = s.find('(');
  if (paren != std::string::npos) s.resize(paren);
  size_t space = s.rfind(' ');
  return space == std::string::npos ? s : s.substr(space + 1);
}

bool SameFunction(const std::source_location& a, const std::source_location& b) {
  return std::string_view(a.function_name()) == b.function_name() &&
         std::string_view(a.file_name()) == b.file_name();
}

}  // namespace

RuntimeError::RuntimeError(const std::string& text, std::source_location where)
    : std::runtime_error(text) {
  // The innermost level is where the error was raised; within a routine that declared a
  // frame it carries that routine's name.
  const auto& frames = Stack().frames;
  size_t outer = frames.size();
  if (outer > 0 && SameFunction(frames.back().where, where)) {
    stack_.push_back(CalledFrom(frames.back().routine, where.line()));
    --outer;
  } else {
    stack_.push_back(CalledFrom(RoutineName(where.function_name()), where.line()));
  }
  while (outer > 0) {
    --outer;
    stack_.push_back(CalledFrom(frames[outer].routine, frames[outer].where.line()));
  }
}

CallFrame::CallFrame(const char* routine, std::source_location where) {
  CallStack& s = Stack();
  s.unwound.clear();  // a new call: whatever unwound before was caught
  s.frames.push_back({routine, where, std::uncaught_exceptions()});
}

CallFrame::~CallFrame() {
  CallStack& s = Stack();
  if (s.frames.empty()) return;
  // Unwinding: remember the frame for an error that took no stack of its own.
  if (std::uncaught_exceptions() > s.frames.back().uncaught) s.unwound.push_back(s.frames.back());
  s.frames.pop_back();
}

std::vector<std::string> UnwoundStack() {
  std::vector<std::string> stack;
  for (const FrameRecord& f : Stack().unwound)
    stack.push_back(CalledFrom(f.routine, f.where.line()));
  return stack;
}

std::string DescribeFailure(std::string_view call, std::string_view argument,
                            std::string_view message, std::string_view code) {
  std::string text(call);
  if (!argument.empty()) text += "(" + std::string(argument) + ")";
  text += message.empty() ? std::string(" failed") : ": " + std::string(message);
  return text + " (" + std::string(code) + ")";
}

}  // namespace error
