#include "platform/fs/fs.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/fs/testing.h"

namespace {

using fs::testing::Absent;
using fs::testing::IsFile;
using fs::testing::IsFolder;
using fs::testing::KeepCurrentDirectory;
using fs::testing::TempTree;
using fs::testing::WriteFile;

// "Čačak" and "Žurnal" in UTF-8.
constexpr const char* kCacak =
    "\xc4\x8c"
    "a\xc4\x8d"
    "ak";
constexpr const char* kZurnal = "\xc5\xbdurnal";

TEST(FileExists, FindsPlainFilesOnly) {
  TempTree tree;
  ASSERT_TRUE(tree.ok());
  ASSERT_TRUE(WriteFile(tree / "plain.txt", "x"));
  ASSERT_TRUE(WriteFile(tree / "readonly.txt", "x", FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(WriteFile(tree / "archive.txt", "x", FILE_ATTRIBUTE_ARCHIVE));
  ASSERT_TRUE(WriteFile(tree / "hidden.txt", "x", FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(WriteFile(tree / "system.txt", "x", FILE_ATTRIBUTE_SYSTEM));
  ASSERT_TRUE(WriteFile(tree / kCacak, "x"));
  ASSERT_TRUE(CreateDirectoryW(fs::testing::Wide(tree / "folder").c_str(), nullptr));
  // Wine keeps the hidden and system attributes as it must for the rows below to mean
  // anything.
  ASSERT_TRUE(fs::testing::Attributes(tree / "hidden.txt") & FILE_ATTRIBUTE_HIDDEN);
  ASSERT_TRUE(fs::testing::Attributes(tree / "system.txt") & FILE_ATTRIBUTE_SYSTEM);

  const struct {
    std::string name;
    bool found;
  } cases[] = {
      {tree / "plain.txt", true},
      {tree / "readonly.txt", true},  // read-only is still a plain file
      {tree / "archive.txt", true},
      {tree / kCacak, true},       // the name reaches Windows unchanged
      {tree / "PLAIN.TXT", true},  // names compare without regard to case
      {tree / "hidden.txt", false},
      {tree / "system.txt", false},
      {tree / "folder", false},
      {tree.path(), false},
      {tree / "missing.txt", false},
      {tree / "plain.txt\\", false},  // a trailing separator names a folder
      {"C:\\", false},
      {"", false},
      // Patterns name no file, though FindFirstFile would match plain.txt with each.
      {tree / "plain.tx?", false},
      {tree / "p*", false},
      {tree / "plain<", false},
      {tree / "plain.tx>", false},
      {tree / "plain\"txt", false},
      // Not UTF-8, or cut short by a NUL: no such name can reach Windows unchanged.
      {tree / "\xc4"
              "acak",
       false},
      {tree / std::string("plain.txt\0x", 11), false},
  };
  for (const auto& c : cases) EXPECT_EQ(fs::FileExists(c.name), c.found) << c.name;
}

TEST(MakeDirectory, MakesExactlyOneLevel) {
  TempTree tree;
  ASSERT_TRUE(tree.ok());
  EXPECT_FALSE(fs::MakeDirectory(tree / "a\\b"));  // the parent a is missing
  EXPECT_TRUE(Absent(tree / "a"));
  EXPECT_TRUE(fs::MakeDirectory(tree / "a"));
  EXPECT_TRUE(IsFolder(tree / "a"));
  EXPECT_TRUE(fs::MakeDirectory(tree / "a\\b"));
  EXPECT_TRUE(IsFolder(tree / "a\\b"));
}

TEST(MakeDirectory, FailsWhenAnythingOfThatNameExists) {
  TempTree tree;
  ASSERT_TRUE(tree.ok());
  ASSERT_TRUE(WriteFile(tree / "file", "content"));
  ASSERT_TRUE(WriteFile(tree / "hidden", "", FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(fs::MakeDirectory(tree / "folder"));
  ASSERT_TRUE(WriteFile(tree / "folder\\inside", "kept"));

  EXPECT_FALSE(fs::MakeDirectory(tree / "folder"));
  EXPECT_FALSE(fs::MakeDirectory(tree / "FOLDER"));
  EXPECT_FALSE(fs::MakeDirectory(tree / "file"));
  EXPECT_FALSE(fs::MakeDirectory(tree / "hidden"));
  EXPECT_EQ(fs::testing::ReadFile(tree / "folder\\inside"), "kept");
  EXPECT_EQ(fs::testing::ReadFile(tree / "file"), "content");
  EXPECT_TRUE(IsFile(tree / "hidden"));
  EXPECT_FALSE(fs::MakeDirectory(""));
}

TEST(MakeDirectory, KeepsNamesOutsideAsciiUnchanged) {
  TempTree tree;
  ASSERT_TRUE(tree.ok());
  ASSERT_TRUE(fs::MakeDirectory(tree / kCacak));
  ASSERT_TRUE(fs::MakeDirectory(tree / kZurnal));
  // Read back through Windows in UTF-16: exactly these two names, spelled as given.
  EXPECT_EQ(fs::testing::Names(tree.path()), (std::vector<std::string>{kCacak, kZurnal}));
  EXPECT_TRUE(IsFolder(tree / kCacak));
}

TEST(MakeDirectory, RefusesNamesThatCannotReachWindowsUnchanged) {
  TempTree tree;
  ASSERT_TRUE(tree.ok());
  // Leniently converted, the stray byte would become U+FFFD and make a folder of another
  // name; the NUL would cut the name to "cut".
  EXPECT_FALSE(fs::MakeDirectory(tree / "bad\xc4"));
  EXPECT_FALSE(fs::MakeDirectory(tree / std::string("cut\0rest", 8)));
  EXPECT_TRUE(fs::testing::Names(tree.path()).empty());
}

TEST(ChangeDirectory, EntersAFolderAndReportsIt) {
  TempTree tree;
  ASSERT_TRUE(tree.ok());
  KeepCurrentDirectory
      keep;  // put back before the tree goes: a current directory cannot be removed
  ASSERT_TRUE(CreateDirectoryW(fs::testing::Wide(tree / kCacak).c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(fs::testing::Wide(tree / "inner").c_str(), nullptr));

  ASSERT_TRUE(fs::ChangeDirectory(tree / kCacak));
  EXPECT_EQ(fs::testing::Current(), tree / kCacak);
  EXPECT_EQ(fs::CurrentDirectory(), tree / kCacak);
  // Relative names resolve against the current directory.
  ASSERT_TRUE(fs::ChangeDirectory("..\\inner"));
  EXPECT_EQ(fs::CurrentDirectory(), tree / "inner");
  ASSERT_TRUE(fs::ChangeDirectory(".."));
  EXPECT_EQ(fs::CurrentDirectory(), tree.path());
  // A single backslash is the root of the current drive.
  ASSERT_TRUE(fs::ChangeDirectory("\\"));
  EXPECT_EQ(fs::CurrentDirectory(), "C:\\");
}

TEST(ChangeDirectory, ReportsFailureAndStaysWhereItWas) {
  TempTree tree;
  ASSERT_TRUE(tree.ok());
  KeepCurrentDirectory
      keep;  // put back before the tree goes: a current directory cannot be removed
  ASSERT_TRUE(WriteFile(tree / "file", ""));
  ASSERT_TRUE(fs::ChangeDirectory(tree.path()));
  // Q is never mapped, also not by tests running at the same time.
  const char missing_drive = 'Q';
  ASSERT_TRUE(Absent("Q:\\"));
  const std::string names[] = {
      tree / "missing",
      tree / "file",  // a file is no directory
      "",
      std::string(1, missing_drive) + ":\\Zunta",
      std::string(1, missing_drive) + ":",
      "\\\\s",  // two backslashes and one letter
      tree / "bad\xc4",
      std::string("C:\\\0x", 5),  // would enter C:\ were the NUL passed on
  };
  for (const std::string& name : names) {
    EXPECT_FALSE(fs::ChangeDirectory(name)) << name;
    EXPECT_EQ(fs::CurrentDirectory(), tree.path()) << name;
  }
}

TEST(ChangeDirectory, DriveAndColonEntersThatDrivesCurrentDirectory) {
  TempTree tree;
  ASSERT_TRUE(tree.ok());
  KeepCurrentDirectory
      keep;  // put back before the tree goes: a current directory cannot be removed
  ASSERT_TRUE(fs::ChangeDirectory(tree.path()));
  ASSERT_TRUE(fs::ChangeDirectory("C:"));
  EXPECT_EQ(fs::CurrentDirectory().substr(0, 3), "C:\\");
}

TEST(ChangeDirectory, RestoresTheErrorModeItFound) {
  KeepCurrentDirectory keep;
  const UINT before = SetErrorMode(SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  fs::ChangeDirectory("C:\\");
  const UINT after_success = GetErrorMode();
  fs::ChangeDirectory("C:\\no such folder here");
  const UINT after_failure = GetErrorMode();
  SetErrorMode(before);
  EXPECT_EQ(after_success, UINT(SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX));
  EXPECT_EQ(after_failure, UINT(SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX));
}

TEST(CurrentDirectory, IsTheFullPathWithItsDrive) {
  TempTree tree;
  ASSERT_TRUE(tree.ok());
  KeepCurrentDirectory
      keep;  // put back before the tree goes: a current directory cannot be removed
  // Deep enough that the answer does not fit a first guess of MAX_PATH characters.
  std::string deep = tree.path();
  while (deep.size() < 300) {
    deep += "\\0123456789abcdef";
    ASSERT_TRUE(CreateDirectoryW(fs::testing::Wide(deep).c_str(), nullptr)) << deep;
  }
  ASSERT_TRUE(fs::ChangeDirectory(tree.path()));
  EXPECT_EQ(fs::CurrentDirectory(), tree.path());
  ASSERT_TRUE(SetCurrentDirectoryW(fs::testing::Wide(deep).c_str()));
  EXPECT_EQ(fs::CurrentDirectory(), deep);
}

TEST(FullPath, MakesANameFullAgainstTheCurrentDirectory) {
  TempTree tree;
  ASSERT_TRUE(tree.ok());
  KeepCurrentDirectory
      keep;  // put back before the tree goes: a current directory cannot be removed
  const std::string current = tree / "deep";
  ASSERT_TRUE(CreateDirectoryW(fs::testing::Wide(current).c_str(), nullptr));
  ASSERT_TRUE(fs::ChangeDirectory(current));
  // Within MAX_PATH itself, and yet its full path needs more than a first buffer of that size.
  const std::string long_name = std::string(MAX_PATH - 10, 'x') + "\\";
  ASSERT_GT(current.size() + 1 + long_name.size(), size_t(MAX_PATH));

  const struct {
    std::string name;
    std::string full;
  } cases[] = {
      // None of these folders exists: nothing is looked up.
      {"sub\\Zunta\\", current + "\\sub\\Zunta\\"},
      {"..\\Zunta\\", tree / "Zunta\\"},
      {"..", tree.path()},
      {"\\Zunta\\", "C:\\Zunta\\"},  // the root of the current drive
      // Drive C is the current drive, so its own current directory is this one.
      {"C:Zunta\\", current + "\\Zunta\\"},
      {kCacak, current + "\\" + kCacak},
      {long_name, current + "\\" + long_name},
  };
  for (const auto& c : cases) EXPECT_EQ(fs::FullPath(c.name), c.full) << c.name;
  EXPECT_EQ(fs::CurrentDirectory(), current);
}

// Windows keeps the current directory of a drive that is not the current one in the
// environment variable "=X:"; without it, the drive's root is its current directory.
class KeepDriveDirectory {
 public:
  explicit KeepDriveDirectory(const wchar_t* variable) : variable_(variable) {
    wchar_t buffer[MAX_PATH * 4];
    DWORD n = GetEnvironmentVariableW(variable_, buffer, MAX_PATH * 4);
    if (n > 0 && n < MAX_PATH * 4) saved_.emplace(buffer, n);
  }
  ~KeepDriveDirectory() { SetEnvironmentVariableW(variable_, saved_ ? saved_->c_str() : nullptr); }
  KeepDriveDirectory(const KeepDriveDirectory&) = delete;
  KeepDriveDirectory& operator=(const KeepDriveDirectory&) = delete;

 private:
  const wchar_t* variable_;
  std::optional<std::wstring> saved_;
};

TEST(FullPath, DriveAndNameResolveAgainstThatDrivesOwnCurrentDirectory) {
  fs::testing::TestDrive drive;
  ASSERT_TRUE(drive.ok());
  TempTree tree;
  ASSERT_TRUE(tree.ok());
  KeepCurrentDirectory keep;
  KeepDriveDirectory keep_c(L"=C:");
  ASSERT_TRUE(fs::ChangeDirectory(drive.root()));

  EXPECT_EQ(fs::FullPath("\\Zunta\\"), drive.root() + "Zunta\\");  // now the other drive's root
  ASSERT_TRUE(SetEnvironmentVariableW(L"=C:", fs::testing::Wide(tree.path()).c_str()));
  EXPECT_EQ(fs::FullPath("C:Zunta\\"), tree / "Zunta\\");
  ASSERT_TRUE(SetEnvironmentVariableW(L"=C:", nullptr));
  EXPECT_EQ(fs::FullPath("C:Zunta\\"), "C:\\Zunta\\");
  EXPECT_EQ(fs::CurrentDirectory(), drive.root());
}

TEST(FullPath, NothingWhenTheNameCannotBeMadeFull) {
  const std::string names[] = {
      "",  // GetFullPathNameW fails: 0
      // Not UTF-8, or cut short by a NUL: no such name can reach Windows unchanged.
      "bad\xc4",
      std::string("Zunta\0x", 7),
  };
  for (const std::string& name : names) EXPECT_EQ(fs::FullPath(name), std::nullopt) << name;
}

TEST(EraseFile, DeletesAFileAndReportsWhatHappened) {
  TempTree tree;
  ASSERT_TRUE(tree.ok());
  ASSERT_TRUE(WriteFile(tree / kZurnal, "x"));
  ASSERT_TRUE(CreateDirectoryW(fs::testing::Wide(tree / "folder").c_str(), nullptr));
  EXPECT_TRUE(fs::EraseFile(tree / kZurnal));
  EXPECT_TRUE(Absent(tree / kZurnal));
  EXPECT_FALSE(fs::EraseFile(tree / kZurnal));
  EXPECT_FALSE(fs::EraseFile(tree / "folder"));
  EXPECT_TRUE(IsFolder(tree / "folder"));
  EXPECT_FALSE(fs::EraseFile(""));
}

}  // namespace
