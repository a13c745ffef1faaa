#include "platform/ftp/test_servers.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

namespace ftp::testing {

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
  std::string templ = (fs::temp_directory_path() / "zunta-ftp-XXXXXX").string();
  if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

CurrentDir::CurrentDir(const std::string& dir) : previous_(fs::current_path().string()) {
  fs::current_path(dir);
}

CurrentDir::~CurrentDir() { fs::current_path(previous_); }

ServerProcess::ServerProcess(const std::string& script, const std::vector<std::string>& args,
                             const std::string& workdir)
    : workdir_(workdir) {
  fs::create_directories(workdir);
  std::vector<std::string> argv_strings = {ZUNTA_PYTHON3,
                                           std::string(ZUNTA_SOURCE_DIR) + "/" + script};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_strings) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string err_path = workdir + "/server.err";
  pid_ = fork();
  if (pid_ == 0) {
    // Its own process group, so that stopping it also stops the servers it starts.
    setpgid(0, 0);
    std::freopen("/dev/null", "r", stdin);
    std::freopen("/dev/null", "w", stdout);
    std::freopen(err_path.c_str(), "w", stderr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  std::string ready = workdir + "/ready";
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!fs::exists(ready)) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_ || std::chrono::steady_clock::now() > deadline) {
      pid_ = -1;
      throw std::runtime_error(script + " did not start: " + ReadFile(err_path));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::ifstream(ready) >> port_;
}

ServerProcess::~ServerProcess() { Stop(); }

void ServerProcess::Stop() {
  if (pid_ <= 0) return;
  kill(-pid_, SIGTERM);
  kill(pid_, SIGTERM);
  int status = 0;
  for (int i = 0; i < 250 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (waitpid(pid_, &status, WNOHANG) == 0) {
    kill(-pid_, SIGKILL);
    waitpid(pid_, &status, 0);
  }
  pid_ = -1;
}

Watchdog::Watchdog(std::string conversation, std::chrono::milliseconds bound, ServerProcess* server)
    : conversation_(std::move(conversation)),
      bound_(bound),
      server_(server),
      thread_([this] { Watch(); }) {}

Watchdog::~Watchdog() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
  }
  ended_.notify_one();
  thread_.join();
}

void Watchdog::Watch() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (ended_.wait_for(lock, bound_, [this] { return done_; })) return;
  const char* step = step_.load();
  std::fprintf(stderr, "FAILED: the conversation %s did not end within %lld ms%s%s\n",
               conversation_.c_str(), static_cast<long long>(bound_.count()),
               step != nullptr ? "; the client was still in " : "", step != nullptr ? step : "");
  std::fflush(stdout);
  std::fflush(stderr);
  if (server_ != nullptr) server_->Stop();
  std::_Exit(1);
}

std::vector<std::vector<std::string>> ServerProcess::Commands() const {
  std::string command = std::string(ZUNTA_PYTHON3) + " " + ZUNTA_SOURCE_DIR +
                        "/tests/ftpservers.py commands '" + workdir_ + "'";
  std::vector<std::vector<std::string>> connections;
  FILE* out = popen(command.c_str(), "r");
  if (out == nullptr) return connections;
  char line[4096];
  int last = 0;
  while (std::fgets(line, sizeof line, out) != nullptr) {
    std::string s(line);
    if (!s.empty() && s.back() == '\n') s.pop_back();
    std::size_t tab = s.find('\t');
    if (tab == std::string::npos) continue;
    int number = std::stoi(s.substr(0, tab));
    if (number != last) connections.emplace_back();
    last = number;
    connections.back().push_back(s.substr(tab + 1));
  }
  pclose(out);
  return connections;
}

std::string Pattern(std::size_t size) {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7 + 3) % 256);
  return s;
}

void WritePatternFile(const std::string& path, std::uint64_t size) {
  // The pattern repeats every 256 bytes, so pieces of a multiple of 256 bytes join up.
  const std::string piece = Pattern(256 * 4096);
  std::ofstream out(path, std::ios::binary);
  for (std::uint64_t written = 0; written < size;) {
    std::uint64_t n = std::min<std::uint64_t>(piece.size(), size - written);
    out.write(piece.data(), static_cast<std::streamsize>(n));
    written += n;
  }
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<absent>";
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Exists(const std::string& path) { return fs::exists(path); }

bool SameContent(const std::string& a, const std::string& b) {
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  if (!fa || !fb) return false;
  std::vector<char> ba(1 << 20), bb(1 << 20);
  for (;;) {
    fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
    fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
    if (fa.gcount() != fb.gcount()) return false;
    if (!std::equal(ba.begin(), ba.begin() + fa.gcount(), bb.begin())) return false;
    if (fa.gcount() == 0) return true;
  }
}

}  // namespace ftp::testing
