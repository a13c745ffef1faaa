// The local file of the POSIX system: what it wrote is there once it closed, and a close that
// fails is reported once, naming the file, and never repeated.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/ftp/os.h"

namespace ftp {
namespace {

namespace fs = std::filesystem;

class OutputFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "zunta-ftp-os-XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir_ = fs::canonical(templ).string();  // as /proc/self/fd names it
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // The descriptor that this process holds open on path, or -1.
  static int DescriptorOf(const std::string& path) {
    for (const fs::directory_entry& e : fs::directory_iterator("/proc/self/fd")) {
      std::error_code ec;
      if (fs::read_symlink(e.path(), ec) == fs::path(path)) return std::stoi(e.path().filename());
    }
    return -1;
  }

  std::string dir_;
};

TEST_F(OutputFileTest, WhatWasWrittenIsThereOnceItClosed) {
  const std::string path = dir_ + "/whole.bin";
  std::string err;
  std::unique_ptr<OutputFile> file = OperatingSystem().CreateOutput(path, &err);
  ASSERT_NE(file, nullptr) << err;
  ASSERT_TRUE(file->Write("abc", 3, &err)) << err;
  EXPECT_TRUE(file->Close(&err)) << err;
  EXPECT_EQ(DescriptorOf(path), -1);
  EXPECT_EQ(Read(path), "abc");
}

// No file system here fails a close on demand (NFS, a quota); a descriptor closed behind the
// file's back makes close fail all the same (EBADF rather than EIO).
TEST_F(OutputFileTest, AFailedCloseIsReportedOnceAndNeverRepeated) {
  const std::string path = dir_ + "/cut.bin";
  std::string err;
  std::unique_ptr<OutputFile> file = OperatingSystem().CreateOutput(path, &err);
  ASSERT_NE(file, nullptr) << err;
  const int fd = DescriptorOf(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::close(fd), 0);
  EXPECT_FALSE(file->Close(&err));
  EXPECT_EQ(err, "close(" + path + "): Bad file descriptor (errno 9)");
  // The number goes to the next file opened; dropping the first must leave that one open.
  const int next = ::open((dir_ + "/next.bin").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_EQ(next, fd);
  file.reset();
  EXPECT_NE(::fcntl(next, F_GETFD), -1) << "the file's drop closed another file";
  ::close(next);
}

}  // namespace
}  // namespace ftp
