// Telling which system icon a window shows, by its pixels.
#pragma once

#include <windows.h>

#include <string>

namespace driver {

// "stop", "exclamation", "information" or "question": the system icon closest to what the
// icon control shows on the screen.
std::string IconName(HWND icon_static);

}  // namespace driver
