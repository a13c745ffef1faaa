// Winsock sockets and Win32 files for the FTP client.
#include "platform/ftp/os_win32.h"

#include <ws2tcpip.h>

#include <memory>
#include <string>
#include <utility>

#include "platform/ftp/os.h"
#include "platform/win/handles.h"
#include "platform/win/win.h"

namespace ftp {
namespace win32 {
namespace {

// A SOCKET is a number, and INVALID_SOCKET its empty value.
class UniqueSocket {
 public:
  explicit UniqueSocket(SOCKET s = INVALID_SOCKET) : s_(s) {}
  UniqueSocket(UniqueSocket&& o) noexcept : s_(std::exchange(o.s_, INVALID_SOCKET)) {}
  UniqueSocket& operator=(UniqueSocket o) noexcept {
    std::swap(s_, o.s_);
    return *this;
  }
  ~UniqueSocket() {
    if (s_ != INVALID_SOCKET) closesocket(s_);
  }
  SOCKET get() const { return s_; }

 private:
  SOCKET s_;
};

// What getaddrinfo gives back, freed as a whole.
struct AddressListFreer {
  void operator()(addrinfo* list) const { freeaddrinfo(list); }
};
using UniqueAddressList = std::unique_ptr<addrinfo, AddressListFreer>;

// Winsock must be started once per process before its first call; it stays up until exit.
bool StartWinsock(std::string* err) {
  static const int started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data);
  }();
  if (started != 0) *err = win::FailedCall("WSAStartup", "", static_cast<DWORD>(started));
  return started == 0;
}

enum class Readiness { kRead, kWrite, kConnect };

// select() rather than WSAPoll: older Windows versions never report a failed connect
// through WSAPoll. Only a connect watches the exception set, where its failure shows: for
// the other waits it would also report urgent data, which recv() does not return, and the
// caller would spin until its deadline.
IoStatus Wait(SOCKET s, Readiness readiness, const Deadline& deadline, std::string* err) {
  fd_set ready, failed;
  FD_ZERO(&ready);
  FD_ZERO(&failed);
  FD_SET(s, &ready);
  FD_SET(s, &failed);
  int left = deadline.LeftMs();
  timeval limit{left / 1000, (left % 1000) * 1000};
  int n = select(0, readiness == Readiness::kRead ? &ready : nullptr,
                 readiness == Readiness::kRead ? nullptr : &ready,
                 readiness == Readiness::kConnect ? &failed : nullptr,
                 deadline.unlimited() ? nullptr : &limit);
  if (n > 0) return IoStatus::kOk;
  if (n == 0) {
    *err = "select: timed out";
    return IoStatus::kTimeout;
  }
  *err = win::FailedCall("select", "", static_cast<DWORD>(WSAGetLastError()));
  return IoStatus::kError;
}

class SocketConnection final : public Connection {
 public:
  SocketConnection(UniqueSocket s, Clock& clock) : socket_(std::move(s)), clock_(clock) {}

  IoStatus SendAll(const char* data, std::size_t size, int timeout_ms, std::string* err) override {
    const Deadline deadline(clock_, timeout_ms);
    while (size > 0) {
      IoStatus waited = Wait(socket_.get(), Readiness::kWrite, deadline, err);
      if (waited != IoStatus::kOk) return waited;
      int chunk = size > 0x40000000 ? 0x40000000 : static_cast<int>(size);
      int n = send(socket_.get(), data, chunk, 0);
      if (n == SOCKET_ERROR) {
        int error = WSAGetLastError();
        if (error == WSAEWOULDBLOCK) continue;
        *err = win::FailedCall("send", "", static_cast<DWORD>(error));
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
    int chunk = capacity > 0x40000000 ? 0x40000000 : static_cast<int>(capacity);
    for (;;) {
      int n = recv(socket_.get(), buffer, chunk, 0);
      if (n > 0) {
        *received = static_cast<std::size_t>(n);
        return IoStatus::kOk;
      }
      if (n == 0) return IoStatus::kClosed;
      int error = WSAGetLastError();
      if (error != WSAEWOULDBLOCK) {
        *err = win::FailedCall("recv", "", static_cast<DWORD>(error));
        return IoStatus::kError;
      }
      IoStatus waited = Wait(socket_.get(), Readiness::kRead, deadline, err);
      if (waited != IoStatus::kOk) return waited;
    }
  }

 private:
  UniqueSocket socket_;
  Clock& clock_;
};

class FileOutput final : public OutputFile {
 public:
  FileOutput(HANDLE file, std::string name, const FileCalls& calls)
      : file_(file), name_(std::move(name)), calls_(calls) {}
  // Closed through calls, as Close would, so that every close goes through the one seam.
  ~FileOutput() override {
    if (file_) calls_.close_handle(file_.release());
  }
  FileOutput(const FileOutput&) = delete;
  FileOutput& operator=(const FileOutput&) = delete;

  bool Write(const char* data, std::size_t size, std::string* err) override {
    while (size > 0) {
      DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
      DWORD written = 0;
      if (!WriteFile(file_.get(), data, chunk, &written, nullptr) || written == 0) {
        *err = win::FailedCall("WriteFile", "", GetLastError());
        return false;
      }
      data += written;
      size -= written;
    }
    return true;
  }

  // A handle whose CloseHandle failed is gone all the same; closing it again could close
  // another handle that took its value.
  bool Close(std::string* err) override {
    if (calls_.close_handle(file_.release())) return true;
    *err = win::FailedCall("CloseHandle", name_, GetLastError());
    return false;
  }

 private:
  win::UniqueFile file_;
  std::string name_;
  FileCalls calls_;
};

class Win32System final : public System {
 public:
  std::int64_t NowMs() override { return SteadyClockMs(); }

  bool ResolveIpv4(const std::string& host, Ipv4* address, std::string* err) override {
    if (!StartWinsock(err)) return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    int rc = getaddrinfo(host.c_str(), nullptr, &hints, &result);
    if (rc != 0 || result == nullptr) {
      *err = win::FailedCall("getaddrinfo", host, static_cast<DWORD>(rc));
      return false;
    }
    const UniqueAddressList list(result);
    *address = ntohl(reinterpret_cast<sockaddr_in*>(list->ai_addr)->sin_addr.s_addr);
    return true;
  }

  std::unique_ptr<Connection> Connect(Ipv4 address, std::uint16_t port, int timeout_ms,
                                      std::string* err) override {
    if (!StartWinsock(err)) return nullptr;
    UniqueSocket socket(OpenStreamSocket(SystemSocketCalls(), err));
    const SOCKET s = socket.get();
    if (s == INVALID_SOCKET) return nullptr;
    auto connection = std::make_unique<SocketConnection>(std::move(socket), *this);
    BOOL one = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(address);
    if (connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
      int error = WSAGetLastError();
      if (error != WSAEWOULDBLOCK) {
        *err = win::FailedCall("connect", "", static_cast<DWORD>(error));
        return nullptr;
      }
      if (Wait(s, Readiness::kConnect, Deadline(*this, timeout_ms), err) != IoStatus::kOk)
        return nullptr;
      int so_error = 0;
      int len = sizeof so_error;
      getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&so_error), &len);
      if (so_error != 0) {
        *err = win::FailedCall("connect", "", static_cast<DWORD>(so_error));
        return nullptr;
      }
    }
    return connection;
  }

  std::unique_ptr<OutputFile> CreateOutput(const std::string& name, std::string* err) override {
    std::wstring wide = win::Wide(name);
    FileCreation how = CreationFor(GetFileAttributesW(wide.c_str()));
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              how.disposition, how.flags_and_attributes, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      *err = win::FailedCall("CreateFile", name, GetLastError());
      return nullptr;
    }
    return OutputOver(file, name, SystemFileCalls());
  }

  void RemoveOutput(const std::string& name) override { DeleteFileW(win::Wide(name).c_str()); }
};

}  // namespace

SocketCalls SystemSocketCalls() {
  return SocketCalls{WSASocketW, ioctlsocket, SetHandleInformation, closesocket};
}

SOCKET OpenStreamSocket(const SocketCalls& calls, std::string* err) {
  SOCKET s =
      calls.wsa_socket(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET && WSAGetLastError() == WSAEINVAL) {
    // Windows before 7 SP1 does not know the flag and refuses it; there the handle is made
    // non-inheritable after the fact.
    s = calls.wsa_socket(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, 0);
    if (s != INVALID_SOCKET &&
        !calls.set_handle_information(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0)) {
      *err = win::FailedCall("SetHandleInformation", "", GetLastError());
      calls.close_socket(s);
      return INVALID_SOCKET;
    }
  }
  if (s == INVALID_SOCKET) {
    *err = win::FailedCall("WSASocket", "", static_cast<DWORD>(WSAGetLastError()));
    return INVALID_SOCKET;
  }
  // Every wait is bounded by select(); a socket left blocking would let recv() wait for ever.
  u_long nonblocking = 1;
  if (calls.ioctl_socket(s, FIONBIO, &nonblocking) != 0) {
    *err = win::FailedCall("ioctlsocket", "FIONBIO", static_cast<DWORD>(WSAGetLastError()));
    calls.close_socket(s);
    return INVALID_SOCKET;
  }
  return s;
}

FileCalls SystemFileCalls() { return FileCalls{CloseHandle}; }

std::unique_ptr<OutputFile> OutputOver(HANDLE file, std::string name, const FileCalls& calls) {
  return std::make_unique<FileOutput>(file, std::move(name), calls);
}

FileCreation CreationFor(DWORD existing_attributes) {
  // CREATE_ALWAYS fails with ERROR_ACCESS_DENIED on a hidden or system file unless the same
  // attributes are asked for, so the file is truncated with those it has. A read-only file
  // still cannot be written, as intended.
  constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  DWORD kept = existing_attributes == INVALID_FILE_ATTRIBUTES ? 0 : existing_attributes & kKept;
  return FileCreation{CREATE_ALWAYS, kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL};
}

}  // namespace win32

System& OperatingSystem() {
  static win32::Win32System system;
  return system;
}

}  // namespace ftp
