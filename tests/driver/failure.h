// How a command fails: the text of the answer's "error" member.
#pragma once

#include <string>

namespace driver {

struct Failure {
  std::string text;
};

[[noreturn]] void Fail(const std::string& text);

// A failed Windows call, as "Call(argument): the system's own message (code)", from the
// thread's last error.
[[noreturn]] void FailCall(const std::string& call, const std::string& argument);

}  // namespace driver
