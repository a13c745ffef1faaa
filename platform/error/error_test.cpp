#include "platform/error/error.h"

#include <gtest/gtest.h>

#include <functional>
#include <source_location>
#include <stdexcept>
#include <string>
#include <vector>

// Outside the anonymous namespace, so that an unframed routine's level names it plainly.
namespace error_test {

// Where each routine below declared its frame and where it raised, as it recorded them.
std::source_location outer_frame, inner_frame, inner_raise, helper_raise, new_frame;

std::string Called(const char* routine, const std::source_location& at) {
  return "Called from " + std::string(routine) + "(" + std::to_string(at.line()) + ")";
}

void Outer(const std::function<void()>& inner) {
  error::CallFrame frame("OUTER", outer_frame = std::source_location::current());
  inner();
}

void InnerRaises() {
  error::CallFrame frame("INNER", inner_frame = std::source_location::current());
  throw error::RuntimeError("failed", inner_raise = std::source_location::current());
}

void HelperRaises() {
  throw error::RuntimeError("failed", helper_raise = std::source_location::current());
}

void InnerThrowsStandard() {
  error::CallFrame frame("INNER", inner_frame = std::source_location::current());
  throw std::length_error("too long");
}

void NewRoutineReturns() {
  error::CallFrame frame("NEW", new_frame = std::source_location::current());
}

void NewRoutineThrowsStandard() {
  error::CallFrame frame("NEW", new_frame = std::source_location::current());
  throw std::length_error("too long");
}

}  // namespace error_test

namespace {

using namespace error_test;

// The stack that the case's error reports: a run-time error's own, or for any other
// exception the frames its unwinding left.
std::vector<std::string> StackOf(const std::function<void()>& run) {
  try {
    run();
  } catch (const error::RuntimeError& e) {
    return e.stack();
  } catch (const std::exception&) {
    return error::UnwoundStack();
  }
  return {"<nothing was thrown>"};
}

// The frames left over from a standard exception that was caught.
void AfterAnUnwoundStandardException() {
  try {
    Outer(InnerThrowsStandard);
  } catch (const std::length_error&) {
  }
}

TEST(CallStack, EachCaseReportsItsLevelsInnermostFirst) {
  struct Row {
    const char* what;
    std::function<void()> run;
    std::function<std::vector<std::string>()> expected;  // read after the run
  };
  const Row rows[] = {
      // The raise carries the routine's name and the line it was raised on; each level
      // outside it, the line its frame stands on.
      {"an error inside a framed routine", [] { Outer(InnerRaises); },
       [] {
         return std::vector{Called("INNER", inner_raise), Called("OUTER", outer_frame)};
       }},
      // A routine without a frame of its own is named from its signature.
      {"an error in an unframed helper below a framed routine", [] { Outer(HelperRaises); },
       [] {
         return std::vector{Called("error_test::HelperRaises", helper_raise),
                            Called("OUTER", outer_frame)};
       }},
      {"a standard exception, from the frames its unwinding left",
       [] { Outer(InnerThrowsStandard); },
       [] {
         return std::vector{Called("INNER", inner_frame), Called("OUTER", outer_frame)};
       }},
      // A new call means the exception before it was caught: its frames are gone.
      {"a standard exception in a new frame after an unwound record",
       [] {
         AfterAnUnwoundStandardException();
         NewRoutineThrowsStandard();
       },
       [] { return std::vector{Called("NEW", new_frame)}; }},
      // Neither leaves a level behind for the next error.
      {"a run-time error after an unwound record and a routine that returned",
       [] {
         AfterAnUnwoundStandardException();
         NewRoutineReturns();
         Outer(InnerRaises);
       },
       [] {
         return std::vector{Called("INNER", inner_raise), Called("OUTER", outer_frame)};
       }},
  };
  for (const Row& row : rows) {
    std::vector<std::string> stack = StackOf(row.run);
    EXPECT_EQ(stack, row.expected()) << row.what;
  }
}

}  // namespace

namespace {

TEST(DescribeFailure, WritesTheOneFormOfAFailedCall) {
  struct {
    const char* call;
    const char* argument;
    const char* message;
    const char* code;
    const char* text;
  } const rows[] = {
      {"CreateFile", "C:\\Zunta\\Zunta.exe", "Access is denied.", "error 5",
       "CreateFile(C:\\Zunta\\Zunta.exe): Access is denied. (error 5)"},
      {"poll", "", "Interrupted system call", "errno 4", "poll: Interrupted system call (errno 4)"},
      // A code the system has no text for.
      {"EM_SETTEXTMODE", "eInfo", "", "1", "EM_SETTEXTMODE(eInfo) failed (1)"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(error::DescribeFailure(row.call, row.argument, row.message, row.code), row.text);
  }
}

}  // namespace
