// Reading a status bar of another process: its parts, their texts and its progress bar.
#pragma once

#include <windows.h>

#include <cstdio>

#include "tests/driver/json.h"

namespace driver {

// The parts' right edges, texts and rectangles, the bar itself and its progress bar.
Json StatusJson(HWND top, HWND bar);

// Asks the bar for its first part's text again and again and writes each text that differs
// from the one before as a JSON line of its own to `out` ({"text": ...}), until the bar is
// gone or its process has ended ("gone": what was read up to then is the trace) or the tick
// count `deadline` is reached ("timeout"). A request is answered only when the target's
// thread next processes messages, so the lines are the texts at those points. Each read is
// one message, queued at once after the answer before it; once the request that follows a
// new text is queued, a line {"asking": n} says so, n being the number of texts so far: the
// target's next pump point answers that request. A part without a text records nothing.
const char* TraceStatus(HWND top, HWND bar, DWORD deadline, FILE* out);

}  // namespace driver
