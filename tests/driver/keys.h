// Key chords as the tests name them: "Tab", "Shift+Tab", "Alt+F4", "Ctrl+V", "A".
#pragma once

#include <windows.h>

#include <cstdlib>

#include <string>
#include <vector>

namespace driver {

struct Chord {
  std::vector<WORD> modifiers;
  WORD key = 0;
};

inline bool KeyByName(const std::string& name, WORD& vk) {
  struct Named {
    const char* name;
    WORD vk;
  };
  static const Named names[] = {
      {"Tab", VK_TAB},       {"Escape", VK_ESCAPE}, {"Esc", VK_ESCAPE},  {"BackSpace", VK_BACK},
      {"Enter", VK_RETURN},  {"Return", VK_RETURN}, {"Space", VK_SPACE}, {"Delete", VK_DELETE},
      {"Insert", VK_INSERT}, {"Home", VK_HOME},     {"End", VK_END},     {"Left", VK_LEFT},
      {"Right", VK_RIGHT},   {"Up", VK_UP},         {"Down", VK_DOWN},   {"PageUp", VK_PRIOR},
      {"PageDown", VK_NEXT},
  };
  for (const auto& n : names) {
    if (name == n.name) {
      vk = n.vk;
      return true;
    }
  }
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F') {
    int n = std::atoi(name.c_str() + 1);
    if (n >= 1 && n <= 12) {
      vk = static_cast<WORD>(VK_F1 + n - 1);
      return true;
    }
  }
  if (name.size() == 1) {
    char c = name[0];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      vk = static_cast<WORD>(c);
      return true;
    }
  }
  return false;
}

inline bool ParseChord(const std::string& spec, Chord& chord, std::string& problem) {
  chord = Chord{};
  size_t start = 0;
  for (;;) {
    size_t plus = spec.find('+', start);
    std::string part =
        spec.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
    if (plus == std::string::npos) {
      if (!KeyByName(part, chord.key)) {
        problem = "unknown key \"" + part + "\" in \"" + spec + "\"";
        return false;
      }
      return true;
    }
    if (part == "Shift")
      chord.modifiers.push_back(VK_SHIFT);
    else if (part == "Ctrl")
      chord.modifiers.push_back(VK_CONTROL);
    else if (part == "Alt")
      chord.modifiers.push_back(VK_MENU);
    else {
      problem = "unknown modifier \"" + part + "\" in \"" + spec + "\"";
      return false;
    }
    start = plus + 1;
  }
}

}  // namespace driver
