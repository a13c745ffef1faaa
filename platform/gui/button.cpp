// Push buttons, check boxes and frames: all of the "Button" class.
#include "platform/gui/controls.h"
#include "platform/gui/registry.h"

namespace gui {

using namespace detail;

namespace {

// A disabled default push button becomes an ordinary one for good: nothing gives the
// default style back when it is enabled again.
void DropDefaultStyle(const Control& c) {
  LONG style = GetWindowLongW(c.hwnd, GWL_STYLE);
  if ((style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
    SendMessageW(c.hwnd, BM_SETSTYLE, (style & ~BS_TYPEMASK & 0xFFFF) | BS_PUSHBUTTON, TRUE);
  }
}

const ControlKind kButton{.notification = BN_CLICKED,
                          .focus_on_notify = true,
                          .get_caption = GetText,
                          .set_caption = SetText,
                          .before_disable = DropDefaultStyle};

// BN_DOUBLECLICKED does not toggle a box with BS_NOTIFY: only BN_CLICKED is a change.
const ControlKind kCheckBox{.notification = BN_CLICKED,
                            .get_value = [](const Control& c) -> Value {
                              return SendMessageW(c.hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED;
                            },
                            .set_value =
                                [](const Control& c, const Value& value) {
                                  SendMessageW(c.hwnd, BM_SETCHECK,
                                               value.logical() ? BST_CHECKED : BST_UNCHECKED, 0);
                                },
                            .get_caption = GetText,
                            .set_caption = SetText};

const ControlKind kFrame{.get_caption = GetText, .set_caption = SetText};

}  // namespace

void DEFINEBUTTON(const ButtonArgs& a) {
  Window& w = OpenDefinition("DEFINEBUTTON");
  DWORD style = WS_VISIBLE | BS_NOTIFY | (a.default_button ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) |
                (a.tab_stop ? WS_TABSTOP : 0);
  AddControl(w, {.name = a.name,
                 .kind = &kButton,
                 .window_class = L"Button",
                 .style = style,
                 .left = a.left,
                 .top = a.top,
                 .width = a.width,
                 .height = a.height,
                 .text = a.caption,
                 .callback = a.on_click});
}

void DEFINECHECKBOX(const CheckBoxArgs& a) {
  Window& w = OpenDefinition("DEFINECHECKBOX");
  DWORD style = WS_VISIBLE | BS_AUTOCHECKBOX | BS_NOTIFY | (a.tab_stop ? WS_TABSTOP : 0);
  Control& c = AddControl(w, {.name = a.name,
                              .kind = &kCheckBox,
                              .window_class = L"Button",
                              .style = style,
                              .left = a.left,
                              .top = a.top,
                              .width = a.width,
                              .height = a.height,
                              .text = a.caption,
                              .callback = a.on_change});
  // BM_SETCHECK sends no notification, so the initial state runs no callback.
  SendMessageW(c.hwnd, BM_SETCHECK, a.checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void BEGINFRAME(const FrameArgs& a) {
  Window& w = OpenDefinition("BEGINFRAME");
  // A frame is drawn around other controls by position only: it contains nothing.
  AddControl(w, {.name = a.name,
                 .kind = &kFrame,
                 .window_class = L"Button",
                 .style = WS_VISIBLE | BS_GROUPBOX,
                 .left = a.left,
                 .top = a.top,
                 .width = a.width,
                 .height = a.height,
                 .text = a.caption});
}

}  // namespace gui
