// The installer's routines. Each runs on the GUI thread; see the source file of each.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace com {
class Object;
}

namespace installer {

// Start procedure: builds and shows the window Main, then runs the event loop.
void MAIN();

// Enables bPreuzmi only while the terms are accepted and the folder text is valid.
void PROVERIUSLOVE();

// The installation run behind bPreuzmi.
void PREUZMI();

// Creates every missing folder along path, level by level, in silence.
void CREATEFOLDERTREE(std::string_view path);

// Fetches one file over an FTP connection of its own into the current directory.
// Server, user name and password default to the installer settings.
bool KVFTP(std::string_view file_name, int mode, const std::vector<std::string>& directories,
           std::optional<std::string> server = std::nullopt,
           std::optional<std::string> user = std::nullopt,
           std::optional<std::string> password = std::nullopt);

// The desktop and the start-menu shortcut to the installed program.
void DESKTOPLINK(std::string_view product, std::string_view destination,
                 std::string_view executable);
void STARTMENULINK(std::string_view product, std::string_view destination,
                   std::string_view executable);

// The shortcut writer both of them use: has the shell object make the shortcut at link_path,
// sets its six properties, saves it and drops it. Every value goes through unchanged; every
// refusal is a run-time error.
void MAKESHORTCUT(com::Object shell, std::string_view link_path, std::string_view target_path,
                  std::string_view arguments, std::string_view icon_location,
                  std::string_view description, std::string_view working_directory);

}  // namespace installer
