// The few operating-system services the FTP client needs: IPv4 TCP sockets whose every
// wait is bounded, and a local file written piece by piece. One implementation per
// system (os_posix.cpp, os_win32.cpp) behind this header.
#pragma once

#include <cstddef>
#include <cstdint>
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

// Resolves host to its first IPv4 address. On failure returns false and says why in *err.
bool ResolveIpv4(const std::string& host, Ipv4* address, std::string* err);

// One TCP connection. Closed when dropped.
class Socket {
 public:
  Socket() = default;
  ~Socket();
  Socket(Socket&& other) noexcept;
  Socket& operator=(Socket&& other) noexcept;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  // Connects to address:port. A negative timeout_ms leaves the limit to the system.
  IoStatus Connect(Ipv4 address, std::uint16_t port, int timeout_ms, std::string* err);
  // Sends all of data; each wait for room in the send buffer is limited by timeout_ms.
  IoStatus SendAll(const char* data, std::size_t size, int timeout_ms, std::string* err);
  // Waits at most timeout_ms for data and reads what has arrived, up to capacity bytes.
  IoStatus Receive(char* buffer, std::size_t capacity, std::size_t* received, int timeout_ms,
                   std::string* err);
  bool is_open() const;
  void Close();

 private:
#ifdef _WIN32
  std::uintptr_t handle_ = ~std::uintptr_t{0};  // SOCKET, INVALID_SOCKET when closed
#else
  int fd_ = -1;
#endif
};

// A local file, created or truncated for writing. Closed when dropped.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // name is UTF-8, relative names resolve against the current directory.
  bool Create(const std::string& name, std::string* err);
  // Writes all of data; false when only part of it could be written.
  bool Write(const char* data, std::size_t size, std::string* err);
  void Close();

 private:
#ifdef _WIN32
  void* handle_ = nullptr;  // HANDLE
#else
  int fd_ = -1;
#endif
};

}  // namespace ftp
