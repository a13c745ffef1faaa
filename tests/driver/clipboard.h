// The clipboard's Unicode text.
#pragma once

#include <optional>
#include <string>

namespace driver {

void SetClipboardText(const std::wstring& text);
// Nothing when the clipboard holds no text.
std::optional<std::wstring> ClipboardText();

}  // namespace driver
