// UTF-8 and UTF-16, as the driver's command line and answers carry them.
#pragma once

#include <string>

namespace driver {

// The driver links nothing of the project, so that a fault of the code under test cannot
// hide in the tool that tests it; it keeps its own conversion for that reason.
std::string Utf8(const std::wstring& utf16);
std::wstring Wide(const std::string& utf8);

}  // namespace driver
