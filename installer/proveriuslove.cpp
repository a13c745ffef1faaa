// The input check behind cbPrihvatam and tbFolder: bPreuzmi is enabled only while the
// terms are accepted and the folder text meets its conditions. It tells the user nothing
// else; the button's enabled state is its only effect, and its visibility is left alone.
#include "installer/input_check.h"
#include "installer/installer.h"
#include "installer/main_window.h"
#include "platform/error/error.h"
#include "platform/gui/gui.h"

namespace installer {

void PROVERIUSLOVE() {
  error::CallFrame frame("PROVERIUSLOVE");
  const bool verdict =
      FolderTextMeetsConditions(gui::GETPROPERTY(kMain, control::tbFolder, "Value").text());
  const bool accepted = gui::GETPROPERTY(kMain, control::cbPrihvatam, "Value").logical();
  gui::SETPROPERTY(kMain, control::bPreuzmi, "Enabled", accepted && verdict);
}

}  // namespace installer
