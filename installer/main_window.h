// The window Main and its controls, named once for every routine that addresses them.
#pragma once

#include <string_view>

namespace installer {

inline constexpr std::string_view kMain = "Main";

namespace control {
inline constexpr std::string_view eInfo = "eInfo";
inline constexpr std::string_view cbPrihvatam = "cbPrihvatam";
inline constexpr std::string_view fFolder = "fFolder";
inline constexpr std::string_view tbFolder = "tbFolder";
inline constexpr std::string_view fPrecice = "fPrecice";
inline constexpr std::string_view cbDesktop = "cbDesktop";
inline constexpr std::string_view cbStartMenu = "cbStartMenu";
inline constexpr std::string_view bPreuzmi = "bPreuzmi";
inline constexpr std::string_view bOdustani = "bOdustani";
inline constexpr std::string_view StatusBar = "StatusBar";
inline constexpr std::string_view STATUSITEM = "STATUSITEM";  // every part of the status bar
}  // namespace control

// Shows status in the status bar's first part.
void SetStatus(std::string_view status);

// Reports a failure: the stop box with text, then " Greška: " and text as the status, so
// that the status bar changes only once the user has dismissed the box.
void ShowFailure(std::string_view text);

}  // namespace installer
