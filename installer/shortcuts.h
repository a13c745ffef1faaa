// The shortcut writer that the desktop and start-menu routines share.
#pragma once

#include <string_view>

#include "platform/com/com.h"

namespace installer {

// Has the shell object make the shortcut at link_path, sets its six properties, saves it
// and drops it. Every value goes through unchanged; every refusal is a run-time error.
void MAKESHORTCUT(com::Object shell, std::string_view link_path, std::string_view target_path,
                  std::string_view arguments, std::string_view icon_location,
                  std::string_view description, std::string_view working_directory);

}  // namespace installer
