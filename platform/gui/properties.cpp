// Properties of controls, addressed by window and control name. Which ones a control has
// beyond "Enabled" and "Visible" is its kind's to say (ControlKind).
#include "platform/gui/registry.h"

namespace gui {

using namespace detail;

bool Value::logical() const {
  if (!is_logical()) throw error::RuntimeError("A logical value was expected");
  return std::get<bool>(v_);
}

int Value::number() const {
  if (!is_number()) throw error::RuntimeError("A whole number was expected");
  return std::get<int>(v_);
}

const std::string& Value::text() const {
  if (!is_text()) throw error::RuntimeError("A text was expected");
  return std::get<std::string>(v_);
}

namespace {

[[noreturn]] void Unsupported(const Control& c, std::string_view property) {
  throw error::RuntimeError("Control " + c.name + " has no property " + std::string(property));
}

}  // namespace

Value GETPROPERTY(std::string_view window, std::string_view control, std::string_view property) {
  Control& c = FindControl(window, control);
  const ControlKind& kind = *c.kind;
  if (SameName(property, "Value")) {
    if (kind.get_value) return kind.get_value(c);
  } else if (SameName(property, "Enabled")) {
    return IsWindowEnabled(c.hwnd) != FALSE;
  } else if (SameName(property, "Visible")) {
    return IsWindowVisible(c.hwnd) != FALSE;
  } else if (SameName(property, "Caption")) {
    if (kind.get_caption) return kind.get_caption(c);
  }
  Unsupported(c, property);
}

void SETPROPERTY(std::string_view window, std::string_view control, std::string_view property,
                 const Value& value) {
  Control& c = FindControl(window, control);
  const ControlKind& kind = *c.kind;
  if (SameName(property, "Value")) {
    if (kind.set_value) return kind.set_value(c, value);
  } else if (SameName(property, "Enabled")) {
    const bool enabled = value.logical();
    if (!enabled && kind.before_disable) kind.before_disable(c);
    EnableWindow(c.hwnd, enabled ? TRUE : FALSE);
    return;
  } else if (SameName(property, "Visible")) {
    ShowWindow(c.hwnd, value.logical() ? SW_SHOW : SW_HIDE);
    return;
  } else if (SameName(property, "Caption")) {
    if (kind.set_caption) return kind.set_caption(c, value);
  }
  Unsupported(c, property);
}

void SETPROPERTY(std::string_view window, std::string_view control, std::string_view property,
                 int part, const Value& value) {
  Control& c = FindControl(window, control);
  if (!SameName(property, "Item") || !c.kind->set_item) Unsupported(c, property);
  c.kind->set_item(c, part, value);
}

}  // namespace gui
