// POSIX sockets and files for the FTP client.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "platform/error/error.h"
#include "platform/ftp/os.h"

namespace ftp {
namespace {

// A call that failed with an errno value, in the form every layer writes, the code as "errno 9".
std::string FailedCall(std::string_view call, std::string_view argument, int error) {
  return error::DescribeFailure(call, argument, std::strerror(error),
                                "errno " + std::to_string(error));
}

// Waits for events on fd until the deadline.
IoStatus Wait(int fd, short events, const Deadline& deadline, std::string* err) {
  pollfd p{fd, events, 0};
  for (;;) {
    int n = ::poll(&p, 1, deadline.LeftMs());
    if (n > 0) return IoStatus::kOk;
    if (n == 0) {
      *err = "poll: timed out";
      return IoStatus::kTimeout;
    }
    if (errno != EINTR) {
      *err = FailedCall("poll", "", errno);
      return IoStatus::kError;
    }
  }
}

class SocketConnection final : public Connection {
 public:
  SocketConnection(int fd, Clock& clock) : fd_(fd), clock_(clock) {}
  ~SocketConnection() override { ::close(fd_); }
  SocketConnection(const SocketConnection&) = delete;
  SocketConnection& operator=(const SocketConnection&) = delete;

  IoStatus SendAll(const char* data, std::size_t size, int timeout_ms, std::string* err) override {
    const Deadline deadline(clock_, timeout_ms);
    while (size > 0) {
      IoStatus waited = Wait(fd_, POLLOUT, deadline, err);
      if (waited != IoStatus::kOk) return waited;
      ssize_t n = ::send(fd_, data, size, MSG_NOSIGNAL);
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
        *err = FailedCall("send", "", errno);
        return IoStatus::kError;
      }
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return IoStatus::kOk;
  }

  IoStatus Receive(char* buffer, std::size_t capacity, std::size_t* received, int timeout_ms,
                   std::string* err) override {
    const Deadline deadline(clock_, timeout_ms);
    *received = 0;
    for (;;) {
      ssize_t n = ::recv(fd_, buffer, capacity, 0);
      if (n > 0) {
        *received = static_cast<std::size_t>(n);
        return IoStatus::kOk;
      }
      if (n == 0) return IoStatus::kClosed;
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) {
        *err = FailedCall("recv", "", errno);
        return IoStatus::kError;
      }
      IoStatus waited = Wait(fd_, POLLIN, deadline, err);
      if (waited != IoStatus::kOk) return waited;
    }
  }

 private:
  int fd_;
  Clock& clock_;
};

class FileOutput final : public OutputFile {
 public:
  FileOutput(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  ~FileOutput() override {
    if (fd_ >= 0) ::close(fd_);
  }
  FileOutput(const FileOutput&) = delete;
  FileOutput& operator=(const FileOutput&) = delete;

  bool Write(const char* data, std::size_t size, std::string* err) override {
    while (size > 0) {
      ssize_t n = ::write(fd_, data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        *err = n < 0 ? FailedCall("write", "", errno) : "write: nothing written";
        return false;
      }
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }

  bool Close(std::string* err) override {
    // Linux releases the descriptor even when close fails, EINTR included, so it is never
    // closed again: a second close could hit a descriptor opened meanwhile. After EINTR
    // nobody knows whether the data reached the file, so that counts as a failure too.
    if (::close(std::exchange(fd_, -1)) == 0) return true;
    *err = FailedCall("close", name_, errno);
    return false;
  }

 private:
  int fd_;
  std::string name_;
};

class PosixSystem final : public System {
 public:
  std::int64_t NowMs() override { return SteadyClockMs(); }

  bool ResolveIpv4(const std::string& host, Ipv4* address, std::string* err) override {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &result);
    if (rc != 0 || result == nullptr) {
      *err = error::DescribeFailure("getaddrinfo", host, ::gai_strerror(rc),
                                    "EAI " + std::to_string(rc));
      return false;
    }
    *address = ntohl(reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr.s_addr);
    ::freeaddrinfo(result);
    return true;
  }

  std::unique_ptr<Connection> Connect(Ipv4 address, std::uint16_t port, int timeout_ms,
                                      std::string* err) override {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
      *err = FailedCall("socket", "", errno);
      return nullptr;
    }
    auto connection = std::make_unique<SocketConnection>(fd, *this);
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(address);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
      if (errno != EINPROGRESS) {
        *err = FailedCall("connect", "", errno);
        return nullptr;
      }
      if (Wait(fd, POLLOUT, Deadline(*this, timeout_ms), err) != IoStatus::kOk) return nullptr;
      int error = 0;
      socklen_t len = sizeof error;
      ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len);
      if (error != 0) {
        *err = FailedCall("connect", "", error);
        return nullptr;
      }
    }
    return connection;
  }

  std::unique_ptr<OutputFile> CreateOutput(const std::string& name, std::string* err) override {
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
      *err = FailedCall("open", name, errno);
      return nullptr;
    }
    return std::make_unique<FileOutput>(fd, name);
  }

  void RemoveOutput(const std::string& name) override { ::unlink(name.c_str()); }
};

}  // namespace

System& OperatingSystem() {
  static PosixSystem system;
  return system;
}

}  // namespace ftp
