// Push buttons, check boxes and frames: all of the "Button" class.
#include "platform/gui/registry.h"

namespace gui {

using namespace detail;

void DEFINEBUTTON(const ButtonArgs& a) {
  Window& w = OpenDefinition("DEFINEBUTTON");
  DWORD style = WS_VISIBLE | BS_NOTIFY | (a.default_button ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) |
                (a.tab_stop ? WS_TABSTOP : 0);
  Control& c = AddControl(w, a.name, Kind::kButton, L"Button", style, 0, a.left, a.top, a.width,
                          a.height, a.caption);
  c.on_click = a.on_click;
}

void DEFINECHECKBOX(const CheckBoxArgs& a) {
  Window& w = OpenDefinition("DEFINECHECKBOX");
  DWORD style = WS_VISIBLE | BS_AUTOCHECKBOX | BS_NOTIFY | (a.tab_stop ? WS_TABSTOP : 0);
  Control& c = AddControl(w, a.name, Kind::kCheckBox, L"Button", style, 0, a.left, a.top,
                          a.width, a.height, a.caption);
  // BM_SETCHECK sends no notification, so the initial state runs no callback.
  SendMessageW(c.hwnd, BM_SETCHECK, a.checked ? BST_CHECKED : BST_UNCHECKED, 0);
  c.on_change = a.on_change;
}

void BEGINFRAME(const FrameArgs& a) {
  Window& w = OpenDefinition("BEGINFRAME");
  // A frame is drawn around other controls by position only: it contains nothing.
  AddControl(w, a.name, Kind::kFrame, L"Button", WS_VISIBLE | BS_GROUPBOX, 0, a.left, a.top,
             a.width, a.height, a.caption);
}

}  // namespace gui
