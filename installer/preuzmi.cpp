// The installation run behind the start button: lock the inputs, build the destination
// folder, fetch the product's files one connection each, create the chosen shortcuts and
// report the outcome. The first failed download ends the run.
#include <optional>
#include <string>
#include <string_view>

#include "installer/constants.h"
#include "installer/installer.h"
#include "installer/main_window.h"
#include "platform/error/error.h"
#include "platform/fs/fs.h"
#include "platform/gui/gui.h"
#include "platform/text/text.h"

namespace installer {
namespace {

// The inputs that the run locks while it works, in the order it locks them.
constexpr std::string_view kInputs[] = {control::bOdustani, control::cbPrihvatam, control::tbFolder,
                                        control::cbDesktop, control::cbStartMenu};

void SetEnabled(std::string_view name, bool enabled) {
  gui::SETPROPERTY(kMain, name, "Enabled", enabled);
}

// The trimmed folder text, with a trailing backslash.
std::string DestinationFolder() {
  std::string folder = text::Trim(gui::GETPROPERTY(kMain, control::tbFolder, "Value").text());
  if (folder.empty() || folder.back() != '\\') folder += '\\';
  return folder;
}

bool BeginsWithDriveRoot(std::string_view folder) {
  const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  return folder.size() >= 3 && letter(folder[0]) && folder[1] == ':' && folder[2] == '\\';
}

// Each file enters the folder anew, and a relative name would be resolved from the folder
// that the file before entered; the shortcuts, too, must name it wherever they are opened.
// So a folder that does not begin with a drive root is made full once, against the current
// directory of this moment; one that does is kept byte for byte. Nothing when it cannot be
// made full.
std::optional<std::string> FullDestination(const std::string& folder) {
  if (BeginsWithDriveRoot(folder)) return folder;
  return fs::FullPath(folder);
}

// Every transfer writes into the current directory: when the destination cannot be
// entered, nothing may be written elsewhere, so the run ends as after a failed download.
// A destination without a full path is such a folder, named as it was formed.
bool EnterDestination(const std::optional<std::string>& destination, const std::string& formed) {
  if (destination && fs::ChangeDirectory(*destination)) return true;
  const std::string& named = destination ? *destination : formed;
  ShowFailure("Nije moguće otvoriti radni folder (" + named + ").");
  return false;
}

// One step a name of either list: pump, then advance the progress; the caller fetches.
class Steps {
 public:
  explicit Steps(int total) : total_(total) {}
  void Next() {
    gui::DOEVENTS();
    ++counter_;
    // The window in lower case: window names are found without regard to case.
    gui::SETSTATUSPROGRESSPOS("main", counter_ * 100 / total_);
  }

 private:
  int total_;
  int counter_ = 0;
};

// False when a file could not be had; the run then stops at once. Without a full path
// nothing is erased or looked for.
bool FetchAll(const std::optional<std::string>& destination, const std::string& formed) {
  Steps steps(static_cast<int>(kAlwaysFetched.size() + kMissingOnly.size()));
  for (std::string_view name : kAlwaysFetched) {
    steps.Next();
    if (destination) fs::EraseFile(*destination + std::string(name));
    if (!EnterDestination(destination, formed)) return false;
    if (!KVFTP(name, 0, RemoteDirectories())) return false;
  }
  for (std::string_view name : kMissingOnly) {
    steps.Next();
    if (destination && fs::FileExists(*destination + std::string(name))) continue;
    if (!EnterDestination(destination, formed)) return false;
    if (!KVFTP(name, 0, RemoteDirectories())) return false;
  }
  return true;
}

}  // namespace

void PREUZMI() {
  error::CallFrame frame("PREUZMI");
  gui::SETPROPERTY(kMain, control::bPreuzmi, "Visible", false);
  for (std::string_view control : kInputs) SetEnabled(control, false);
  SetStatus(" Status: Prenos sa servera. Molim sačekajte...");

  const std::string formed = DestinationFolder();
  const std::optional<std::string> destination = FullDestination(formed);
  const bool desktop = gui::GETPROPERTY(kMain, control::cbDesktop, "Value").logical();
  const bool start_menu = gui::GETPROPERTY(kMain, control::cbStartMenu, "Value").logical();

  if (destination) CREATEFOLDERTREE(*destination);
  const bool fetched = FetchAll(destination, formed);
  if (fetched) {
    if (desktop) DESKTOPLINK(kProductName, *destination, kExecutable);
    if (start_menu) STARTMENULINK(kProductName, *destination, kExecutable);
  }

  gui::SETPROPERTY(kMain, control::bOdustani, "Caption", "Kraj");
  for (std::string_view control : kInputs) SetEnabled(control, true);
  if (fetched) {
    SetStatus(" Status: Završeno je preuzimanje i instalacija programa " + ProductDisplayName());
  }
}

}  // namespace installer
