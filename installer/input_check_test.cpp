// The folder text's conditions against the real Windows API, without a window: each row is
// what the user leaves in tbFolder, and the verdict decides bPreuzmi while the box is ticked.
#include <gtest/gtest.h>

#include <string>

#include "installer/constants.h"
#include "installer/input_check.h"
#include "platform/fs/testing.h"

namespace {

using fs::testing::TestDrive;

struct Row {
  std::string folder_value;
  bool verdict;
  const char* why;
};

// Runs each row from the given current directory and checks that the check leaves it there.
void ExpectRows(const std::vector<Row>& rows) {
  const std::string before = fs::testing::Current();
  for (const Row& row : rows) {
    EXPECT_EQ(installer::FolderTextMeetsConditions(row.folder_value), row.verdict)
        << testing::PrintToString(row.folder_value) << ": " << row.why;
    EXPECT_EQ(fs::testing::Current(), before) << testing::PrintToString(row.folder_value);
  }
}

class InputCheck : public testing::Test {
 protected:
  // The test works on a drive of its own, in a folder with a name outside ASCII, so that the
  // root of the current drive is the test's and the directory put back must be exact.
  void SetUp() override {
    ASSERT_TRUE(drive_.ok()) << "no drive letter could be mapped for the test";
    work_ = drive_.root() +
            "\xc4\x8c"
            "a\xc4\x8d"
            "ak";
    ASSERT_TRUE(CreateDirectoryW(fs::testing::Wide(work_).c_str(), nullptr));
    ASSERT_TRUE(SetCurrentDirectoryW(fs::testing::Wide(work_).c_str()));
    ASSERT_EQ(fs::testing::Current(), work_);
  }

  TestDrive drive_;
  fs::testing::KeepCurrentDirectory keep_;
  std::string work_;
};

TEST_F(InputCheck, EdgeCases) {
  // No drive Q in the test prefix: the tests never map it.
  ASSERT_TRUE(fs::testing::Absent("Q:\\"));
  const std::string kDefault(installer::kDefaultFolder);
  ExpectRows({
      // The box decides alone when unticked (PROVERIUSLOVE reads it after the verdict): the
      // default folder's verdict holds, the button stays disabled all the same.
      {kDefault, true, "default folder: all three conditions are met"},
      {"", false, "empty: no name can be made the current directory"},
      {"    ", false, "blanks only: trimmed to empty"},
      {"c:\\programi\\zunta", true, "drive letter and word condition ignore case"},
      {"C:", true, "the current directory of drive C; colon at position 2"},
      {"C:\\", true, "a drive root"},
      {"   C:\\Zunta   ", true, "blanks around are trimmed"},
      {"\tC:\\Zunta", true, "a tab at the start is trimmed"},
      {"\r\n\t C:\\Zunta", true, "CR, LF, tab and blank at the start are trimmed"},
      {"C:\\Zunta\t", false, "a tab at the end stays, and code 9 is refused"},
      {"C:\\Zunta\r\n", false, "CR and LF at the end stay"},
      {"C:\\Program Files\\Zunta", false, "the blank is refused"},
      {"C:/Zunta", false, "the slash is refused"},
      {"C:\\Programi\\\xc5\xbdurnal", false, "a character outside ASCII"},
      {"\xc4\x8c:\\Zunta", false, "a first character outside ASCII, whatever the drive gives"},
      {"c:\\windows\\x", false, "word condition, though directory and characters pass"},
      {"C:\\MyDesktopTools", false, "the word inside a folder name"},
      {"C:\\WinDows2", false, "any case, any place"},
      {"C:\\Zunta:2", false, "a colon after position 2"},
      {":C\\Zunta", false, "a colon at position 1"},
      {"C:\\Zunta(2)", false, "parentheses are refused"},
      {"C:\\Zunta;2", true, "codes 59 to 64 are allowed"},
      {"C:\\Zunta=2", true, "codes 59 to 64 are allowed"},
      {"C:\\Zunta<>?@", true, "codes 59 to 64 are allowed"},
      {"Q:\\Zunta", false, "no drive Q: directory condition, no system error box"},
      {"q:", false, "no drive Q, the drive's current directory"},
      {"\\\\server\\share\\Zunta", false, "two backslashes and one letter name no directory"},
      {"..\\Zunta", true, "the parent of the current directory can be entered"},
      {"\\", true, "the root of the current drive"},
      {"\\Zunta", false, "no folder Zu in the root of the current drive"},
      {"Zu\\x", false, "relative, and no folder Zu here"},
  });
}

TEST_F(InputCheck, OnlyTheFirstThreeCharactersMustBeEnterable) {
  ASSERT_TRUE(CreateDirectoryW(fs::testing::Wide(drive_.root() + "Zu").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(fs::testing::Wide(work_ + "\\Zu").c_str(), nullptr));
  ExpectRows({
      {"\\Zunta", true, "a folder Zu in the root of the current drive"},
      {"\\Zu", true, "the folder itself"},
      {"Zu\\x", true, "relative: Zu in the current directory"},
      {drive_.root() + "Zunta\\deeper\\still", true, "the rest of the path need not exist"},
      {"\\Zunta(1)", false, "the character condition still applies"},
  });
}

TEST_F(InputCheck, AFileIsNoDirectory) {
  ASSERT_TRUE(fs::testing::WriteFile(drive_.root() + "Zu", ""));
  ExpectRows({{"\\Zunta", false, "Zu in the root is a file"}});
}

// Every byte value from 0 to 255 inside a name, with the table the check must apply.
TEST_F(InputCheck, CharacterTable) {
  auto allowed = [](int code) {
    if (code <= 31) return false;               // control characters, tab included
    if (code <= 44) return false;               // blank to comma
    if (code == 45 || code == 46) return true;  // hyphen-minus, full stop
    if (code == 47) return false;               // slash
    if (code <= 57) return true;                // digits
    if (code == 58) return false;               // colon, away from position 2
    if (code <= 64) return true;                // ; < = > ? @
    if (code <= 90) return true;                // A to Z
    if (code == 91) return false;               // [
    if (code == 92) return true;                // backslash
    if (code <= 94) return false;               // ] ^
    if (code == 95) return true;                // underscore
    if (code == 96) return false;               // grave accent
    if (code <= 122) return true;               // a to z
    return false;                               // { | } ~ DEL and every byte from 128
  };
  const std::string before = fs::testing::Current();
  for (int code = 0; code <= 255; ++code) {
    // Inside the name, where trimming cannot take it away.
    std::string folder = "C:\\Z";
    folder += static_cast<char>(code);
    folder += "x";
    EXPECT_EQ(installer::FolderTextMeetsConditions(folder), allowed(code)) << "code " << code;
  }
  EXPECT_EQ(fs::testing::Current(), before);
}

// The walk does not stop at the first refusal, and refusals never turn into a pass.
TEST_F(InputCheck, NothingSetsTheVerdictBackToTrue) {
  ExpectRows({
      {"C:\\windows(1)", false, "word and character condition both fail"},
      {"Q:\\windows", false, "directory and word condition both fail"},
      {"Q:\\Zunta:(", false, "directory and character condition both fail"},
  });
}

}  // namespace
