// libFuzzer target: reply reading and the values taken from replies, on any server bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ftp/reply.h"

namespace {

// Delivers the input in pieces whose sizes the input's first byte chooses, so that lines
// split at every place are read.
class FuzzSource : public ftp::ByteSource {
 public:
  FuzzSource(const char* data, std::size_t size, std::size_t piece)
      : data_(data), size_(size), piece_(piece) {}
  ftp::IoStatus Read(char* buffer, std::size_t capacity, std::size_t* received,
                     std::string*) override {
    if (offset_ == size_) return ftp::IoStatus::kClosed;
    std::size_t n = piece_;
    if (n > capacity) n = capacity;
    if (n > size_ - offset_) n = size_ - offset_;
    for (std::size_t i = 0; i < n; ++i) buffer[i] = data_[offset_ + i];
    offset_ += n;
    *received = n;
    return ftp::IoStatus::kOk;
  }

 private:
  const char* data_;
  std::size_t size_;
  std::size_t piece_;
  std::size_t offset_ = 0;
};

void Check(bool condition) {
  if (!condition) std::abort();
}

bool IsLastLine(const std::string& line) {
  return line.size() >= 4 && line[0] >= '0' && line[0] <= '9' && line[1] >= '0' &&
         line[1] <= '9' && line[2] >= '0' && line[2] <= '9' && line[3] == ' ';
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
      while (j < lines.size() && !IsLastLine(lines[j])) ++j;
      if (j == lines.size()) break;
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
  FuzzSource source(reinterpret_cast<const char*>(data) + 1, size - 1, piece);
  ftp::ReplyReader reader(&source);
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
  Check(replies == ExpectedReplies(std::string_view(reinterpret_cast<const char*>(data) + 1,
                                                    size - 1)));
  // The parsers also take text that was never a reply line.
  std::string_view raw(reinterpret_cast<const char*>(data), size);
  ftp::ParsePassivePort(raw);
  ftp::ParseAnnouncedSize(raw);
  return 0;
}
