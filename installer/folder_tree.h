// How the folder-tree builder divides a path into the folders it makes, one level each.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace installer {

// The levels of path from its root outwards, each written with single separators and
// without a trailing "\"; only "\" separates, and no name is changed. The root itself is
// never a level:
//   "X:\a\b"          root "X:\"             levels "X:\a", "X:\a\b"
//   "\\server\share\a" root "\\server\share\" levels "\\server\share\a"
//   "\a\b"            root of the current drive "\": levels "\a", "\a\b"
//   "X:a\b"           drive X's current directory "X:": levels "X:a", "X:a\b"
//   "a\b"             the current directory: levels "a", "a\b"
std::vector<std::string> FolderLevels(std::string_view path);

}  // namespace installer
