// Reading FTP replies and the values the client takes from them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ftp/os.h"

namespace ftp {

// The longest reply line, not counting its CR LF.
inline constexpr std::size_t kMaxReplyLine = 126;

// The most lines one reply may take. RFC 959 sets no limit; the longest replies that real
// servers send, welcome banners and directory messages, run to a few dozen lines, so a
// reply still going after this many is a server that never ends it.
inline constexpr std::size_t kMaxReplyLines = 1000;

// A reply: its last line, without CR LF.
struct Reply {
  std::string line;
  // 1yz, 2yz and 3yz succeed; a reply whose first character is 4 to 9 fails.
  bool success() const { return line.empty() || line[0] < '4' || line[0] > '9'; }
  // The reply code: the three digits that begin the line, followed by a blank or by
  // nothing. None for a line of any other form.
  std::optional<int> code() const;
  // 1yz: the server will send another reply for the same command.
  bool preliminary() const { return code() && *code() / 100 == 1; }
  // 2yz: the command was carried out.
  bool positive_completion() const { return code() && *code() / 100 == 2; }
};

// Reads replies line by line from a connection. A line ends only at CR LF and must be whole
// within the line time-out of the start of the wait for it. A reply whose first line has
// "-" as its fourth character goes on to the first later line that begins with the first
// line's code and a blank (RFC 959): inner lines of any form belong to it and are never
// taken as the replies to later commands.
class ReplyReader {
 public:
  ReplyReader(Connection* source, Clock* clock, int line_timeout_ms)
      : source_(source), clock_(clock), line_timeout_ms_(line_timeout_ms) {}

  // False, with the reason in *err, when the source fails, closes or times out before the
  // reply is complete, or when a line is longer than kMaxReplyLine or the reply longer
  // than kMaxReplyLines.
  bool Read(Reply* reply, std::string* err);
  // As Read, and the whole reply must be in within total_ms.
  bool ReadWithin(int total_ms, Reply* reply, std::string* err);
  // Reads past preliminary (1yz) replies to the first reply of another kind, each within
  // the same limits, and all of them together within kMaxReplyLines.
  bool ReadFinal(Reply* reply, std::string* err);

 private:
  bool ReadReply(const Deadline& total, std::size_t* lines_left, Reply* reply, std::string* err);
  bool ReadLine(const Deadline& total, std::size_t* lines_left, std::string* line,
                std::string* err);

  Connection* source_;
  Clock* clock_;
  int line_timeout_ms_;
  std::string pending_;  // bytes received after the last line read
};

// The data port named by a reply to "PASV": the first group of six numbers h1,h2,h3,h4,p1,p2
// in line, blanks allowed around each comma, each number 0 to 255; the port is p1 * 256 + p2.
std::optional<std::uint16_t> ParsePassivePort(std::string_view line);

// The size a reply to "RETR" announces: the number after the first "(" that is followed by
// digits and then a blank, ")" or a letter; only a number above zero is a size.
std::optional<std::uint64_t> ParseAnnouncedSize(std::string_view line);

}  // namespace ftp
