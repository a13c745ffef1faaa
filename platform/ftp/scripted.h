// Test support: a clock that moves only when a wait makes it, and a connection that plays a
// server's bytes at set times, so that time-outs are tested and fuzzed without waiting.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "platform/ftp/os.h"

namespace ftp::testing {

class ManualClock : public Clock {
 public:
  std::int64_t NowMs() override { return now_; }
  void Advance(std::int64_t ms) { now_ += ms; }
  void AdvanceTo(std::int64_t t) { now_ = std::max(now_, t); }

 private:
  std::int64_t now_ = 0;
};

// Bytes the server sends: they arrive delay_ms after the piece before them arrived, and
// not before the first `after_events` events: command lines the client sent, and signals
// from the test (another connection closed, say).
struct Piece {
  std::int64_t delay_ms = 0;
  std::string bytes;
  std::size_t after_events = 0;
};

// What the server does once every piece has been taken.
enum class Ending { kSilence, kClose, kBreak };

class ScriptedConnection : public Connection {
 public:
  static constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max() / 4;

  // With from_first_receive the first delay counts from the client's first read rather
  // than from now, as a data connection's first bytes follow its opening reply.
  ScriptedConnection(ManualClock* clock, std::vector<Piece> pieces, Ending ending,
                     bool from_first_receive = false)
      : clock_(clock),
        pieces_(std::move(pieces)),
        ending_(ending),
        last_(from_first_receive ? -1 : clock->NowMs()) {}

  IoStatus SendAll(const char* data, std::size_t size, int timeout_ms, std::string*) override {
    CheckTimeout(timeout_ms);
    sent_.append(data, size);
    for (std::size_t end; (end = sent_.find("\r\n")) != std::string::npos;) {
      commands_.push_back(sent_.substr(0, end));
      sent_.erase(0, end + 2);
      events_.push_back(commands_.back());
      event_times_.push_back(clock_->NowMs());
    }
    return IoStatus::kOk;
  }

  // An event of the test's own, named in events().
  void Signal(const std::string& what) {
    events_.push_back(what);
    event_times_.push_back(clock_->NowMs());
  }

  IoStatus Receive(char* buffer, std::size_t capacity, std::size_t* received, int timeout_ms,
                   std::string* err) override {
    CheckTimeout(timeout_ms);
    ++receives_;
    if (last_ < 0) last_ = clock_->NowMs();
    const std::int64_t limit =
        timeout_ms < 0 ? kNever : clock_->NowMs() + static_cast<std::int64_t>(timeout_ms);
    if (next_ == pieces_.size() && ending_ != Ending::kSilence) {
      if (ending_ == Ending::kBreak) *err = "connection reset";
      return ending_ == Ending::kClose ? IoStatus::kClosed : IoStatus::kError;
    }
    const std::int64_t due = next_ < pieces_.size() ? Due(pieces_[next_]) : kNever;
    if (due > limit) {
      if (limit >= kNever) std::abort();  // a wait that nothing would ever end
      clock_->AdvanceTo(limit);
      *err = "timed out";
      return IoStatus::kTimeout;
    }
    clock_->AdvanceTo(due);
    Piece& piece = pieces_[next_];
    std::size_t n = std::min(capacity, piece.bytes.size() - offset_);
    piece.bytes.copy(buffer, n, offset_);
    offset_ += n;
    *received = n;
    if (offset_ == piece.bytes.size()) {
      ++next_;
      offset_ = 0;
      last_ = clock_->NowMs();
    } else {
      // The rest of a piece has arrived with it.
      piece.delay_ms = 0;
      piece.after_events = 0;
      last_ = clock_->NowMs();
    }
    return IoStatus::kOk;
  }

  const std::vector<std::string>& commands() const { return commands_; }
  // Commands and signals, in order.
  const std::vector<std::string>& events() const { return events_; }
  std::size_t receives() const { return receives_; }
  // Set by the owner to bound every wait the client asks for; 0 leaves it unchecked.
  int max_timeout_ms = 0;

 private:
  std::int64_t Due(const Piece& piece) const {
    if (piece.after_events > events_.size()) return kNever;
    std::int64_t from = last_;
    if (piece.after_events > 0) from = std::max(from, event_times_[piece.after_events - 1]);
    return piece.delay_ms >= kNever ? kNever : from + piece.delay_ms;
  }

  void CheckTimeout(int timeout_ms) const {
    if (max_timeout_ms > 0 && (timeout_ms < 0 || timeout_ms > max_timeout_ms)) std::abort();
  }

  ManualClock* clock_;
  std::vector<Piece> pieces_;
  Ending ending_;
  std::size_t next_ = 0;
  std::size_t offset_ = 0;
  std::int64_t last_;
  std::string sent_;
  std::vector<std::string> commands_;
  std::vector<std::string> events_;
  std::vector<std::int64_t> event_times_;
  std::size_t receives_ = 0;
};

}  // namespace ftp::testing
