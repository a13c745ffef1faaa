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

// Where reply bytes come from: the control connection, or memory in tests.
struct ByteSource {
  virtual ~ByteSource() = default;
  // Reads what is there, at least one byte, up to capacity; waits as the source's time-out says.
  virtual IoStatus Read(char* buffer, std::size_t capacity, std::size_t* received,
                        std::string* err) = 0;
};

// A reply: its last line, without CR LF.
struct Reply {
  std::string line;
  // 1yz, 2yz and 3yz succeed; a reply whose first character is 4 to 9 fails.
  bool success() const { return line.empty() || line[0] < '4' || line[0] > '9'; }
};

// Reads replies line by line. A line ends only at CR LF. A reply whose first line has "-"
// as its fourth character goes on to the first later line that begins with three digits
// and a blank (RFC 959): inner lines of any form belong to it and are never taken as the
// replies to later commands.
class ReplyReader {
 public:
  explicit ReplyReader(ByteSource* source) : source_(source) {}

  // False, with the reason in *err, when the source fails or times out before the reply
  // is complete, or when a line is longer than kMaxReplyLine.
  bool Read(Reply* reply, std::string* err);

 private:
  bool ReadLine(std::string* line, std::string* err);

  ByteSource* source_;
  std::string pending_;  // bytes received after the last line read
};

// The data port named by a reply to "PASV": the first group of six numbers h1,h2,h3,h4,p1,p2
// in line, blanks allowed around each comma, each number 0 to 255; the port is p1 * 256 + p2.
std::optional<std::uint16_t> ParsePassivePort(std::string_view line);

// The size a reply to "RETR" announces: the number after the first "(" that is followed by
// digits and then a blank, ")" or a letter; only a number above zero is a size.
std::optional<std::uint64_t> ParseAnnouncedSize(std::string_view line);

}  // namespace ftp
