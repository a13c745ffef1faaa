// The file-system services the installer relies on, with exactly their semantics.
// Names are UTF-8 and reach Windows unchanged, converted to UTF-16 without loss.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace fs {

// The process's full current directory, drive included.
std::string CurrentDirectory();

// The full path that name stands for, made as Windows makes it (GetFullPathNameW): a
// relative name against the current directory, "\name" against the root of the current
// drive, "X:name" against drive X's own current directory. Nothing is looked up, so no
// folder of that name need exist. Nothing when the name cannot reach Windows unchanged or
// Windows cannot make it full.
std::optional<std::string> FullPath(std::string_view name);

// Makes name the current directory; a relative name resolves against the current one,
// "X:" enters drive X's current directory. The system's critical-error box is suppressed
// for the attempt, so a drive without a medium fails quietly.
bool ChangeDirectory(std::string_view name);

// Creates exactly the named folder: its parent must exist, and anything of that name
// already there makes it fail.
bool MakeDirectory(std::string_view name);

// True only for a plain file: a folder, or a hidden or system file, counts as absent.
bool FileExists(std::string_view name);

// Deletes a file; false when it did not exist or could not be deleted.
bool EraseFile(std::string_view name);

}  // namespace fs
