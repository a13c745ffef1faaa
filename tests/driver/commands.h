// The driver's commands: each reads its arguments from the command line and answers JSON.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tests/driver/json.h"

namespace driver {

// Runs the named command; `out` is the answer file, which a command that reports as it goes
// (trace) writes lines to before the answer.
Json RunCommand(const std::wstring& name, const std::vector<std::wstring>& args, FILE* out);

}  // namespace driver
