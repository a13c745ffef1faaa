#include "platform/gui/registry.h"

namespace gui {

void MSGSTOP(std::string_view text) {
  // Owned by the active window, which stays disabled while the box runs its own loop.
  MessageBoxW(GetActiveWindow(), detail::Wide(text).c_str(), L"Stop",
              MB_ICONSTOP | MB_OK | MB_SYSTEMMODAL | MB_TOPMOST);
}

}  // namespace gui
