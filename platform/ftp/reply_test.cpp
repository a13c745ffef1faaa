#include "platform/ftp/reply.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ftp {
namespace {

// Hands out its bytes a few at a time, then reports a close, as a slow server would.
class MemorySource : public ByteSource {
 public:
  MemorySource(std::string bytes, std::size_t piece) : bytes_(std::move(bytes)), piece_(piece) {}
  IoStatus Read(char* buffer, std::size_t capacity, std::size_t* received,
                std::string*) override {
    if (offset_ == bytes_.size()) return IoStatus::kClosed;
    std::size_t n = std::min({capacity, piece_, bytes_.size() - offset_});
    bytes_.copy(buffer, n, offset_);
    offset_ += n;
    *received = n;
    return IoStatus::kOk;
  }

 private:
  std::string bytes_;
  std::size_t piece_;
  std::size_t offset_ = 0;
};

// The replies read one after another until the first failure; "!" marks a failed read.
std::vector<std::string> ReadAll(const std::string& bytes, std::size_t piece) {
  MemorySource source(bytes, piece);
  ReplyReader reader(&source);
  std::vector<std::string> replies;
  for (;;) {
    Reply reply;
    std::string err;
    if (!reader.Read(&reply, &err)) {
      replies.push_back("!");
      return replies;
    }
    replies.push_back(reply.line);
  }
}

struct ReaderCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> replies;  // each reply's last line; "!" for the failed read
};

std::string Line(std::size_t length) { return "220 " + std::string(length - 4, 'x'); }

TEST(ReplyReader, ReadsRepliesAsTheirLastLines) {
  const std::vector<ReaderCase> cases = {
      {"one line a reply", "220 hello\r\n331 user ok\r\n", {"220 hello", "331 user ok", "!"}},
      // A bare LF or CR is part of the line; only CR LF ends it.
      {"bare LF and CR inside a line", "220 a\nb\rc\r\n", {"220 a\nb\rc", "!"}},
      {"line cut off by the close", "220 hello", {"!"}},
      {"126 bytes are read", Line(126) + "\r\n", {Line(126), "!"}},
      {"127 bytes fail", Line(127) + "\r\n331 ok\r\n", {"!"}},
      {"127 bytes with a CR inside fail", Line(127) + "\r\r\n", {"!"}},
      {"126 bytes whose last is a CR are read", Line(125) + "\r\r\n", {Line(125) + "\r", "!"}},
      {"multi-line reply ends on its last line",
       "220-Welcome\r\n220-second\r\n220 ready\r\n331 ok\r\n", {"220 ready", "331 ok", "!"}},
      // Inner lines without "-" belong to the reply; a line that begins with digits and a
      // blank only after a leading blank is not its end.
      {"inner lines without a code",
       "220-Welcome\r\n4 rules follow\r\n 500 is padded\r\n530-not the end\r\n220 ready\r\n"
       "331 ok\r\n",
       {"220 ready", "331 ok", "!"}},
      // RFC 959 lets the last line's code differ from nothing but the first's; it is the reply.
      {"last line judged on its own", "230-Hello\r\n530 denied\r\n", {"530 denied", "!"}},
      {"three digits alone do not end a reply", "220-a\r\n220\r\n220 b\r\n", {"220 b", "!"}},
      {"every line of a multi-line reply obeys the limit",
       "220-Welcome\r\n" + std::string(127, 'y') + "\r\n220 ready\r\n", {"!"}},
      {"multi-line reply cut off", "220-Welcome\r\n220-more\r\n", {"!"}},
      {"short first line is a reply of its own", "22\r\n220 x\r\n", {"22", "220 x", "!"}},
  };
  for (const ReaderCase& c : cases) {
    for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
      EXPECT_EQ(ReadAll(c.bytes, piece), c.replies) << c.name << ", pieces of " << piece;
    }
  }
}

TEST(Reply, FailsOnlyWhenItsFirstCharacterIsFourToNine) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"150 Opening", true}, {"226 Done", true}, {"331 Password", true}, {"350 More", true},
      {"421 Timeout", false}, {"550 No file", false}, {"600 Odd", false}, {"999 Odd", false},
      {"0xx", true}, {"abc", true}, {"", true},
  };
  for (const auto& [line, success] : cases) EXPECT_EQ(Reply{line}.success(), success) << line;
}

TEST(ParsePassivePort, TakesTheFirstGroupOfSixNumbers) {
  const std::vector<std::pair<std::string, std::optional<std::uint16_t>>> cases = {
      {"227 Entering Passive Mode (127,0,0,1,4,1).", 1025},
      {"227 Entering Passive Mode (127, 0 ,0 , 1,  255 ,255)", 65535},
      {"227 =10,1,2,3,0,21", 21},
      // vsftpd's form has no parentheses around the group.
      {"227 ok 192,168,1,2,19,137 and more", 19 * 256 + 137},
      // The first complete group counts, not the first number.
      {"227 v2 (1,2) then (10,0,0,1,1,2)", 258},
      {"227 (1,2,3,4,5,6) (1,2,3,4,7,8)", 5 * 256 + 6},
      {"227 Entering Passive Mode", std::nullopt},
      {"227 (127,0,0,1,4)", std::nullopt},
      {"227 (127,0,0,1,4,)", std::nullopt},
      {"227 (127,0,0,1,256,1)", std::nullopt},
      {"227 (127,0,0,1,1234,1)", std::nullopt},
      // A tab is not a blank.
      {"227 (127,0,0,1,4,\t1)", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [line, port] : cases) EXPECT_EQ(ParsePassivePort(line), port) << line;
}

TEST(ParseAnnouncedSize, ReadsTheNumberAfterAnOpeningParenthesis) {
  const std::vector<std::pair<std::string, std::optional<std::uint64_t>>> cases = {
      {"150 Opening BINARY mode data connection for f (1048576 bytes).", 1048576},
      {"150 Opening data connection (42)", 42},
      {"125 Transfer starting (7kB)", 7},
      {"150 Opening BINARY mode data connection for f.", std::nullopt},
      {"150 (0 bytes)", std::nullopt},
      {"150 (12", std::nullopt},
      {"150 (12.5 MB)", std::nullopt},
      {"150 ( 12 bytes)", std::nullopt},
      // The first "(" that announces counts.
      {"150 for (x) (300 bytes)", 300},
      {"150 for (3) (300 bytes)", 3},
      {"150 (18446744073709551615 bytes)", std::nullopt},
      {"150 (9999999999999999999 bytes)", 9999999999999999999ull},
  };
  for (const auto& [line, size] : cases) EXPECT_EQ(ParseAnnouncedSize(line), size) << line;
}

}  // namespace
}  // namespace ftp
