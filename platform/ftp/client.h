// An FTP client (RFC 959) for downloads: one control connection, passive data connections,
// image type, TCP over IPv4.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ftp/os.h"

namespace ftp {

// Every field is the caller's to give: the client has no defaults of its own.
struct ClientOptions {
  std::string host;
  std::uint16_t port = 0;
  // Limits connecting, sending each command, waiting for each reply line and for each
  // piece of data. Connecting a data connection is left to the system's own limit.
  int timeout_ms = 0;
  std::string user;
  std::string password;
};

// Not connected when created; every connection it holds is closed when it is dropped,
// without "QUIT". The client always uses passive mode.
class Client {
 public:
  explicit Client(ClientOptions options, System& system = OperatingSystem());
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Connects, reads the greeting and logs in with "USER", "PASS" and "TYPE I", stopping at
  // the first failure.
  bool Open();
  // "CWD name"; true when the reply succeeds.
  bool ChangeDirectory(const std::string& name);
  // "PASV", "RETR file_name" and the data connection; writes the file under the same name
  // in the current directory as it arrives. True only when the whole file has arrived and
  // the server confirmed it with a positive completion reply; a file that was made and did
  // not arrive whole is erased again.
  bool Download(const std::string& file_name);
  // Closes an open data connection, sends "QUIT", waits for its reply without judging it,
  // at most the time-out in all, and closes the control connection.
  void Close();

  // Why the last step failed, for diagnostics. Never holds the password.
  const std::string& last_error() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace ftp
