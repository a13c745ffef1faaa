// make_links <desktop|startmenu|both> <destination folder>: calls the installer's shortcut
// routines as the installation run does, with the product's own names and with the
// destination folder as the current directory, where the run leaves it. A run-time error
// is printed as "error: <text>" and ends the program with exit code 3.
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <string>

#include "installer/constants.h"
#include "installer/installer.h"
#include "platform/error/error.h"
#include "platform/win/win.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_links desktop|startmenu|both <destination>\n");
    return 2;
  }
  const std::string which = win::Narrow(argv[1]);
  const std::string destination = win::Narrow(argv[2]);
  if (!SetCurrentDirectoryW(argv[2])) {
    std::fprintf(stderr, "make_links: cannot enter the destination folder\n");
    return 2;
  }
  // The toolkit makes the GUI thread a single-threaded apartment before the installer runs.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  try {
    if (which == "desktop" || which == "both")
      installer::DESKTOPLINK(installer::kProductName, destination, installer::kExecutable);
    if (which == "startmenu" || which == "both")
      installer::STARTMENULINK(installer::kProductName, destination, installer::kExecutable);
  } catch (const error::RuntimeError& e) {
    std::printf("error: %s\n", e.what());
    std::fflush(stdout);
    return 3;
  }
  std::printf("done\n");
  return 0;
}
