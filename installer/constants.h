// The installer's constants: what it installs and from where on the download server.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace installer {

inline constexpr std::string_view kProductName = "Zunta";
inline constexpr std::string_view kDefaultFolder = "C:\\Programi\\Zunta";
inline constexpr std::string_view kExecutable = "Zunta.exe";

// Fetched on every run, in this order; each local copy is erased first.
inline constexpr std::array<std::string_view, 3> kAlwaysFetched = {"Zunta.exe", "eZunta.exe",
                                                                   "history.txt"};
// Fetched only when no plain file of that name is in the destination folder.
inline constexpr std::array<std::string_view, 1> kMissingOnly = {"BezPotpisa.txt"};

// Entered one after another from the directory the server starts in.
inline std::vector<std::string> RemoteDirectories() { return {"install", "zunta"}; }

// The product name as the window shows it: every "_" replaced by a blank.
inline std::string ProductDisplayName() {
  std::string name(kProductName);
  for (char& c : name) {
    if (c == '_') c = ' ';
  }
  return name;
}

}  // namespace installer
