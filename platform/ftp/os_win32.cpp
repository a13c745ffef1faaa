// Winsock sockets and Win32 files for the FTP client.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include "platform/ftp/os.h"
#include "platform/text/text.h"

namespace ftp {
namespace {

std::string ErrorText(const char* call, int error) {
  char* message = nullptr;
  DWORD n = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<char*>(&message), 0, nullptr);
  std::string text = std::string(call) + ": ";
  if (n > 0 && message != nullptr) {
    text.append(message, n);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  } else {
    text += "error " + std::to_string(error);
  }
  LocalFree(message);
  return text;
}

// Winsock must be started once per process before its first call; it stays up until exit.
bool StartWinsock(std::string* err) {
  static const int started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data);
  }();
  if (started != 0) *err = ErrorText("WSAStartup", started);
  return started == 0;
}

SOCKET AsSocket(std::uintptr_t handle) { return static_cast<SOCKET>(handle); }

// select() rather than WSAPoll: older Windows versions never report a failed connect
// through WSAPoll. A negative timeout waits without limit.
IoStatus Wait(SOCKET s, bool for_write, int timeout_ms, std::string* err) {
  fd_set ready, failed;
  FD_ZERO(&ready);
  FD_ZERO(&failed);
  FD_SET(s, &ready);
  FD_SET(s, &failed);
  timeval limit{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
  int n = select(0, for_write ? nullptr : &ready, for_write ? &ready : nullptr, &failed,
                 timeout_ms < 0 ? nullptr : &limit);
  if (n > 0) return IoStatus::kOk;
  if (n == 0) {
    *err = "select: timed out";
    return IoStatus::kTimeout;
  }
  *err = ErrorText("select", WSAGetLastError());
  return IoStatus::kError;
}

}  // namespace

bool ResolveIpv4(const std::string& host, Ipv4* address, std::string* err) {
  if (!StartWinsock(err)) return false;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* result = nullptr;
  int rc = getaddrinfo(host.c_str(), nullptr, &hints, &result);
  if (rc != 0 || result == nullptr) {
    *err = ErrorText(("getaddrinfo(" + host + ")").c_str(), rc);
    return false;
  }
  *address = ntohl(reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr.s_addr);
  freeaddrinfo(result);
  return true;
}

Socket::~Socket() { Close(); }

Socket::Socket(Socket&& other) noexcept : handle_(other.handle_) {
  other.handle_ = static_cast<std::uintptr_t>(INVALID_SOCKET);
}

Socket& Socket::operator=(Socket&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = other.handle_;
    other.handle_ = static_cast<std::uintptr_t>(INVALID_SOCKET);
  }
  return *this;
}

bool Socket::is_open() const { return AsSocket(handle_) != INVALID_SOCKET; }

void Socket::Close() {
  if (is_open()) closesocket(AsSocket(handle_));
  handle_ = static_cast<std::uintptr_t>(INVALID_SOCKET);
}

IoStatus Socket::Connect(Ipv4 address, std::uint16_t port, int timeout_ms, std::string* err) {
  Close();
  if (!StartWinsock(err)) return IoStatus::kError;
  SOCKET s = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) {
    *err = ErrorText("WSASocket", WSAGetLastError());
    return IoStatus::kError;
  }
  handle_ = static_cast<std::uintptr_t>(s);
  u_long nonblocking = 1;
  ioctlsocket(s, FIONBIO, &nonblocking);
  BOOL one = TRUE;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(address);
  if (connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    int error = WSAGetLastError();
    if (error != WSAEWOULDBLOCK) {
      *err = ErrorText("connect", error);
      Close();
      return IoStatus::kError;
    }
    IoStatus waited = Wait(s, true, timeout_ms, err);
    if (waited != IoStatus::kOk) {
      Close();
      return waited;
    }
    int so_error = 0;
    int len = sizeof so_error;
    getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&so_error), &len);
    if (so_error != 0) {
      *err = ErrorText("connect", so_error);
      Close();
      return IoStatus::kError;
    }
  }
  return IoStatus::kOk;
}

IoStatus Socket::SendAll(const char* data, std::size_t size, int timeout_ms, std::string* err) {
  SOCKET s = AsSocket(handle_);
  while (size > 0) {
    IoStatus waited = Wait(s, true, timeout_ms, err);
    if (waited != IoStatus::kOk) return waited;
    int chunk = size > 0x40000000 ? 0x40000000 : static_cast<int>(size);
    int n = send(s, data, chunk, 0);
    if (n == SOCKET_ERROR) {
      int error = WSAGetLastError();
      if (error == WSAEWOULDBLOCK) continue;
      *err = ErrorText("send", error);
      return IoStatus::kError;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return IoStatus::kOk;
}

IoStatus Socket::Receive(char* buffer, std::size_t capacity, std::size_t* received,
                         int timeout_ms, std::string* err) {
  SOCKET s = AsSocket(handle_);
  *received = 0;
  int chunk = capacity > 0x40000000 ? 0x40000000 : static_cast<int>(capacity);
  for (;;) {
    int n = recv(s, buffer, chunk, 0);
    if (n > 0) {
      *received = static_cast<std::size_t>(n);
      return IoStatus::kOk;
    }
    if (n == 0) return IoStatus::kClosed;
    int error = WSAGetLastError();
    if (error != WSAEWOULDBLOCK) {
      *err = ErrorText("recv", error);
      return IoStatus::kError;
    }
    IoStatus waited = Wait(s, false, timeout_ms, err);
    if (waited != IoStatus::kOk) return waited;
  }
}

OutputFile::~OutputFile() { Close(); }

bool OutputFile::Create(const std::string& name, std::string* err) {
  Close();
  std::u16string wide = text::ToUtf16(name);
  HANDLE h = CreateFileW(reinterpret_cast<const wchar_t*>(wide.c_str()), GENERIC_WRITE,
                         FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    *err = ErrorText(("CreateFile(" + name + ")").c_str(), static_cast<int>(GetLastError()));
    return false;
  }
  handle_ = h;
  return true;
}

bool OutputFile::Write(const char* data, std::size_t size, std::string* err) {
  while (size > 0) {
    DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(static_cast<HANDLE>(handle_), data, chunk, &written, nullptr) || written == 0) {
      *err = ErrorText("WriteFile", static_cast<int>(GetLastError()));
      return false;
    }
    data += written;
    size -= written;
  }
  return true;
}

void OutputFile::Close() {
  if (handle_ != nullptr) CloseHandle(static_cast<HANDLE>(handle_));
  handle_ = nullptr;
}

}  // namespace ftp
