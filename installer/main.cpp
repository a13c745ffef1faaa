// The program's entry: the platform starts the process and hands over to MAIN.
#include <windows.h>

#include "installer/installer.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  installer::MAIN();
  return 0;
}
