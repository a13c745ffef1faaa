#include "installer/input_check.h"

#include <string>

#include "platform/fs/fs.h"
#include "platform/text/text.h"

namespace installer {
namespace {

// Only the first three bytes are tried, so a drive root is enough: the rest of the path
// need not exist yet. A failed attempt leaves the current directory where it was; after a
// successful one the saved directory is entered again at once, unverified.
bool DirectoryCondition(std::string_view folder) {
  const std::string saved = fs::CurrentDirectory();
  if (!fs::ChangeDirectory(text::Left(folder, 3))) return false;
  fs::ChangeDirectory(saved);
  return true;
}

// Plain substrings: "C:\MyDesktopTools" fails as well as "C:\Windows".
bool WordCondition(std::string_view folder) {
  const std::string upper = text::Upper(folder);
  return !text::Contains(upper, "DESKTOP") && !text::Contains(upper, "WINDOWS");
}

bool CodeAllowed(int code, size_t position) {
  if (code == ':') return position == 2;
  return (code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z') ||
         (code >= 'a' && code <= 'z') || (code >= ';' && code <= '@') || code == '-' ||
         code == '.' || code == '\\' || code == '_';
}

// Every byte is looked at, also after a refusal. Each byte of a character outside ASCII is
// 128 or more and so refused.
bool CharacterCondition(std::string_view folder) {
  bool met = true;
  for (size_t position = 1; position <= folder.size(); ++position) {
    if (!CodeAllowed(text::Code(folder, position), position)) met = false;
  }
  return met;
}

}  // namespace

bool FolderTextMeetsConditions(std::string_view folder_value) {
  const std::string folder = text::Trim(folder_value);
  bool verdict = true;
  if (!DirectoryCondition(folder)) verdict = false;
  if (!WordCondition(folder)) verdict = false;
  if (!CharacterCondition(folder)) verdict = false;
  return verdict;
}

}  // namespace installer
