// The program's entry: the toolkit starts up, then runs MAIN under its error handler.
#include <windows.h>

#include "installer/installer.h"
#include "platform/gui/toolkit.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return gui::Run(installer::MAIN); }
