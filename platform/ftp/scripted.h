// Test support: a clock that moves only when a wait makes it, a connection that plays a
// server's bytes at set times, and a system of such connections and of files in memory, so
// that time-outs and failures are tested and fuzzed without waiting.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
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

  IoStatus SendAll(const char* data, std::size_t size, int timeout_ms, std::string* err) override {
    CheckTimeout(timeout_ms);
    if (!fail_send_of.empty() &&
        std::string_view(data, size).substr(0, fail_send_of.size()) == fail_send_of) {
      *err = "connection reset";  // as a system says it: no word of what was being sent
      return IoStatus::kError;
    }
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
  // Set by the owner: a send that begins with this fails, and the server never sees it.
  std::string fail_send_of;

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

// What a scripted system refuses or breaks.
struct Faults {
  bool resolve_fails = false;
  bool control_refused = false;
  bool data_refused = false;
  bool create_fails = false;
  std::optional<std::size_t> write_fails_at;  // the write that fails, the first one 0
  bool close_fails = false;                   // a file that does not close whole
};

// One server behind System: the first connection made is its control connection, the next
// its data connection, which opens only to data_port; later ones are refused. Dropping the
// data connection is an event "<data closed>" of the control connection, so that a reply
// can wait for it. Files live in memory; as on Windows, a file still open cannot be erased.
class ScriptedSystem : public System {
 public:
  static constexpr Ipv4 kAddress = 0x7f000001;

  // Every wait the client asks for must be bounded, by timeout_ms at most.
  ScriptedSystem(std::vector<Piece> control, Ending control_ending, std::vector<Piece> data,
                 Ending data_ending, std::uint16_t data_port, int timeout_ms, Faults faults = {})
      : control_(&clock_, std::move(control), control_ending),
        data_(&clock_, std::move(data), data_ending, /*from_first_receive=*/true),
        data_port_(data_port),
        faults_(faults) {
    control_.max_timeout_ms = timeout_ms;
    data_.max_timeout_ms = timeout_ms;
  }

  std::int64_t NowMs() override { return clock_.NowMs(); }

  bool ResolveIpv4(const std::string& host, Ipv4* address, std::string* err) override {
    resolved_.push_back(host);
    if (faults_.resolve_fails) {
      *err = "no such host";
      return false;
    }
    *address = kAddress;
    return true;
  }

  struct ConnectCall {
    Ipv4 address;
    std::uint16_t port;
    int timeout_ms;
  };

  std::unique_ptr<Connection> Connect(Ipv4 address, std::uint16_t port, int timeout_ms,
                                      std::string* err) override {
    connects_.push_back({address, port, timeout_ms});
    *err = "refused";
    if (address != kAddress) return nullptr;
    if (connects_.size() == 1) {
      if (faults_.control_refused) return nullptr;
      return std::make_unique<Handle>(&control_, nullptr);
    }
    if (connects_.size() > 2 || port != data_port_ || faults_.data_refused) return nullptr;
    return std::make_unique<Handle>(&data_, &control_);
  }

  std::unique_ptr<OutputFile> CreateOutput(const std::string& name, std::string* err) override {
    created_.push_back(name);
    if (faults_.create_fails) {
      *err = "access denied";
      return nullptr;
    }
    files_[name].clear();
    open_.insert(name);
    return std::make_unique<File>(this, name);
  }

  void RemoveOutput(const std::string& name) override {
    if (open_.count(name) == 0) files_.erase(name);
  }

  ManualClock& clock() { return clock_; }
  ScriptedConnection& control() { return control_; }
  const ScriptedConnection& control() const { return control_; }
  const ScriptedConnection& data() const { return data_; }
  const std::vector<std::string>& resolved() const { return resolved_; }
  const std::vector<ConnectCall>& connects() const { return connects_; }
  // The names the client asked to create, in order.
  const std::vector<std::string>& created() const { return created_; }
  // The files there are, and their bytes.
  const std::map<std::string, std::string>& files() const { return files_; }
  // Files still open: dropped without Close, or not yet closed.
  const std::set<std::string>& open_files() const { return open_; }
  // Files dropped without a Close.
  std::size_t unclosed_drops() const { return unclosed_drops_; }

 private:
  // A connection the client holds; the script's own stays with the system, to be examined.
  class Handle : public Connection {
   public:
    Handle(ScriptedConnection* target, ScriptedConnection* signal_on_drop)
        : target_(target), signal_on_drop_(signal_on_drop) {}
    ~Handle() override {
      if (signal_on_drop_ != nullptr) signal_on_drop_->Signal("<data closed>");
    }
    IoStatus SendAll(const char* data, std::size_t size, int timeout_ms,
                     std::string* err) override {
      return target_->SendAll(data, size, timeout_ms, err);
    }
    IoStatus Receive(char* buffer, std::size_t capacity, std::size_t* received, int timeout_ms,
                     std::string* err) override {
      return target_->Receive(buffer, capacity, received, timeout_ms, err);
    }

   private:
    ScriptedConnection* target_;
    ScriptedConnection* signal_on_drop_;
  };

  class File : public OutputFile {
   public:
    File(ScriptedSystem* system, std::string name) : system_(system), name_(std::move(name)) {}
    ~File() override {
      if (!closed_) {
        ++system_->unclosed_drops_;
        system_->open_.erase(name_);
      }
    }
    bool Write(const char* data, std::size_t size, std::string* err) override {
      if (closed_) std::abort();
      Faults& f = system_->faults_;
      if (f.write_fails_at && *f.write_fails_at == system_->writes_++) {
        *err = "disk full";
        return false;
      }
      system_->files_[name_].append(data, size);
      return true;
    }
    bool Close(std::string* err) override {
      if (closed_) std::abort();  // a second close
      closed_ = true;
      system_->open_.erase(name_);
      if (system_->faults_.close_fails) {
        *err = "disk quota exceeded";
        return false;
      }
      return true;
    }

   private:
    ScriptedSystem* system_;
    std::string name_;
    bool closed_ = false;
  };

  ManualClock clock_;
  ScriptedConnection control_;
  ScriptedConnection data_;
  std::uint16_t data_port_;
  Faults faults_;
  std::vector<std::string> resolved_;
  std::vector<ConnectCall> connects_;
  std::vector<std::string> created_;
  std::size_t writes_ = 0;
  std::map<std::string, std::string> files_;
  std::set<std::string> open_;
  std::size_t unclosed_drops_ = 0;
};

}  // namespace ftp::testing
