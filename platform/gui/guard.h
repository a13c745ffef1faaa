// The guard that keeps exceptions out of Win32 callbacks, and the two ends it leads to: the
// default error handler and the end of the process.
#pragma once

#include <exception>
#include <string>
#include <vector>

#include "platform/error/error.h"

namespace gui::detail {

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
