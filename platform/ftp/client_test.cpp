#include "platform/ftp/client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/ftp/test_servers.h"

namespace ftp {
namespace {

using testing::CurrentDir;
using testing::Exists;
using testing::Pattern;
using testing::ReadFile;
using testing::ScratchDir;
using testing::ServerProcess;

namespace fs = std::filesystem;

constexpr int kTimeoutMs = 1000;

// Sizes of the scripted server's file and of its broken transfers (tests/ftp/scripted_server.py).
constexpr long kFileSize = 300000;
constexpr long kShort = 123457;
constexpr long kAnnouncedSmaller = 100001;
constexpr long kAbsent = -1;

ClientOptions Options(std::uint16_t port, std::string user = "anonymous",
                      std::string password = "guest@kestrova.test") {
  return ClientOptions{"127.0.0.1", port, kTimeoutMs, std::move(user), std::move(password)};
}

// One conversation with the scripted server: log in, enter "install", fetch "file.bin".
struct ScriptedCase {
  const char* scenario;
  bool open;
  bool cwd;
  bool download;
  long bytes_on_disk;             // kAbsent: no local file
  bool block_local_file = false;  // a folder of the file's name stands in the way
  long existing = kAbsent;        // bytes of a local file of that name before the download
};

// However a server behaves, the whole conversation ends within this, a few time-outs.
constexpr auto kConversationBound = std::chrono::milliseconds(kTimeoutMs * 4);

void PrintTo(const ScriptedCase& c, std::ostream* os) { *os << c.scenario; }

class ScriptedServerTest : public ::testing::TestWithParam<ScriptedCase> {};

TEST_P(ScriptedServerTest, GivesTheExpectedResultAndBytesOnDisk) {
  const ScriptedCase& c = GetParam();
  ScratchDir scratch;
  ServerProcess server("tests/ftp/scripted_server.py",
                       {c.scenario, "--workdir", scratch.path() + "/server"},
                       scratch.path() + "/server");
  std::string local = scratch.path() + "/local";
  fs::create_directory(local);
  if (c.block_local_file) fs::create_directory(local + "/file.bin");
  if (c.existing != kAbsent) {
    testing::WritePatternFile(local + "/file.bin", static_cast<std::uint64_t>(c.existing));
  }
  CurrentDir in_local(local);

  Client client(Options(server.port()));
  auto start = std::chrono::steady_clock::now();
  bool opened = client.Open();
  auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(opened, c.open) << client.last_error();
  if (opened) {
    EXPECT_EQ(client.ChangeDirectory("install"), c.cwd) << client.last_error();
    EXPECT_EQ(client.Download("file.bin"), c.download) << client.last_error();
    client.Close();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, kConversationBound);
  const std::string scenario = c.scenario;
  if (scenario == "silent_greeting" || scenario == "greeting_drip" ||
      scenario == "urgent_then_silence") {
    // It waited for the greeting line as long as it was told to, and no longer than a bit
    // more, also when the server keeps sending a byte now and then.
    EXPECT_GE(waited, std::chrono::milliseconds(kTimeoutMs - 50));
    EXPECT_LT(waited, std::chrono::milliseconds(kTimeoutMs * 5));
  }

  if (!c.block_local_file) {
    if (c.bytes_on_disk == kAbsent) {
      EXPECT_FALSE(Exists(local + "/file.bin"));
    } else {
      std::string got = ReadFile(local + "/file.bin");
      EXPECT_EQ(got.size(), static_cast<std::size_t>(c.bytes_on_disk));
      EXPECT_TRUE(got == Pattern(static_cast<std::size_t>(c.bytes_on_disk)))
          << "the bytes on disk are not the file's first " << c.bytes_on_disk;
    }
  }

  // "QUIT" goes out exactly when the connection was opened and then closed.
  std::vector<std::vector<std::string>> commands = server.Commands();
  ASSERT_FALSE(commands.empty() && c.open);
  bool quit = !commands.empty() && !commands[0].empty() && commands[0].back() == "QUIT";
  EXPECT_EQ(quit, c.open);
}

const ScriptedCase kScriptedCases[] = {
    {"plain", true, true, true, kFileSize},
    {"silent_greeting", false, false, false, kAbsent},
    {"greeting_126", true, true, true, kFileSize},
    {"greeting_127", false, false, false, kAbsent},
    {"greeting_refused", false, false, false, kAbsent},
    {"multiline_greeting", true, true, true, kFileSize},
    // Inner lines without "-" in the greeting and in the reply to "PASS".
    {"multiline_inner_lines", true, true, true, kFileSize},
    // An inner line that begins with another code and a blank does not end the reply.
    {"multiline_greeting_inner_code", true, true, true, kFileSize},
    {"retr_multiline_inner_codes", true, true, true, kFileSize},
    {"user_refused", false, false, false, kAbsent},
    {"password_refused", false, false, false, kAbsent},
    {"type_refused", false, false, false, kAbsent},
    // A refused directory is only a false result; the download goes on where the server is.
    {"cwd_refused", true, false, true, kFileSize},
    {"pasv_refused", true, true, false, kAbsent},
    {"pasv_without_numbers", true, true, false, kAbsent},
    {"pasv_five_numbers", true, true, false, kAbsent},
    // The data connection goes to the control connection's server, not the named address.
    {"pasv_foreign_address", true, true, true, kFileSize},
    {"data_refused", true, true, false, kAbsent},
    {"retr_refused", true, true, false, kAbsent},
    // A refused transfer leaves a file of that name as it was.
    {"retr_refused", true, true, false, 77, false, /*existing=*/77},
    {"retr_125", true, true, true, kFileSize},
    {"announced_size", true, true, true, kFileSize},
    // Exactly the announced bytes, and the client closes the data connection itself: the
    // server holds it open until then.
    {"announced_smaller", true, true, true, kAnnouncedSmaller},
    // A file cut short is erased, also one that was there before the download.
    {"announced_more_than_sent", true, true, false, kAbsent},
    // "(0 bytes)" announces nothing: the transfer ends at the close.
    {"announced_zero_empty", true, true, true, 0},
    {"empty", true, true, true, 0},
    {"stall_before_data", true, true, false, kAbsent},
    {"stall_in_data", true, true, false, kAbsent},
    {"stall_in_data", true, true, false, kAbsent, false, /*existing=*/77},
    {"reset_in_data", true, true, false, kAbsent},
    // The server closes early without announcing a size; only its reply tells.
    {"short_without_size", true, true, false, kAbsent},
    {"negative_completion", true, true, false, kAbsent},
    {"no_completion", true, true, false, kAbsent},
    {"completion_127", true, true, false, kAbsent},
    {"multiline_completion", true, true, true, kFileSize},
    // Preliminary replies after the data are read past, each within the time-out; only a
    // positive completion makes the download whole.
    {"mark_then_complete", true, true, true, kFileSize},
    {"second_150_then_complete", true, true, true, kFileSize},
    {"mark_then_negative", true, true, false, kAbsent},
    {"mark_then_silence", true, true, false, kAbsent},
    {"empty_completion", true, true, false, kAbsent},
    {"completion_without_code", true, true, false, kAbsent},
    // Servers that would hold a step for ever: a greeting a byte at a time, a greeting and a
    // reply to "QUIT" that never end.
    {"greeting_drip", false, false, false, kAbsent},
    {"greeting_endless", false, false, false, kAbsent},
    {"urgent_then_silence", false, false, false, kAbsent},
    {"quit_endless_fast", true, true, true, kFileSize},
    {"quit_endless_slow", true, true, true, kFileSize},
    {"plain", true, true, false, kAbsent, /*block_local_file=*/true},
};

INSTANTIATE_TEST_SUITE_P(Behaviours, ScriptedServerTest, ::testing::ValuesIn(kScriptedCases),
                         [](const ::testing::TestParamInfo<ScriptedCase>& info) {
                           return std::string(info.param.scenario) +
                                  (info.param.block_local_file ? "_local_file_blocked" : "") +
                                  (info.param.existing != kAbsent ? "_over_a_local_file" : "");
                         });

TEST(ScriptedServer, SendsEachCommandAsOneLineWithItsArgumentUnchanged) {
  ScratchDir scratch;
  ServerProcess server("tests/ftp/scripted_server.py",
                       {"plain", "--workdir", scratch.path() + "/server"},
                       scratch.path() + "/server");
  CurrentDir in_scratch(scratch.path());
  Client client(Options(server.port(), "preuzimanje@kestrova.test", " pass word\"!"));
  ASSERT_TRUE(client.Open()) << client.last_error();
  EXPECT_TRUE(client.ChangeDirectory("dir with blanks"));
  EXPECT_TRUE(client.Download("file.bin")) << client.last_error();
  client.Close();
  std::vector<std::vector<std::string>> expected = {{
      "USER preuzimanje@kestrova.test",
      "PASS  pass word\"!",
      "TYPE I",
      "CWD dir with blanks",
      "PASV",
      "RETR file.bin",
      "QUIT",
  }};
  EXPECT_EQ(server.Commands(), expected);
}

TEST(ScriptedServer, RefusesAnArgumentThatWouldEndTheCommandLine) {
  ScratchDir scratch;
  ServerProcess server("tests/ftp/scripted_server.py",
                       {"plain", "--workdir", scratch.path() + "/server"},
                       scratch.path() + "/server");
  Client client(Options(server.port()));
  ASSERT_TRUE(client.Open()) << client.last_error();
  EXPECT_FALSE(client.ChangeDirectory("install\r\nDELE file.bin"));
  EXPECT_FALSE(client.ChangeDirectory("install\nDELE file.bin"));
  EXPECT_TRUE(client.ChangeDirectory("install"));
  client.Close();
  std::vector<std::vector<std::string>> expected = {
      {"USER anonymous", "PASS guest@kestrova.test", "TYPE I", "CWD install", "QUIT"}};
  EXPECT_EQ(server.Commands(), expected);
}

TEST(Client, OpenFailsWhenNothingListens) {
  std::uint16_t port;
  {
    // A port that was free a moment ago.
    ScratchDir scratch;
    ServerProcess server("tests/ftp/scripted_server.py",
                         {"plain", "--workdir", scratch.path() + "/server"},
                         scratch.path() + "/server");
    port = server.port();
  }
  Client client(Options(port));
  EXPECT_FALSE(client.Open());
  EXPECT_NE(client.last_error().find("connect"), std::string::npos) << client.last_error();
}

TEST(Client, OpenFailsWhenTheHostDoesNotResolve) {
  Client client(ClientOptions{"no-such-host.invalid", 21, kTimeoutMs, "u", "p"});
  EXPECT_FALSE(client.Open());
}

// The real servers, on loopback. vsftpd serves anonymous log-ins and announces the size in
// its reply to "RETR", sent once the data connection is made; pyftpdlib serves the test
// account, announces no size, and names another address in every reply to "PASV".
struct RealServer {
  const char* kind;
  const char* user;
  const char* password;
  const char* logged_password;  // vsftpd writes a placeholder for it
};

const RealServer kVsftpd{"vsftpd", "anonymous", "guest@kestrova.test", "<password>"};
const RealServer kPyftpdlib{"pyftpdlib", "preuzimanje@kestrova.test", "Zunta2026ab!",
                            "Zunta2026ab!"};

void PrintTo(const RealServer& s, std::ostream* os) { *os << s.kind; }

class RealServerTest : public ::testing::TestWithParam<RealServer> {
 protected:
  void SetUp() override {
    root_ = scratch_.path() + "/root";
    local_ = scratch_.path() + "/local";
    fs::create_directories(root_ + "/install/zunta");
    fs::create_directories(local_);
    testing::WritePatternFile(root_ + "/install/zunta/empty.bin", 0);
    testing::WritePatternFile(root_ + "/install/zunta/small.bin", 70001);
    testing::WritePatternFile(root_ + "/install/only_in_install.bin", 4099);
    testing::WritePatternFile(root_ + "/at_login.bin", 513);
  }

  void Start() {
    const RealServer& s = GetParam();
    std::vector<std::string> args = {
        "serve", s.kind,   "--host", "127.0.0.1", "--port",
        "0",     "--root", root_,    "--workdir", scratch_.path() + "/server"};
    if (std::string(s.kind) == "pyftpdlib") {
      args.insert(args.end(),
                  {"--user", s.user, "--password", s.password, "--masquerade", "127.0.0.2"});
    }
    server_ =
        std::make_unique<ServerProcess>("tests/ftpservers.py", args, scratch_.path() + "/server");
  }

  ClientOptions Login() const {
    return Options(server_->port(), GetParam().user, GetParam().password);
  }

  // Enters each directory in turn and stops at the first refusal; the number entered.
  static int Walk(Client& client, const std::vector<std::string>& directories) {
    int entered = 0;
    for (const std::string& d : directories) {
      if (!client.ChangeDirectory(d)) break;
      ++entered;
    }
    return entered;
  }

  ScratchDir scratch_;
  std::string root_, local_;
  std::unique_ptr<ServerProcess> server_;
};

TEST_P(RealServerTest, DownloadsFilesByteForByte) {
  testing::WritePatternFile(root_ + "/install/zunta/large.bin", 300'000'007);
  Start();
  CurrentDir in_local(local_);
  for (const char* name : {"empty.bin", "small.bin", "large.bin"}) {
    Client client(Login());
    ASSERT_TRUE(client.Open()) << client.last_error();
    ASSERT_EQ(Walk(client, {"install", "zunta"}), 2);
    EXPECT_TRUE(client.Download(name)) << name << ": " << client.last_error();
    client.Close();
    EXPECT_TRUE(testing::SameContent(root_ + "/install/zunta/" + name, local_ + "/" + name))
        << name;
  }
  std::vector<std::string> expected = {"USER " + std::string(GetParam().user),
                                       "PASS " + std::string(GetParam().logged_password),
                                       "TYPE I",
                                       "CWD install",
                                       "CWD zunta",
                                       "PASV",
                                       "RETR small.bin",
                                       "QUIT"};
  std::vector<std::vector<std::string>> commands = server_->Commands();
  ASSERT_EQ(commands.size(), 3u);
  EXPECT_EQ(commands[1], expected);
}

TEST_P(RealServerTest, DownloadsWhereTheDirectoryWalkStopped) {
  Start();
  CurrentDir in_local(local_);
  struct Walked {
    std::vector<std::string> directories;
    int entered;
    const char* file;
  };
  const Walked cases[] = {
      {{"missing", "zunta"}, 0, "at_login.bin"},           // stops at the first
      {{"install", "missing"}, 1, "only_in_install.bin"},  // stops at the second
  };
  for (const Walked& w : cases) {
    Client client(Login());
    ASSERT_TRUE(client.Open()) << client.last_error();
    EXPECT_EQ(Walk(client, w.directories), w.entered) << w.file;
    EXPECT_TRUE(client.Download(w.file)) << w.file << ": " << client.last_error();
    client.Close();
    std::string remote = w.entered == 0 ? root_ + "/" + w.file : root_ + "/install/" + w.file;
    EXPECT_TRUE(testing::SameContent(remote, local_ + "/" + w.file)) << w.file;
  }
  // The walk stopped at the refusal: "zunta" was never asked for after "missing".
  std::vector<std::vector<std::string>> commands = server_->Commands();
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(std::count(commands[0].begin(), commands[0].end(), "CWD zunta"), 0);
  EXPECT_EQ(std::count(commands[1].begin(), commands[1].end(), "CWD missing"), 1);
}

TEST_P(RealServerTest, RefusedRetrLeavesNoLocalFileAndStillQuits) {
  Start();
  CurrentDir in_local(local_);
  Client client(Login());
  ASSERT_TRUE(client.Open()) << client.last_error();
  ASSERT_EQ(Walk(client, {"install", "zunta"}), 2);
  EXPECT_FALSE(client.Download("no-such-file.bin"));
  client.Close();
  EXPECT_FALSE(Exists(local_ + "/no-such-file.bin"));
  std::vector<std::vector<std::string>> commands = server_->Commands();
  ASSERT_EQ(commands.size(), 1u);
  ASSERT_GE(commands[0].size(), 2u);
  EXPECT_EQ(commands[0][commands[0].size() - 2], "RETR no-such-file.bin");
  EXPECT_EQ(commands[0].back(), "QUIT");
}

TEST_P(RealServerTest, WrongLogInFailsTheOpenWithoutQuit) {
  Start();
  // vsftpd serves anonymous log-ins only, so any other user is refused there; pyftpdlib
  // refuses the account's wrong password.
  bool anonymous = std::string(GetParam().kind) == "vsftpd";
  {
    Client client(anonymous ? Options(server_->port(), "preuzimanje@kestrova.test", "x")
                            : Options(server_->port(), GetParam().user, "Zunta2026ab?"));
    EXPECT_FALSE(client.Open());
  }
  // Dropping the client after a failed open closes the connection without "QUIT".
  std::vector<std::vector<std::string>> commands;
  for (int i = 0; i < 50; ++i) {
    commands = server_->Commands();
    if (!commands.empty() && !commands[0].empty() &&
        commands[0].back().rfind(anonymous ? "USER" : "PASS", 0) == 0)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(std::count(commands[0].begin(), commands[0].end(), "QUIT"), 0);
  EXPECT_EQ(std::count(commands[0].begin(), commands[0].end(), "TYPE I"), 0);
}

INSTANTIATE_TEST_SUITE_P(Servers, RealServerTest, ::testing::Values(kVsftpd, kPyftpdlib),
                         [](const ::testing::TestParamInfo<RealServer>& info) {
                           return std::string(info.param.kind);
                         });

}  // namespace
}  // namespace ftp
