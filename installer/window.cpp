#include "installer/installer.h"

namespace installer {

void MAIN() {}

}  // namespace installer
