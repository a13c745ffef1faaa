// A test driver that acts on another process's window from outside, as a user would, and
// reads back what the user would see. One command per run; the answer is a JSON document
// written to the file named first on the command line (never to a pipe: Wine's helper
// processes keep inherited pipes open after the program has ended).
//
//   driver <out-file> <command> [arguments]
//
// The commands and their arguments are listed in commands.cpp; arguments.h says how texts,
// windows and controls are given.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/driver/commands.h"
#include "tests/driver/failure.h"
#include "tests/driver/json.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: driver <out-file> <command> [arguments]\n");
    return 2;
  }
  FILE* out = _wfopen(argv[1], L"wb");
  if (!out) return 2;
  std::vector<std::wstring> args(argv + 3, argv + argc);
  int rc = 0;
  driver::Json result;
  try {
    result = driver::RunCommand(argv[2], args, out);
    result.Set("ok", true);
  } catch (const driver::Failure& f) {
    result = driver::Json::Object();
    result.Set("ok", false);
    result.Set("error", f.text);
    rc = 1;
  }
  std::fprintf(out, "%s\n", result.Dump().c_str());
  std::fclose(out);
  return rc;
}
