// libFuzzer target: reply reading and the values taken from replies, on any server bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ftp/reply.h"
#include "platform/ftp/scripted.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// RFC 959: the last line of a multi-line reply begins with the first line's code and a blank.
bool EndsReply(const std::string& first, const std::string& line) {
  return line.size() >= 4 && line.compare(0, 3, first, 0, 3) == 0 && line[3] == ' ';
}

// The reading rules applied to the whole input at once: the replies, in order, up to the
// first one that cannot be read.
std::vector<std::string> ExpectedReplies(std::string_view bytes) {
  std::vector<std::string> lines;
  for (std::size_t start = 0;;) {
    std::size_t end = bytes.find("\r\n", start);
    if (end == std::string_view::npos) break;
    std::string line(bytes.substr(start, end - start));
    if (line.size() > ftp::kMaxReplyLine) break;  // reading stops at a line too long
    lines.push_back(line);
    start = end + 2;
  }
  std::vector<std::string> replies;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].size() >= 4 && lines[i][3] == '-') {
      std::size_t j = i + 1;
      while (j < lines.size() && !EndsReply(lines[i], lines[j])) ++j;
      if (j == lines.size() || j - i + 1 > ftp::kMaxReplyLines) break;
      i = j;
    }
    replies.push_back(lines[i]);
  }
  return replies;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::size_t piece = data[0] % 17 + 1;
  std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::vector<ftp::testing::Piece> pieces;
  for (std::size_t at = 0; at < bytes.size(); at += piece)
    pieces.push_back({0, bytes.substr(at, piece)});
  ftp::testing::ManualClock clock;
  ftp::testing::ScriptedConnection source(&clock, std::move(pieces), ftp::testing::Ending::kClose);
  ftp::ReplyReader reader(&source, &clock, 30000);
  std::vector<std::string> replies;
  for (;;) {
    ftp::Reply reply;
    std::string err;
    if (!reader.Read(&reply, &err)) {
      Check(!err.empty());
      break;
    }
    replies.push_back(reply.line);
    Check(reply.line.size() <= ftp::kMaxReplyLine);
    Check(reply.line.find("\r\n") == std::string::npos);
    if (auto port = ftp::ParsePassivePort(reply.line)) {
      Check(reply.line.find(',') != std::string::npos);
    }
    if (auto announced = ftp::ParseAnnouncedSize(reply.line)) {
      Check(*announced > 0);
      Check(reply.line.find('(') != std::string::npos);
    }
  }
  Check(replies ==
        ExpectedReplies(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1)));
  // The parsers also take text that was never a reply line.
  std::string_view raw(reinterpret_cast<const char*>(data), size);
  ftp::ParsePassivePort(raw);
  ftp::ParseAnnouncedSize(raw);
  return 0;
}
