// The folder-tree builder: every folder along a path is made, one level at a time from the
// root outwards, so that a folder several levels deep can be made in one call. Nothing is
// reported; a caller finds out through its own next step.
#include <string>
#include <string_view>
#include <vector>

#include "installer/folder_tree.h"
#include "installer/installer.h"
#include "platform/error/error.h"
#include "platform/fs/fs.h"

namespace installer {
namespace {

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The length of the part of path that no level creates.
size_t RootLength(std::string_view path) {
  if (path.size() >= 3 && IsAsciiLetter(path[0]) && path[1] == ':' && path[2] == '\\') return 3;
  if (path.size() >= 2 && IsAsciiLetter(path[0]) && path[1] == ':') return 2;
  if (path.starts_with("\\\\") && path.size() > 2 && path[2] != '\\') {
    // A network path: neither the server nor its share can be made, so both belong to the
    // root. Without a share the whole path is root and nothing is made.
    size_t server_end = path.find('\\', 2);
    if (server_end == std::string_view::npos) return path.size();
    size_t share = path.find_first_not_of('\\', server_end);
    if (share == std::string_view::npos) return path.size();
    size_t share_end = path.find('\\', share);
    return share_end == std::string_view::npos ? path.size() : share_end + 1;
  }
  if (path.starts_with('\\')) return 1;
  return 0;
}

}  // namespace

std::vector<std::string> FolderLevels(std::string_view path) {
  const size_t root_length = RootLength(path);
  std::string level(path.substr(0, root_length));
  const size_t root_size = level.size();
  std::vector<std::string> levels;
  size_t i = root_length;
  while (i < path.size()) {
    size_t end = path.find('\\', i);
    if (end == std::string_view::npos) end = path.size();
    if (end > i) {
      if (level.size() > root_size) level += '\\';
      level.append(path.substr(i, end - i));
      levels.push_back(level);
    }
    i = end + 1;
  }
  return levels;
}

void CREATEFOLDERTREE(std::string_view path) {
  error::CallFrame frame("CREATEFOLDERTREE");
  // A level that exists as a folder meets a creation that fails; one that exists as a file
  // is left alone, and every deeper level then fails for want of its parent. Every failure
  // is passed over.
  for (const std::string& level : FolderLevels(path)) {
    if (!fs::FileExists(level)) fs::MakeDirectory(level);
  }
}

}  // namespace installer
