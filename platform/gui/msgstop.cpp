#include "platform/gui/registry.h"

#include "platform/win/win.h"

namespace gui {

void MSGSTOP(std::string_view text) {
  // Owned by the active window, which stays disabled while the box runs its own loop.
  MessageBoxW(GetActiveWindow(), win::Wide(text).c_str(), L"Stop",
              MB_ICONSTOP | MB_OK | MB_SYSTEMMODAL | MB_TOPMOST);
}

}  // namespace gui
