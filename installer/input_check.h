// The conditions that the folder text must meet before an installation may start.
#pragma once

#include <string_view>

namespace installer {

// The verdict on the Value of tbFolder: trimmed as every reader of the folder text trims
// it, then the directory, the word and the character condition, in that order, all three on
// every call. Shows nothing; the current directory is the same afterwards as before.
bool FolderTextMeetsConditions(std::string_view folder_value);

}  // namespace installer
