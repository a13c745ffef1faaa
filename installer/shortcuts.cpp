// The desktop and start-menu shortcuts, written through the shell's scripting object.
#include <string>

#include "installer/installer.h"
#include "installer/settings.h"
#include "platform/com/com.h"
#include "platform/error/error.h"

namespace installer {
namespace {

// The shell's value for a normal window, neither minimised nor maximised.
constexpr int kNormalWindow = 1;

// The shell's special folder; the collection is released as soon as the path is read.
// For a folder that is not available the shell answers no text (an empty string, or Empty
// in some versions) rather than failing. A path composed from that would be relative to the
// root of the current drive, so it is the shell's failure here, before anything is made.
std::string SpecialFolder(const com::Object& shell, std::string_view name) {
  com::Object folders = shell.Get("SpecialFolders").object();
  com::Result path = folders.Call("Item", {name});
  if (path.is_nothing() || (path.is_text() && path.text().empty()))
    throw com::Error::WithArgument("Item", name, HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
  return path.text();
}

std::string Description(std::string_view product) {
  return "Program: " + std::string(product) + " [ " + settings::kWebAddress + " ]";
}

// The writer's calls for a link path; target and icon are the same text, and no index is
// appended to the icon: the shell takes the file's first icon.
void WriteLink(const com::Object& shell, const std::string& link_path, std::string_view product,
               std::string_view destination, std::string_view executable) {
  const std::string target = std::string(destination) + std::string(executable);
  MAKESHORTCUT(shell, link_path, target, "", target, Description(product), destination);
}

}  // namespace

void MAKESHORTCUT(com::Object shell, std::string_view link_path, std::string_view target_path,
                  std::string_view arguments, std::string_view icon_location,
                  std::string_view description, std::string_view working_directory) {
  error::CallFrame frame("MAKESHORTCUT");
  com::Object shortcut = shell.Call("CreateShortcut", {link_path}).object();
  shortcut.Put("TargetPath", target_path);
  shortcut.Put("Arguments", arguments);
  shortcut.Put("WindowStyle", kNormalWindow);
  shortcut.Put("IconLocation", icon_location);
  shortcut.Put("Description", description);
  shortcut.Put("WorkingDirectory", working_directory);
  shortcut.Call("Save");
}

void DESKTOPLINK(std::string_view product, std::string_view destination,
                 std::string_view executable) {
  error::CallFrame frame("DESKTOPLINK");
  com::Object shell = com::Object::Create("WScript.Shell");
  const std::string folder = SpecialFolder(shell, "Desktop");
  WriteLink(shell, folder + "\\" + std::string(product) + ".lnk", product, destination, executable);
}

void STARTMENULINK(std::string_view product, std::string_view destination,
                   std::string_view executable) {
  error::CallFrame frame("STARTMENULINK");
  com::Object shell = com::Object::Create("WScript.Shell");
  const std::string folder =
      SpecialFolder(shell, "Programs") + "\\Kestrova\\" + std::string(product);
  CREATEFOLDERTREE(folder);
  WriteLink(shell, folder + "\\" + std::string(product) + ".lnk", product, destination, executable);
}

}  // namespace installer
