// POSIX sockets and files for the FTP client.
#include "platform/ftp/os.h"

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

namespace ftp {
namespace {

std::string ErrnoText(const char* call, int error) {
  return std::string(call) + ": " + std::strerror(error);
}

// Waits for events on fd; a negative timeout waits without limit.
IoStatus Wait(int fd, short events, int timeout_ms, std::string* err) {
  pollfd p{fd, events, 0};
  for (;;) {
    int n = ::poll(&p, 1, timeout_ms < 0 ? -1 : timeout_ms);
    if (n > 0) return IoStatus::kOk;
    if (n == 0) {
      *err = "poll: timed out";
      return IoStatus::kTimeout;
    }
    if (errno != EINTR) {
      *err = ErrnoText("poll", errno);
      return IoStatus::kError;
    }
  }
}

}  // namespace

bool ResolveIpv4(const std::string& host, Ipv4* address, std::string* err) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* result = nullptr;
  int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &result);
  if (rc != 0 || result == nullptr) {
    *err = "getaddrinfo(" + host + "): " + ::gai_strerror(rc);
    return false;
  }
  *address = ntohl(reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr.s_addr);
  ::freeaddrinfo(result);
  return true;
}

Socket::~Socket() { Close(); }

Socket::Socket(Socket&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

Socket& Socket::operator=(Socket&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

bool Socket::is_open() const { return fd_ >= 0; }

void Socket::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

IoStatus Socket::Connect(Ipv4 address, std::uint16_t port, int timeout_ms, std::string* err) {
  Close();
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd_ < 0) {
    *err = ErrnoText("socket", errno);
    return IoStatus::kError;
  }
  int one = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(address);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    if (errno != EINPROGRESS) {
      *err = ErrnoText("connect", errno);
      Close();
      return IoStatus::kError;
    }
    IoStatus waited = Wait(fd_, POLLOUT, timeout_ms, err);
    if (waited != IoStatus::kOk) {
      Close();
      return waited;
    }
    int error = 0;
    socklen_t len = sizeof error;
    ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &len);
    if (error != 0) {
      *err = ErrnoText("connect", error);
      Close();
      return IoStatus::kError;
    }
  }
  return IoStatus::kOk;
}

IoStatus Socket::SendAll(const char* data, std::size_t size, int timeout_ms, std::string* err) {
  while (size > 0) {
    IoStatus waited = Wait(fd_, POLLOUT, timeout_ms, err);
    if (waited != IoStatus::kOk) return waited;
    ssize_t n = ::send(fd_, data, size, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      *err = ErrnoText("send", errno);
      return IoStatus::kError;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return IoStatus::kOk;
}

IoStatus Socket::Receive(char* buffer, std::size_t capacity, std::size_t* received,
                         int timeout_ms, std::string* err) {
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
      *err = ErrnoText("recv", errno);
      return IoStatus::kError;
    }
    IoStatus waited = Wait(fd_, POLLIN, timeout_ms, err);
    if (waited != IoStatus::kOk) return waited;
  }
}

OutputFile::~OutputFile() { Close(); }

bool OutputFile::Create(const std::string& name, std::string* err) {
  Close();
  fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    *err = ErrnoText(("open(" + name + ")").c_str(), errno);
    return false;
  }
  return true;
}

bool OutputFile::Write(const char* data, std::size_t size, std::string* err) {
  while (size > 0) {
    ssize_t n = ::write(fd_, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *err = n < 0 ? ErrnoText("write", errno) : "write: nothing written";
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void OutputFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace ftp
