// The single-line text box of the "Edit" class.
#include "platform/gui/controls.h"
#include "platform/gui/registry.h"

#include "platform/win/win.h"

namespace gui {

using namespace detail;

namespace {

const ControlKind kTextBox{.notification = EN_CHANGE, .get_value = GetText, .set_value = SetText};

}  // namespace

void DEFINETEXTBOX(const TextBoxArgs& a) {
  Window& w = OpenDefinition("DEFINETEXTBOX");
  DWORD style = WS_VISIBLE | ES_LEFT | ES_AUTOHSCROLL | (a.tab_stop ? WS_TABSTOP : 0);
  Control& c = AddControl(w, {.name = a.name,
                              .kind = &kTextBox,
                              .window_class = L"Edit",
                              .style = style,
                              .ex_style = WS_EX_CLIENTEDGE,
                              .left = a.left,
                              .top = a.top,
                              .width = a.width,
                              .height = a.height,
                              .callback = a.on_change});
  // The limit covers typing and pasting alike; pasted text is cut to fit.
  SendMessageW(c.hwnd, EM_SETLIMITTEXT, a.max_length > 0 ? a.max_length : 255, 0);
  // Setting the text raises EN_CHANGE; the open definition withholds its callback.
  SetWindowTextW(c.hwnd, win::Wide(a.text).c_str());
}

}  // namespace gui
