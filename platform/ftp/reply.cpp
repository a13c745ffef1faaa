#include "platform/ftp/reply.h"

#include <cctype>

namespace ftp {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Reads a number of at most max_digits digits at *pos; false when there is none or it is longer.
bool ReadNumber(std::string_view s, std::size_t* pos, std::size_t max_digits,
                std::uint64_t* value) {
  std::size_t start = *pos;
  std::uint64_t v = 0;
  while (*pos < s.size() && IsDigit(s[*pos])) {
    if (*pos - start == max_digits) return false;
    v = v * 10 + static_cast<std::uint64_t>(s[*pos] - '0');
    ++*pos;
  }
  *value = v;
  return *pos > start;
}

void SkipBlanks(std::string_view s, std::size_t* pos) {
  while (*pos < s.size() && s[*pos] == ' ') ++*pos;
}

}  // namespace

std::optional<int> Reply::code() const {
  if (line.size() < 3 || !IsDigit(line[0]) || !IsDigit(line[1]) || !IsDigit(line[2]))
    return std::nullopt;
  if (line.size() > 3 && line[3] != ' ') return std::nullopt;
  return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

bool ReplyReader::ReadLine(const Deadline& total, std::size_t* lines_left, std::string* line,
                           std::string* err) {
  if (*lines_left == 0) {
    *err = "reply longer than " + std::to_string(kMaxReplyLines) + " lines";
    return false;
  }
  --*lines_left;
  const Deadline limit(*clock_, line_timeout_ms_, total);
  for (;;) {
    std::size_t end = pending_.find("\r\n");
    if (end != std::string::npos && end <= kMaxReplyLine) {
      line->assign(pending_, 0, end);
      pending_.erase(0, end + 2);
      return true;
    }
    // No CR LF within the first kMaxReplyLine + 2 bytes: the line is too long, whatever follows.
    if (end != std::string::npos || pending_.size() >= kMaxReplyLine + 2) {
      *err = "reply line longer than " + std::to_string(kMaxReplyLine) + " bytes";
      return false;
    }
    // The limit holds for the whole line, however the server spreads it over time. Once it
    // has passed, what has already arrived is still taken, without waiting.
    char buffer[512];
    std::size_t received = 0;
    switch (source_->Receive(buffer, sizeof buffer, &received, limit.LeftMs(), err)) {
      case IoStatus::kOk:
        pending_.append(buffer, received);
        break;
      case IoStatus::kClosed:
        *err = "connection closed before the end of a reply";
        return false;
      case IoStatus::kTimeout:
        *err = "no whole reply line within the time-out";
        return false;
      case IoStatus::kError:
        return false;
    }
  }
}

bool ReplyReader::ReadReply(const Deadline& total, std::size_t* lines_left, Reply* reply,
                            std::string* err) {
  std::string line;
  if (!ReadLine(total, lines_left, &line, err)) return false;
  if (line.size() >= 4 && line[3] == '-') {
    // The last line repeats the first line's code, then a blank.
    const std::string last = line.substr(0, 3) + ' ';
    do {
      if (!ReadLine(total, lines_left, &line, err)) return false;
    } while (line.compare(0, 4, last) != 0);
  }
  reply->line = std::move(line);
  return true;
}

bool ReplyReader::Read(Reply* reply, std::string* err) {
  std::size_t lines_left = kMaxReplyLines;
  return ReadReply(Deadline(*clock_, -1), &lines_left, reply, err);
}

bool ReplyReader::ReadWithin(int total_ms, Reply* reply, std::string* err) {
  std::size_t lines_left = kMaxReplyLines;
  return ReadReply(Deadline(*clock_, total_ms), &lines_left, reply, err);
}

bool ReplyReader::ReadFinal(Reply* reply, std::string* err) {
  std::size_t lines_left = kMaxReplyLines;
  const Deadline none(*clock_, -1);
  do {
    if (!ReadReply(none, &lines_left, reply, err)) return false;
  } while (reply->preliminary());
  return true;
}

std::optional<std::uint16_t> ParsePassivePort(std::string_view line) {
  for (std::size_t start = 0; start < line.size(); ++start) {
    if (!IsDigit(line[start]) || (start > 0 && IsDigit(line[start - 1]))) continue;
    std::size_t pos = start;
    std::uint64_t numbers[6];
    bool group = true;
    for (int i = 0; i < 6 && group; ++i) {
      if (i > 0) {
        SkipBlanks(line, &pos);
        if (pos >= line.size() || line[pos] != ',') {
          group = false;
          break;
        }
        ++pos;
        SkipBlanks(line, &pos);
      }
      group = ReadNumber(line, &pos, 3, &numbers[i]) && numbers[i] <= 255 &&
              (pos >= line.size() || !IsDigit(line[pos]));
    }
    if (group) return static_cast<std::uint16_t>(numbers[4] * 256 + numbers[5]);
  }
  return std::nullopt;
}

std::optional<std::uint64_t> ParseAnnouncedSize(std::string_view line) {
  for (std::size_t open = line.find('('); open != std::string_view::npos;
       open = line.find('(', open + 1)) {
    std::size_t pos = open + 1;
    std::uint64_t size = 0;
    // 19 digits always fit in 64 bits; a longer number announces nothing usable.
    if (!ReadNumber(line, &pos, 19, &size)) continue;
    if (pos >= line.size()) continue;
    char next = line[pos];
    if (next != ' ' && next != ')' && !IsLetter(next)) continue;
    if (size > 0) return size;
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace ftp
