// Waiting for a condition of another process's windows, within a time.
#pragma once

#include <windows.h>

namespace driver {

// Asks `condition` again every 20 ms until it holds or `timeout_ms` is up; whether it held.
template <typename Condition>
bool WaitUntil(Condition condition, DWORD timeout_ms) {
  DWORD deadline = GetTickCount() + timeout_ms;
  for (;;) {
    if (condition()) return true;
    if (static_cast<LONG>(GetTickCount() - deadline) >= 0) return false;
    Sleep(20);
  }
}

}  // namespace driver
