// The few operating-system services the FTP client needs: a steady clock, IPv4 TCP
// connections whose every wait is bounded, and a local file written piece by piece. The
// client reaches them through System, so that tests and the fuzz target can script a
// server, its timing and its failures. One real implementation per system (os_posix.cpp,
// os_win32.cpp).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace ftp {

// How a wait on the network ended.
enum class IoStatus {
  kOk,
  kTimeout,  // nothing happened within the time-out
  kClosed,   // the peer closed the connection in order
  kError,    // the connection broke, or the call failed
};

// An IPv4 address in host byte order.
using Ipv4 = std::uint32_t;

// Milliseconds that only ever go forward.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::int64_t NowMs() = 0;
};

// The process's steady clock, which the real systems use.
inline std::int64_t SteadyClockMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A limit on a whole operation, however many waits it takes.
class Deadline {
 public:
  // A negative timeout_ms sets no limit.
  Deadline(Clock& clock, int timeout_ms)
      : clock_(clock), end_(timeout_ms < 0 ? -1 : clock.NowMs() + timeout_ms) {}
  Deadline(Clock& clock, int timeout_ms, const Deadline& outer) : Deadline(clock, timeout_ms) {
    if (outer.end_ >= 0 && (end_ < 0 || outer.end_ < end_)) end_ = outer.end_;
  }
  bool unlimited() const { return end_ < 0; }
  // What is left, 0 once the limit has passed; -1 when there is no limit.
  int LeftMs() const {
    if (end_ < 0) return -1;
    std::int64_t left = end_ - clock_.NowMs();
    return left <= 0 ? 0 : static_cast<int>(left);
  }

 private:
  Clock& clock_;
  std::int64_t end_;
};

// One TCP connection, closed when dropped.
class Connection {
 public:
  virtual ~Connection() = default;
  // Sends all of data within timeout_ms in all.
  virtual IoStatus SendAll(const char* data, std::size_t size, int timeout_ms,
                           std::string* err) = 0;
  // Waits at most timeout_ms in all for data and reads what has arrived, at least one byte,
  // up to capacity.
  virtual IoStatus Receive(char* buffer, std::size_t capacity, std::size_t* received,
                           int timeout_ms, std::string* err) = 0;
};

// A local file open for writing. Dropped without Close, it is closed all the same, and
// nothing says whether that worked.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  // Writes all of data; false when only part of it could be written.
  virtual bool Write(const char* data, std::size_t size, std::string* err) = 0;
  // Closes the file, once; false when the system could not write all of it. A write can
  // fail only here (a network folder that writes behind, a quota), so a file is whole
  // only once it closed. The file is closed afterwards either way.
  virtual bool Close(std::string* err) = 0;
};

// The services themselves. Names of local files are UTF-8; relative names resolve against
// the current directory.
class System : public Clock {
 public:
  // The first IPv4 address of host.
  virtual bool ResolveIpv4(const std::string& host, Ipv4* address, std::string* err) = 0;
  // A connection to address:port, or null with the reason in *err. A negative timeout_ms
  // leaves the limit to the system.
  virtual std::unique_ptr<Connection> Connect(Ipv4 address, std::uint16_t port, int timeout_ms,
                                              std::string* err) = 0;
  // Creates name, or truncates it when it exists; null with the reason in *err.
  virtual std::unique_ptr<OutputFile> CreateOutput(const std::string& name, std::string* err) = 0;
  // Erases a file that CreateOutput made; its outcome is not looked at.
  virtual void RemoveOutput(const std::string& name) = 0;
};

// This process's own operating system.
System& OperatingSystem();

}  // namespace ftp
