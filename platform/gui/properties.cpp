// Properties of controls, addressed by window and control name.
#include "platform/gui/registry.h"

#include <commctrl.h>

namespace gui {

using namespace detail;

namespace {

[[noreturn]] void Unsupported(const Control& c, std::string_view property) {
  throw RuntimeError("Control " + c.name + " has no property " + std::string(property));
}

bool HasText(Kind kind) { return kind == Kind::kTextBox || kind == Kind::kRichEdit; }
bool HasCaption(Kind kind) {
  return kind == Kind::kButton || kind == Kind::kCheckBox || kind == Kind::kFrame;
}

void SetEnabled(Control& c, bool enabled) {
  // A disabled default push button becomes an ordinary one for good: nothing gives the
  // default style back when it is enabled again.
  if (!enabled && c.kind == Kind::kButton) {
    LONG style = GetWindowLongW(c.hwnd, GWL_STYLE);
    if ((style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
      SendMessageW(c.hwnd, BM_SETSTYLE, (style & ~BS_TYPEMASK & 0xFFFF) | BS_PUSHBUTTON, TRUE);
    }
  }
  EnableWindow(c.hwnd, enabled ? TRUE : FALSE);
}

}  // namespace

Value GETPROPERTY(std::string_view window, std::string_view control, std::string_view property) {
  Control& c = FindControl(window, control);
  if (SameName(property, "Value")) {
    if (c.kind == Kind::kCheckBox) {
      return SendMessageW(c.hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED;
    }
    if (HasText(c.kind)) return Narrow(WindowText(c.hwnd));
  } else if (SameName(property, "Enabled")) {
    return IsWindowEnabled(c.hwnd) != FALSE;
  } else if (SameName(property, "Visible")) {
    return IsWindowVisible(c.hwnd) != FALSE;
  } else if (SameName(property, "Caption")) {
    if (HasCaption(c.kind)) return Narrow(WindowText(c.hwnd));
  }
  Unsupported(c, property);
}

void SETPROPERTY(std::string_view window, std::string_view control, std::string_view property,
                 const Value& value) {
  Control& c = FindControl(window, control);
  if (SameName(property, "Value")) {
    if (c.kind == Kind::kCheckBox) {
      SendMessageW(c.hwnd, BM_SETCHECK, value.logical() ? BST_CHECKED : BST_UNCHECKED, 0);
      return;
    }
    if (HasText(c.kind)) {
      SetWindowTextW(c.hwnd, Wide(value.text()).c_str());
      return;
    }
  } else if (SameName(property, "Enabled")) {
    SetEnabled(c, value.logical());
    return;
  } else if (SameName(property, "Visible")) {
    ShowWindow(c.hwnd, value.logical() ? SW_SHOW : SW_HIDE);
    return;
  } else if (SameName(property, "Caption")) {
    if (HasCaption(c.kind)) {
      SetWindowTextW(c.hwnd, Wide(value.text()).c_str());
      return;
    }
  }
  Unsupported(c, property);
}

void SETPROPERTY(std::string_view window, std::string_view control, std::string_view property,
                 int part, const Value& value) {
  Control& c = FindControl(window, control);
  if (!SameName(property, "Item") || c.kind != Kind::kStatusBar) Unsupported(c, property);
  int parts = static_cast<int>(SendMessageW(c.hwnd, SB_GETPARTS, 0, 0));
  if (part < 1 || part > parts) {
    throw RuntimeError("Status bar " + c.name + " has no part " + std::to_string(part));
  }
  SendMessageW(c.hwnd, SB_SETTEXTW, part - 1, reinterpret_cast<LPARAM>(Wide(value.text()).c_str()));
}

}  // namespace gui
