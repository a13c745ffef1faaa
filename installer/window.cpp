// The start procedure: builds the window Main, then hands over to the event loop.
#include <string>

#include "installer/constants.h"
#include "installer/installer.h"
#include "installer/main_window.h"
#include "installer/settings.h"
#include "platform/error/error.h"
#include "platform/gui/gui.h"
#include "platform/gui/toolkit.h"

namespace installer {

namespace {

std::string InfoText() {
  const std::string lines[] = {
      "Pokrenuli ste instalaciju Kestrova programa " + ProductDisplayName(),
      "",
      "Program i svi programski podaci se nalaze isključivo na vašem računaru.",
      "Kestrova nema pristup vašim podacima niti odgovara za sigurnost vaših podataka.",
      "",
      "Sva autorska i ostala prava na program zadržava Kestrova.",
      "",
      "Program smete koristiti samo pod uslovima korišćenja koje je odredila Kestrova.",
      "Program nije dozvoljeno menjati, rastavljati niti dalje raspodeljivati bez dozvole.",
      "Instalacijom i korišćenjem programa prihvatate ove uslove korišćenja.",
      "",
      "Hvala što se interesujete za Kestrova programe!",
      "Ostale Kestrova programe potražite na adresi:",
      std::string(22, ' ') + settings::kWebAddress,
  };
  std::string text;
  for (const std::string& line : lines) {
    if (&line != &lines[0]) text += "\r\n";
    text += line;
  }
  return text;
}

}  // namespace

void SetStatus(std::string_view status) {
  gui::SETPROPERTY(kMain, control::StatusBar, "Item", 1, status);
}

void ShowFailure(std::string_view text) {
  gui::MSGSTOP(text);
  SetStatus(" Greška: " + std::string(text));
}

void MAIN() {
  error::CallFrame frame("MAIN");
  const std::string folder(kDefaultFolder);
  const std::string info = InfoText();
  const int width = 530;
  const int height = 435;

  gui::SETDEFAULTFONT("Arial", 9);
  // The dialog-unit scale of the default font, as the start-up fits it; every position and
  // size of the window is in pixels, so nothing here uses the result.
  gui::ODLU2PIXEL(9);

  gui::DEFINEWINDOW({.name = kMain,
                     .title = "Kestrova installer",
                     .left = 0,
                     .top = 0,
                     .width = width,
                     .height = height - (gui::ISXPTHEMEACTIVE() ? 0 : 8),
                     .main = true,
                     .icon = "MAINICON"});
  gui::DEFINERICHEDITBOX({.name = control::eInfo,
                          .left = 10,
                          .top = 5,
                          .width = width - 25,
                          .height = 230,
                          .text = info,
                          .font_face = "",
                          .font_size = 9,
                          .tab_stop = false,
                          .read_only = false});
  gui::DEFINECHECKBOX({.name = control::cbPrihvatam,
                       .left = 10,
                       .top = 240,
                       .width = 500,
                       .height = 26,
                       .caption = "Prihvatam napred navedene uslove korišćenja programa",
                       .checked = false,
                       .on_change = PROVERIUSLOVE});
  gui::BEGINFRAME({.name = control::fFolder,
                   .left = 10,
                   .top = 265,
                   .width = 270,
                   .height = 55,
                   .caption = "Radni folder"});
  gui::DEFINETEXTBOX({.name = control::tbFolder,
                      .left = 15,
                      .top = 285,
                      .width = 260,
                      .height = 24,
                      .text = folder,
                      .on_change = PROVERIUSLOVE});
  gui::BEGINFRAME({.name = control::fPrecice,
                   .left = 295,
                   .top = 265,
                   .width = 220,
                   .height = 55,
                   .caption = "Precice"});
  gui::DEFINECHECKBOX({.name = control::cbDesktop,
                       .left = 300,
                       .top = 278,
                       .width = 200,
                       .height = 20,
                       .caption = "Kreiranje prečice na Desktop-u",
                       .checked = true});
  gui::DEFINECHECKBOX({.name = control::cbStartMenu,
                       .left = 300,
                       .top = 297,
                       .width = 200,
                       .height = 20,
                       .caption = "Kreiranje START MENI prečice",
                       .checked = true});
  gui::DEFINEBUTTON({.name = control::bPreuzmi,
                     .left = 10,
                     .top = height - 105,
                     .width = 360,
                     .height = 40,
                     .caption = "Pokreni preuzmanje i instalaciju programa " + ProductDisplayName(),
                     .default_button = true,
                     .on_click = PREUZMI});
  gui::DEFINEBUTTON({.name = control::bOdustani,
                     .left = width - 125,
                     .top = height - 105,
                     .width = 110,
                     .height = 40,
                     .caption = "Odustani",
                     .on_click = [] { gui::DOMETHOD(kMain, "Release"); }});

  gui::BEGINMESSAGEBAR(control::StatusBar);
  gui::DEFINEITEMMESSAGE(control::STATUSITEM, " Instalacija programa " + ProductDisplayName() +
                                                  "  [ " + settings::kWebAddress + " ]");
  gui::SETSTATUSPROGRESSMESSAGE(100, 0, 0, 100);
  gui::DEFINEITEMMESSAGE(control::STATUSITEM, " ", 20);
  gui::ENDMESSAGEBAR();
  gui::ENDWINDOW();

  gui::SETPROPERTY(kMain, control::bPreuzmi, "Enabled", false);
  gui::DOMETHOD(kMain, "Center");
  gui::DOMETHOD(kMain, "Activate");
}

}  // namespace installer
