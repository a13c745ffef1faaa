// The folder-tree builder on the real file system under Wine, in drive roots and shares of
// the test's own.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "installer/folder_tree.h"
#include "installer/installer.h"
#include "platform/fs/testing.h"

namespace {

using fs::testing::Absent;
using fs::testing::IsFile;
using fs::testing::IsFolder;
using fs::testing::Names;
using fs::testing::TestDrive;
using fs::testing::WriteFile;
using Levels = std::vector<std::string>;

constexpr const char* kCacak =
    "\xc4\x8c"
    "a\xc4\x8d"
    "ak";

TEST(FolderLevels, DividesEachKindOfPath) {
  const struct {
    const char* path;
    Levels levels;
  } cases[] = {
      // A drive root and the names after it.
      {"C:\\Programi\\Zunta\\", {"C:\\Programi", "C:\\Programi\\Zunta"}},
      {"C:\\Programi\\Zunta", {"C:\\Programi", "C:\\Programi\\Zunta"}},
      {"C:\\\\Programi\\\\\\Zunta\\\\", {"C:\\Programi", "C:\\Programi\\Zunta"}},
      {"C:\\", {}},
      {"C:\\\\\\", {}},
      // Blanks, dots and letters outside ASCII belong to their names; only "\" splits.
      {"D:\\a b\\.x.\\\xc5\xbdurnal/2",
       {"D:\\a b", "D:\\a b\\.x.", "D:\\a b\\.x.\\\xc5\xbdurnal/2"}},
      // A drive letter and a colon alone: the drive's current directory.
      {"C:", {}},
      {"C:Zunta\\x", {"C:Zunta", "C:Zunta\\x"}},
      // One leading backslash: the root of the current drive.
      {"\\Zunta\\x\\", {"\\Zunta", "\\Zunta\\x"}},
      {"\\", {}},
      {"\\\\\\Zunta", {"\\Zunta"}},  // three backslashes: no server name, a run of them
      // A network path: the server and its share are the root.
      {"\\\\srv\\share\\Zunta\\x", {"\\\\srv\\share\\Zunta", "\\\\srv\\share\\Zunta\\x"}},
      {"\\\\srv\\share\\\\Zunta", {"\\\\srv\\share\\Zunta"}},
      {"\\\\srv\\\\share\\Zunta", {"\\\\srv\\\\share\\Zunta"}},
      {"\\\\srv\\share", {}},
      {"\\\\srv\\share\\", {}},
      {"\\\\srv", {}},
      // Relative: the current directory.
      {"Zunta\\x", {"Zunta", "Zunta\\x"}},
      {"..\\Zunta\\", {"..", "..\\Zunta"}},
      {"1:\\x", {"1:", "1:\\x"}},  // no drive letter: a relative name with a colon
      {"", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(installer::FolderLevels(c.path), c.levels) << testing::PrintToString(c.path);
  }
}

// What a folder holds, deep: every folder and file with the content of each file.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> out;
  for (const std::string& name : Names(folder)) {
    const std::string path = folder + "\\" + name;
    if (IsFolder(path)) {
      out[name + "\\"] = "";
      for (const auto& [inner, content] : Snapshot(path)) out[name + "\\" + inner] = content;
    } else {
      out[name] = fs::testing::ReadFile(path);
    }
  }
  return out;
}

class CreateFolderTree : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(drive_.ok()) << "no drive letter could be mapped"; }
  // The drive root's path as the callers write it.
  std::string Root() const { return drive_.root(); }
  // The drive root without its backslash, for Names and Snapshot.
  std::string Top() const { return drive_.root().substr(0, 2); }

  TestDrive drive_;
  fs::testing::KeepCurrentDirectory keep_;
};

TEST_F(CreateFolderTree, DefaultDestinationMakesProgramiThenZunta) {
  installer::CREATEFOLDERTREE(Root() + "Programi\\Zunta\\");
  // Each creation makes one level, so Zunta exists only if Programi was made before it.
  EXPECT_TRUE(IsFolder(Root() + "Programi"));
  EXPECT_TRUE(IsFolder(Root() + "Programi\\Zunta"));
  EXPECT_EQ(Names(Top()), Levels{"Programi"});
  EXPECT_EQ(Names(Root() + "Programi"), Levels{"Zunta"});
  EXPECT_TRUE(Names(Root() + "Programi\\Zunta").empty());
}

TEST_F(CreateFolderTree, PresentFolderAndItsFilesStayAsTheyAre) {
  ASSERT_TRUE(CreateDirectoryW(fs::testing::Wide(Root() + "Programi").c_str(), nullptr));
  ASSERT_TRUE(WriteFile(Root() + "Programi\\notes.txt", "keep me"));
  ASSERT_TRUE(WriteFile(Root() + "Programi\\hidden.dat", "and me", FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(CreateDirectoryW(fs::testing::Wide(Root() + "Programi\\Other").c_str(), nullptr));
  auto before = Snapshot(Top());
  installer::CREATEFOLDERTREE(Root() + "Programi\\Zunta\\");
  before["Programi\\Zunta\\"] = "";
  EXPECT_EQ(Snapshot(Top()), before);
  EXPECT_TRUE(fs::testing::Attributes(Root() + "Programi\\hidden.dat") & FILE_ATTRIBUTE_HIDDEN);
}

TEST_F(CreateFolderTree, SpellingsOfOnePathMakeTheSameFolders) {
  const std::map<std::string, std::string> expected = {{"Programi\\", ""},
                                                       {"Programi\\Zunta\\", ""}};
  for (const std::string& tail : {"Programi\\Zunta\\", "Programi\\Zunta",
                                  "\\\\Programi\\\\\\Zunta\\\\\\", "Programi\\\\Zunta"}) {
    installer::CREATEFOLDERTREE(Root() + tail);
    EXPECT_EQ(Snapshot(Top()), expected) << tail;
    fs::testing::RemoveTree(fs::testing::Wide(Root() + "Programi"));
    ASSERT_TRUE(Absent(Root() + "Programi"));
  }
}

TEST_F(CreateFolderTree, DriveRootAloneMakesNothing) {
  // From the folder text "X:\" and from "X:" with the backslash the run appends.
  installer::CREATEFOLDERTREE(Root());
  installer::CREATEFOLDERTREE(Root() + "\\\\");
  EXPECT_TRUE(Names(Top()).empty());
}

TEST_F(CreateFolderTree, FileInTheWayStaysAndNothingDeeperIsMade) {
  for (DWORD attributes : {DWORD(FILE_ATTRIBUTE_NORMAL), DWORD(FILE_ATTRIBUTE_HIDDEN)}) {
    ASSERT_TRUE(WriteFile(Root() + "Programi", "a file", attributes));
    installer::CREATEFOLDERTREE(Root() + "Programi\\Zunta\\Deeper\\");
    EXPECT_TRUE(IsFile(Root() + "Programi")) << attributes;
    EXPECT_EQ(fs::testing::ReadFile(Root() + "Programi"), "a file");
    EXPECT_EQ(Names(Top()), Levels{"Programi"});
    SetFileAttributesW(fs::testing::Wide(Root() + "Programi").c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(DeleteFileW(fs::testing::Wide(Root() + "Programi").c_str()));
  }
}

TEST_F(CreateFolderTree, NamesOutsideAsciiReachTheFileSystemUnchanged) {
  installer::CREATEFOLDERTREE(Root() + "Programi\\" + kCacak);
  EXPECT_EQ(Names(Root() + "Programi"), Levels{kCacak});
}

// The start-menu folder on a first installation: the levels down to the programs folder
// exist, under a profile folder whose name is outside ASCII.
TEST_F(CreateFolderTree, StartMenuFolderThenASecondCall) {
  const std::string programs = Root() + "users\\" + kCacak + "\\Start Menu\\Programs";
  installer::CREATEFOLDERTREE(programs);
  ASSERT_TRUE(IsFolder(programs));
  ASSERT_TRUE(WriteFile(programs + "\\Other.lnk", "link"));
  const std::string folder = programs + "\\Kestrova\\Zunta";
  auto before = Snapshot(Top());
  installer::CREATEFOLDERTREE(folder);
  EXPECT_TRUE(IsFolder(folder));
  before["users\\" + std::string(kCacak) + "\\Start Menu\\Programs\\Kestrova\\"] = "";
  before["users\\" + std::string(kCacak) + "\\Start Menu\\Programs\\Kestrova\\Zunta\\"] = "";
  EXPECT_EQ(Snapshot(Top()), before);

  ASSERT_TRUE(WriteFile(folder + "\\Zunta.lnk", "shortcut"));
  const auto after_first = Snapshot(Top());
  installer::CREATEFOLDERTREE(folder);
  EXPECT_EQ(Snapshot(Top()), after_first);
}

// Running as root under Wine, no folder denies writing; a name that Windows refuses for a
// folder stands in for a level that cannot be created.
TEST_F(CreateFolderTree, LevelThatCannotBeMadeLeavesTheDeeperOnesMissing) {
  installer::CREATEFOLDERTREE(Root() + "Programi\\bad|name\\Zunta\\");
  EXPECT_EQ(Names(Top()), Levels{"Programi"});
  EXPECT_TRUE(Names(Root() + "Programi").empty());
  // What was made before the failure stays; a later call goes on from there.
  installer::CREATEFOLDERTREE(Root() + "Programi\\Zunta\\");
  EXPECT_TRUE(IsFolder(Root() + "Programi\\Zunta"));
}

TEST_F(CreateFolderTree, RelativePathsBuildOnTheCurrentDirectory) {
  const std::string work = Root() + "work";
  ASSERT_TRUE(CreateDirectoryW(fs::testing::Wide(work).c_str(), nullptr));
  ASSERT_TRUE(SetCurrentDirectoryW(fs::testing::Wide(work).c_str()));

  installer::CREATEFOLDERTREE("Programi\\Zunta\\");
  EXPECT_TRUE(IsFolder(work + "\\Programi\\Zunta"));

  installer::CREATEFOLDERTREE("..\\Zunta\\");
  EXPECT_TRUE(IsFolder(Root() + "Zunta"));

  // One leading backslash: the root of the current drive, the test's own.
  installer::CREATEFOLDERTREE("\\Programi\\Zunta");
  EXPECT_TRUE(IsFolder(Root() + "Programi\\Zunta"));

  // A drive letter and a name: the drive's current directory, here work.
  installer::CREATEFOLDERTREE(Root().substr(0, 2) + "Kestrova\\Zunta");
  EXPECT_TRUE(IsFolder(work + "\\Kestrova\\Zunta"));

  EXPECT_EQ(Names(Top()), (Levels{"Programi", "Zunta", "work"}));
  EXPECT_EQ(Names(work), (Levels{"Kestrova", "Programi"}));
  EXPECT_EQ(fs::testing::Current(), work);
}

TEST(CreateFolderTreeOnAShare, BuildsBelowTheShareAndNeverMakesAShare) {
  fs::testing::TestShare share;
  ASSERT_TRUE(share.ok()) << "no share could be mapped";
  installer::CREATEFOLDERTREE(share.root() + "Programi\\Zunta\\");
  EXPECT_TRUE(IsFolder(share.tree() / "Programi\\Zunta"));
  EXPECT_EQ(Names(share.tree().path()), Levels{"Programi"});
  // A missing share is part of the root: Wine would let CreateDirectory make one, Windows
  // never does, and no level of the path attempts it.
  const std::string missing = "\\\\" + share.server() + "\\missing";
  installer::CREATEFOLDERTREE(missing + "\\Zunta\\");
  EXPECT_TRUE(Absent(missing));
}

}  // namespace
