// The single-line text box of the "Edit" class.
#include "platform/gui/registry.h"

namespace gui {

using namespace detail;

void DEFINETEXTBOX(const TextBoxArgs& a) {
  Window& w = OpenDefinition("DEFINETEXTBOX");
  DWORD style = WS_VISIBLE | ES_LEFT | ES_AUTOHSCROLL | (a.tab_stop ? WS_TABSTOP : 0);
  Control& c = AddControl(w, a.name, Kind::kTextBox, L"Edit", style, WS_EX_CLIENTEDGE, a.left,
                          a.top, a.width, a.height, "");
  // The limit covers typing and pasting alike; pasted text is cut to fit.
  SendMessageW(c.hwnd, EM_SETLIMITTEXT, a.max_length > 0 ? a.max_length : 255, 0);
  c.on_change = a.on_change;
  // Setting the text raises EN_CHANGE; the open definition withholds its callback.
  SetWindowTextW(c.hwnd, Wide(a.text).c_str());
}

}  // namespace gui
