// Test support: FTP servers in processes of their own (tests/ftpservers.py and
// tests/ftp/scripted_server.py), scratch folders and file contents.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ftp::testing {

// A fresh folder under the system's temporary folder, removed with everything in it.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Makes dir the current directory while it lives.
class CurrentDir {
 public:
  explicit CurrentDir(const std::string& dir);
  ~CurrentDir();

 private:
  std::string previous_;
};

// A server process, stopped when dropped.
class ServerProcess {
 public:
  // args follow the program (a script of the source tree, e.g. "tests/ftpservers.py").
  ServerProcess(const std::string& script, const std::vector<std::string>& args,
                const std::string& workdir);
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  std::uint16_t port() const { return port_; }
  // The commands each connection received, in connection order.
  std::vector<std::vector<std::string>> Commands() const;
  // Stops the server and every server it started; dropping it later does nothing more.
  void Stop();

 private:
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
  std::string workdir_;
};

// Ends the test program, failed, when a conversation with a server outlives its bound: a
// client that never returned would hold the test until ctest's own time-out, and say
// nothing of where it hung. The server is stopped first, so that none is left behind.
class Watchdog {
 public:
  // server may be null.
  Watchdog(std::string conversation, std::chrono::milliseconds bound, ServerProcess* server);
  // The conversation ended in time.
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  // Names the call the client is in from now on, for the message.
  void Step(const char* call) { step_.store(call); }

 private:
  void Watch();

  const std::string conversation_;
  const std::chrono::milliseconds bound_;
  ServerProcess* const server_;
  std::atomic<const char*> step_{nullptr};
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
  std::thread thread_;
};

// The bytes of the scripted server's file: byte i is (i * 7 + 3) mod 256.
std::string Pattern(std::size_t size);
// A file of size bytes of Pattern, written in pieces.
void WritePatternFile(const std::string& path, std::uint64_t size);
// The whole file; "<absent>" when there is none.
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);
// Compares two files without holding either whole.
bool SameContent(const std::string& a, const std::string& b);

}  // namespace ftp::testing
