#include "platform/ftp/reply.h"

#include "platform/ftp/scripted.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ftp {
namespace {

using testing::Ending;
using testing::ManualClock;
using testing::Piece;
using testing::ScriptedConnection;

constexpr int kLineTimeoutMs = 30000;

// The bytes in pieces of `piece` bytes that arrive at once, then a close.
std::vector<Piece> InPieces(const std::string& bytes, std::size_t piece) {
  std::vector<Piece> pieces;
  for (std::size_t at = 0; at < bytes.size(); at += piece)
    pieces.push_back({0, bytes.substr(at, piece)});
  return pieces;
}

// The replies read one after another until the first failure; "!" marks a failed read.
std::vector<std::string> ReadAll(const std::string& bytes, std::size_t piece) {
  ManualClock clock;
  ScriptedConnection source(&clock, InPieces(bytes, piece), Ending::kClose);
  ReplyReader reader(&source, &clock, kLineTimeoutMs);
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
       "220-Welcome\r\n220-second\r\n220 ready\r\n331 ok\r\n",
       {"220 ready", "331 ok", "!"}},
      // Inner lines without "-" belong to the reply; a line that begins with digits and a
      // blank only after a leading blank is not its end.
      {"inner lines without a code",
       "220-Welcome\r\n4 rules follow\r\n 500 is padded\r\n530-not the end\r\n220 ready\r\n"
       "331 ok\r\n",
       {"220 ready", "331 ok", "!"}},
      // Only the first line's own code and a blank end the reply: an inner line of another
      // code is text, however it looks.
      {"inner line of another code",
       "220-Welcome\r\n550 MB free each\r\n220 ok\r\n331 x\r\n",
       {"220 ok", "331 x", "!"}},
      {"inner replies inside a preliminary one",
       "150-Opening\r\n226 bytes follow\r\n150 go\r\n226 Done\r\n",
       {"150 go", "226 Done", "!"}},
      {"a reply that never repeats its code is not whole", "230-Hello\r\n530 denied\r\n", {"!"}},
      {"three digits alone do not end a reply", "220-a\r\n220\r\n220 b\r\n", {"220 b", "!"}},
      {"nor its code with a dash again", "220-a\r\n220-b\r\n220 c\r\n", {"220 c", "!"}},
      {"every line of a multi-line reply obeys the limit",
       "220-Welcome\r\n" + std::string(127, 'y') + "\r\n220 ready\r\n",
       {"!"}},
      {"multi-line reply cut off", "220-Welcome\r\n220-more\r\n", {"!"}},
      {"short first line is a reply of its own", "22\r\n220 x\r\n", {"22", "220 x", "!"}},
  };
  for (const ReaderCase& c : cases) {
    for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
      EXPECT_EQ(ReadAll(c.bytes, piece), c.replies) << c.name << ", pieces of " << piece;
    }
  }
}

// How long the server takes over each piece, and what the reader makes of it. Each row is
// read with the line time-out of 30 s; the clock is the script's, so nothing waits.
struct TimedCase {
  const char* name;
  std::vector<Piece> pieces;
  bool read;              // a reply was read
  std::int64_t ended_at;  // the script's time when Read returned
};

TEST(ReplyReader, EachLineMustBeWholeWithinTheTimeOutOfTheStartOfItsWait) {
  std::string slow_line = "220 slow greeting";
  std::vector<Piece> byte_every_29s;
  for (char c : slow_line + "\r\n") byte_every_29s.push_back({29000, std::string(1, c)});
  const std::vector<TimedCase> cases = {
      {"a line on time", {{29999, "220 ok\r\n"}}, true, 29999},
      // Every byte comes within the time-out of the one before, the line does not.
      {"one byte every 29 s", byte_every_29s, false, 30000},
      {"a line that starts at once and ends late", {{0, "220 o"}, {30001, "k\r\n"}}, false, 30000},
      // Each line of a multi-line reply has a time-out of its own.
      {"each line on time",
       {{20000, "220-a\r\n"}, {20000, "220-b\r\n"}, {20000, "220 c\r\n"}},
       true,
       60000},
      {"the second line late", {{20000, "220-a\r\n"}, {30001, "220 c\r\n"}}, false, 50000},
  };
  for (const TimedCase& c : cases) {
    ManualClock clock;
    ScriptedConnection source(&clock, c.pieces, Ending::kSilence);
    ReplyReader reader(&source, &clock, kLineTimeoutMs);
    Reply reply;
    std::string err;
    EXPECT_EQ(reader.Read(&reply, &err), c.read) << c.name << ": " << err;
    EXPECT_EQ(clock.NowMs(), c.ended_at) << c.name;
  }
}

std::string EndlessLines(std::size_t lines) {
  std::string bytes = "220-Welcome\r\n";
  for (std::size_t i = 1; i < lines; ++i) bytes += "more of the banner\r\n";
  return bytes;
}

// A reply of `lines` lines with the given code.
std::string MultiLine(const std::string& code, std::size_t lines) {
  std::string bytes = code + "-start\r\n";
  for (std::size_t i = 2; i < lines; ++i) bytes += "text\r\n";
  return bytes + code + " end\r\n";
}

TEST(ReplyReader, AReplyEndsWithinItsLineBound) {
  for (std::size_t lines : {kMaxReplyLines, kMaxReplyLines + 1}) {
    ManualClock clock;
    std::string bytes = EndlessLines(lines - 1) + "220 end\r\n";
    ScriptedConnection source(&clock, InPieces(bytes, 4096), Ending::kSilence);
    ReplyReader reader(&source, &clock, kLineTimeoutMs);
    Reply reply;
    std::string err;
    EXPECT_EQ(reader.Read(&reply, &err), lines == kMaxReplyLines) << lines << ": " << err;
  }
  // A server that never ends the reply, each line quickly: the read ends at the bound.
  ManualClock clock;
  ScriptedConnection source(&clock, InPieces(EndlessLines(50 * kMaxReplyLines), 4096),
                            Ending::kSilence);
  ReplyReader reader(&source, &clock, kLineTimeoutMs);
  Reply reply;
  std::string err;
  EXPECT_FALSE(reader.Read(&reply, &err));
  EXPECT_NE(err.find("lines"), std::string::npos) << err;
  EXPECT_LT(source.receives(), 50 * kMaxReplyLines / 10);
}

TEST(ReplyReader, ReadWithinBoundsTheWholeReply) {
  // Each line within the line time-out, but the reply not within the 30 s in all.
  std::vector<Piece> pieces = {{20000, "221-Bye\r\n"}, {20000, "221 Bye\r\n"}};
  for (int total_ms : {40000, 30000}) {
    ManualClock clock;
    ScriptedConnection source(&clock, pieces, Ending::kSilence);
    ReplyReader reader(&source, &clock, kLineTimeoutMs);
    Reply reply;
    std::string err;
    EXPECT_EQ(reader.ReadWithin(total_ms, &reply, &err), total_ms == 40000) << total_ms;
    EXPECT_EQ(clock.NowMs(), total_ms == 40000 ? 40000 : 30000);
  }
}

TEST(ReplyReader, ReadFinalReadsPastPreliminaryReplies) {
  struct FinalCase {
    std::string bytes;
    std::string final_line;  // "!" when none could be read
  };
  const std::vector<FinalCase> cases = {
      {"226 Done\r\n", "226 Done"},
      {"110 MARK 1000 = 1000\r\n150 again\r\n451 Local error.\r\n", "451 Local error."},
      {"110-MARK\r\n226 inner\r\n110 MARK\r\n226 Done\r\n", "226 Done"},
      // Neither an empty line nor a line without a code is preliminary.
      {"\r\n226 Done\r\n", ""},
      {"hello\r\n226 Done\r\n", "hello"},
      {"110 MARK\r\n", "!"},
      // The preliminary replies count towards one reply's bound on lines.
      {MultiLine("110", 400) + MultiLine("110", 400) + "226 Done\r\n", "226 Done"},
      {MultiLine("110", 600) + MultiLine("110", 600) + "226 Done\r\n", "!"},
  };
  for (const FinalCase& c : cases) {
    ManualClock clock;
    ScriptedConnection source(&clock, InPieces(c.bytes, 4096), Ending::kClose);
    ReplyReader reader(&source, &clock, kLineTimeoutMs);
    Reply reply;
    std::string err;
    bool read = reader.ReadFinal(&reply, &err);
    EXPECT_EQ(read ? reply.line : "!", c.final_line) << c.bytes.substr(0, 40);
  }
}

TEST(Reply, CodeIsThreeDigitsFollowedByABlankOrNothing) {
  const std::vector<std::pair<std::string, std::optional<int>>> cases = {
      {"226 Done", 226},        {"110 MARK 1 = 1", 110},    {"226", 226},
      {"600 Odd", 600},         {"", std::nullopt},         {"22", std::nullopt},
      {"2260 x", std::nullopt}, {"226-more", std::nullopt}, {"22a x", std::nullopt},
      {" 226 x", std::nullopt},
  };
  for (const auto& [line, code] : cases) EXPECT_EQ(Reply{line}.code(), code) << line;
  EXPECT_TRUE(Reply{"110 MARK"}.preliminary());
  EXPECT_FALSE(Reply{"226 Done"}.preliminary());
  EXPECT_TRUE(Reply{"250 Done"}.positive_completion());
  EXPECT_FALSE(Reply{"350 More"}.positive_completion());
  EXPECT_FALSE(Reply{""}.positive_completion());
}

TEST(Reply, FailsOnlyWhenItsFirstCharacterIsFourToNine) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"150 Opening", true},
      {"226 Done", true},
      {"331 Password", true},
      {"350 More", true},
      {"421 Timeout", false},
      {"550 No file", false},
      {"600 Odd", false},
      {"999 Odd", false},
      {"0xx", true},
      {"abc", true},
      {"", true},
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
