// The installation run behind the start button: lock the inputs, build the destination
// folder, fetch the product's files one connection each, create the chosen shortcuts and
// report the outcome. The first failed download ends the run.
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

// Every transfer writes into the current directory: when the destination cannot be
// entered, nothing may be written elsewhere, so the run ends as after a failed download.
bool EnterDestination(const std::string& destination) {
  if (fs::ChangeDirectory(destination)) return true;
  gui::MSGSTOP("Nije moguće otvoriti radni folder (" + destination + ").");
  SetStatus(" Greška: Nije moguće otvoriti radni folder (" + destination + ").");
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

// False when a file could not be had; the run then stops at once.
bool FetchAll(const std::string& destination) {
  Steps steps(static_cast<int>(kAlwaysFetched.size() + kMissingOnly.size()));
  for (std::string_view name : kAlwaysFetched) {
    steps.Next();
    fs::EraseFile(destination + std::string(name));
    if (!EnterDestination(destination)) return false;
    if (!KVFTP(name, 0, RemoteDirectories())) return false;
  }
  for (std::string_view name : kMissingOnly) {
    steps.Next();
    if (fs::FileExists(destination + std::string(name))) continue;
    if (!EnterDestination(destination)) return false;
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

  const std::string destination = DestinationFolder();
  const bool desktop = gui::GETPROPERTY(kMain, control::cbDesktop, "Value").logical();
  const bool start_menu = gui::GETPROPERTY(kMain, control::cbStartMenu, "Value").logical();

  CREATEFOLDERTREE(destination);
  const bool fetched = FetchAll(destination);
  if (fetched) {
    if (desktop) DESKTOPLINK(kProductName, destination, kExecutable);
    if (start_menu) STARTMENULINK(kProductName, destination, kExecutable);
  }

  gui::SETPROPERTY(kMain, control::bOdustani, "Caption", "Kraj");
  for (std::string_view control : kInputs) SetEnabled(control, true);
  if (fetched) {
    SetStatus(" Status: Završeno je preuzimanje i instalacija programa " + ProductDisplayName());
  }
}

}  // namespace installer
