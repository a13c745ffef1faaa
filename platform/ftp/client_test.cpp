#include "platform/ftp/client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/ftp/scripted.h"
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
// A conversation still going after this never ends: the watchdog fails the test.
constexpr auto kHangBound = kConversationBound + std::chrono::milliseconds(kTimeoutMs);
// A real server's conversation takes a few waits, each within the time-out.
constexpr auto kRealServerBound = std::chrono::milliseconds(kTimeoutMs * 10);
constexpr auto kLargeTransferBound = std::chrono::seconds(60);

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
  std::chrono::steady_clock::duration waited;
  {
    testing::Watchdog watchdog(std::string("with scenario ") + c.scenario, kHangBound, &server);
    watchdog.Step("Open");
    bool opened = client.Open();
    waited = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(opened, c.open) << client.last_error();
    if (opened) {
      watchdog.Step("ChangeDirectory");
      EXPECT_EQ(client.ChangeDirectory("install"), c.cwd) << client.last_error();
      watchdog.Step("Download");
      EXPECT_EQ(client.Download("file.bin"), c.download) << client.last_error();
      watchdog.Step("Close");
      client.Close();
    }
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
    // One byte short is short: the boundary itself.
    {"announced_one_more_than_sent", true, true, false, kAbsent},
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

// The client over a scripted system, for faults that no server process makes on demand: a
// send that fails, a local file that does not close whole. Scripted time: a wait of 30 s
// takes none.
constexpr int kScriptedTimeoutMs = 30000;
constexpr std::uint16_t kScriptedDataPort = 4242;
const char kPassword[] = "Zunta2026ab!";

// A plain conversation, one part of it changed by each case. Each reply goes out once the
// client has sent the commands before it (and closed the data connection, for the
// completion); an empty one never does, nor any after it.
struct Conversation {
  std::string greeting = "220 Ready.";
  std::string user = "331 Password please.";
  std::string pass = "230 Logged in.";
  std::string type = "200 Type set to I.";
  std::string cwd = "250 Directory changed.";
  std::string pasv = "227 Entering Passive Mode (127,0,0,1,16,146).";
  std::string retr = "150 Opening BINARY mode data connection.";
  std::string completion = "226 Transfer complete.";
  std::string quit = "221 Goodbye.";
  std::string data = "the bytes of file.bin";
  testing::Ending data_ending = testing::Ending::kClose;
  std::string fail_send_of;
  testing::Faults faults;
};

std::unique_ptr<testing::ScriptedSystem> SystemFor(const Conversation& c) {
  const std::string* replies[] = {&c.greeting, &c.user, &c.pass,       &c.type, &c.cwd,
                                  &c.pasv,     &c.retr, &c.completion, &c.quit};
  std::vector<testing::Piece> control;
  for (std::size_t i = 0; i < std::size(replies); ++i) {
    if (replies[i]->empty()) {
      control.push_back({testing::ScriptedConnection::kNever, "", i});
    } else {
      control.push_back({0, *replies[i] + "\r\n", i});
    }
  }
  std::vector<testing::Piece> data;
  if (!c.data.empty()) data.push_back({0, c.data});
  auto system = std::make_unique<testing::ScriptedSystem>(
      std::move(control), testing::Ending::kSilence, std::move(data), c.data_ending,
      kScriptedDataPort, kScriptedTimeoutMs, c.faults);
  system->control().fail_send_of = c.fail_send_of;
  return system;
}

ClientOptions ScriptedOptions() {
  return ClientOptions{"ftp.test", 21, kScriptedTimeoutMs, "preuzimanje@kestrova.test", kPassword};
}

TEST(ClientOverScriptedSystem, AFileThatDoesNotCloseWholeFailsTheDownloadAndIsErased) {
  struct Row {
    const char* what;
    const char* retr;
    bool close_fails;
    bool download;
  };
  const Row rows[] = {
      {"closes whole", "150 Opening BINARY mode data connection.", false, true},
      {"does not close whole", "150 Opening BINARY mode data connection.", true, false},
      // Reading ends at the announced size rather than at the server's close.
      {"does not close whole, size announced", "150 Opening data connection (21 bytes).", true,
       false},
  };
  for (const Row& row : rows) {
    Conversation c;
    c.retr = row.retr;
    c.faults.close_fails = row.close_fails;
    std::unique_ptr<testing::ScriptedSystem> system = SystemFor(c);
    Client client(ScriptedOptions(), *system);
    ASSERT_TRUE(client.Open()) << row.what << ": " << client.last_error();
    ASSERT_TRUE(client.ChangeDirectory("install")) << row.what << ": " << client.last_error();
    EXPECT_EQ(client.Download("file.bin"), row.download) << row.what << ": " << client.last_error();
    EXPECT_EQ(system->created(), std::vector<std::string>{"file.bin"}) << row.what;
    // Closed by the client before it decided, not dropped: a drop says nothing.
    EXPECT_EQ(system->unclosed_drops(), 0u) << row.what;
    if (row.download) {
      ASSERT_EQ(system->files().count("file.bin"), 1u) << row.what;
      EXPECT_EQ(system->files().at("file.bin"), c.data) << row.what;
    } else {
      EXPECT_TRUE(system->files().empty()) << row.what << ": a file was left";
      EXPECT_EQ(client.last_error(), "local file: disk quota exceeded") << row.what;
    }
    client.Close();
    EXPECT_EQ(system->control().commands().back(), "QUIT") << row.what;
  }
}

// Every step where the password could reach a failure text: its own command, and each step
// after it, also where the server repeats the password in its reply.
TEST(ClientOverScriptedSystem, NoFailureTextHoldsThePassword) {
  enum Call { kOpen, kCwd, kDownload, kClose };
  struct Row {
    const char* what;
    Call fails;        // the first call that fails
    const char* step;  // the failure text begins with it
    Conversation c;
    std::vector<std::string> marked = {};  // the failure text then holds these
  };
  auto with = [](auto change) {
    Conversation c;
    change(c);
    return c;
  };
  const Row rows[] = {
      {"sending PASS fails", kOpen,
       "PASS:", with([](Conversation& c) { c.fail_send_of = "PASS "; })},
      {"PASS refused", kOpen,
       "PASS:", with([](Conversation& c) { c.pass = "530 Login incorrect."; })},
      {"PASS refused, the reply repeats it",
       kOpen,
       "PASS:",
       with([](Conversation& c) { c.pass = "530 Zunta2026ab! is not Zunta2026ab!x."; }),
       {"530 <password> is not <password>x."}},
      {"no reply to PASS", kOpen, "PASS:", with([](Conversation& c) { c.pass = ""; })},
      {"sending TYPE I fails", kOpen, "TYPE I",
       with([](Conversation& c) { c.fail_send_of = "TYPE I"; })},
      {"TYPE I refused, the reply repeats it",
       kOpen,
       "TYPE I",
       with([](Conversation& c) { c.type = "504 Zunta2026ab!"; }),
       {"<password>"}},
      {"CWD refused", kCwd,
       "CWD:", with([](Conversation& c) { c.cwd = "550 No such directory."; })},
      {"sending PASV fails", kDownload, "PASV",
       with([](Conversation& c) { c.fail_send_of = "PASV"; })},
      {"PASV without an address, repeating it",
       kDownload,
       "PASV",
       with([](Conversation& c) { c.pasv = "227 Zunta2026ab!"; }),
       {"<password>"}},
      {"sending RETR fails", kDownload, "RETR file.bin",
       with([](Conversation& c) { c.fail_send_of = "RETR"; })},
      {"data connection refused", kDownload, "data connection",
       with([](Conversation& c) { c.faults.data_refused = true; })},
      {"RETR refused", kDownload, "RETR file.bin",
       with([](Conversation& c) { c.retr = "550 No such file."; })},
      {"no data", kDownload, "data connection", with([](Conversation& c) {
         c.data = "";
         c.data_ending = testing::Ending::kSilence;
       })},
      {"write fails", kDownload, "local file",
       with([](Conversation& c) { c.faults.write_fails_at = 0; })},
      {"file does not close whole", kDownload, "local file",
       with([](Conversation& c) { c.faults.close_fails = true; })},
      {"negative completion repeating it",
       kDownload,
       "completion of RETR file.bin",
       with([](Conversation& c) { c.completion = "451 Zunta2026ab! lost"; }),
       {"<password>"}},
      {"sending QUIT fails", kClose, "QUIT",
       with([](Conversation& c) { c.fail_send_of = "QUIT"; })},
  };
  for (const Row& row : rows) {
    std::unique_ptr<testing::ScriptedSystem> system = SystemFor(row.c);
    Client client(ScriptedOptions(), *system);
    // The result of each call the conversation reaches, and the failure text after it.
    std::vector<bool> results;
    std::vector<std::string> texts;
    results.push_back(client.Open());
    texts.push_back(client.last_error());
    if (results.back()) {
      results.push_back(client.ChangeDirectory("install"));
      texts.push_back(client.last_error());
      results.push_back(client.Download("file.bin"));
      texts.push_back(client.last_error());
      client.Close();
      texts.push_back(client.last_error());
    }
    for (const std::string& text : texts) {
      EXPECT_EQ(text.find(kPassword), std::string::npos) << row.what << ": " << text;
    }
    std::vector<bool> expected(row.fails == kOpen ? 1 : 3, true);
    if (row.fails != kClose) expected[row.fails] = false;
    EXPECT_EQ(results, expected) << row.what;
    ASSERT_GT(texts.size(), static_cast<std::size_t>(row.fails)) << row.what;
    const std::string& failure = texts[row.fails];
    EXPECT_EQ(failure.rfind(row.step, 0), 0u) << row.what << ": " << failure;
    for (const std::string& mark : row.marked) {
      EXPECT_NE(failure.find(mark), std::string::npos) << row.what << ": " << failure;
    }
  }
}

// A failure text names its step once, then what the system or the server said: the
// command's verb, with its argument where the argument was being sent.
TEST(ClientOverScriptedSystem, EachFailureTextNamesItsStepOnce) {
  enum Call { kOpen, kCwd, kDownload };
  struct Row {
    Call fails;  // the first call that fails
    Conversation c;
    const char* text;
  };
  auto with = [](auto change) {
    Conversation c;
    change(c);
    return c;
  };
  const Row rows[] = {
      {kOpen, with([](Conversation& c) { c.faults.resolve_fails = true; }),
       "control connection: no such host"},
      {kOpen, with([](Conversation& c) { c.faults.control_refused = true; }),
       "control connection: refused"},
      {kOpen, with([](Conversation& c) { c.fail_send_of = "USER "; }),
       "USER preuzimanje@kestrova.test: connection reset"},
      {kOpen, with([](Conversation& c) { c.user = "530 Not you."; }), "USER: 530 Not you."},
      {kOpen, with([](Conversation& c) { c.fail_send_of = "PASS "; }), "PASS: connection reset"},
      {kOpen, with([](Conversation& c) { c.type = "504 No."; }), "TYPE I: 504 No."},
      {kCwd, with([](Conversation& c) { c.fail_send_of = "CWD "; }),
       "CWD install: connection reset"},
      {kCwd, with([](Conversation& c) { c.cwd = "550 No such directory."; }),
       "CWD: 550 No such directory."},
      {kDownload, with([](Conversation& c) { c.pasv = "425 No."; }), "PASV: 425 No."},
      {kDownload, with([](Conversation& c) { c.retr = "550 No such file."; }),
       "RETR file.bin: 550 No such file."},
      {kDownload, with([](Conversation& c) { c.faults.data_refused = true; }),
       "data connection: refused"},
  };
  for (const Row& row : rows) {
    std::unique_ptr<testing::ScriptedSystem> system = SystemFor(row.c);
    Client client(ScriptedOptions(), *system);
    const bool opened = client.Open();
    const bool entered = opened && client.ChangeDirectory("install");
    const bool downloaded = entered && client.Download("file.bin");
    EXPECT_EQ(std::vector<bool>({opened, entered, downloaded}),
              std::vector<bool>({row.fails != kOpen, row.fails > kCwd, false}))
        << row.text;
    EXPECT_EQ(client.last_error(), row.text);
  }
}

TEST(ScriptedServer, SendsEachCommandAsOneLineWithItsArgumentUnchanged) {
  ScratchDir scratch;
  ServerProcess server("tests/ftp/scripted_server.py",
                       {"plain", "--workdir", scratch.path() + "/server"},
                       scratch.path() + "/server");
  CurrentDir in_scratch(scratch.path());
  Client client(Options(server.port(), "preuzimanje@kestrova.test", " pass word\"!"));
  {
    testing::Watchdog watchdog("with arguments as given", kHangBound, &server);
    ASSERT_TRUE(client.Open()) << client.last_error();
    EXPECT_TRUE(client.ChangeDirectory("dir with blanks"));
    EXPECT_TRUE(client.Download("file.bin")) << client.last_error();
    client.Close();
  }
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
  {
    testing::Watchdog watchdog("with line breaks in an argument", kHangBound, &server);
    ASSERT_TRUE(client.Open()) << client.last_error();
    EXPECT_FALSE(client.ChangeDirectory("install\r\nDELE file.bin"));
    EXPECT_FALSE(client.ChangeDirectory("install\nDELE file.bin"));
    EXPECT_TRUE(client.ChangeDirectory("install"));
    client.Close();
  }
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
  {
    testing::Watchdog watchdog("with a port nobody listens on", kHangBound, nullptr);
    EXPECT_FALSE(client.Open());
  }
  EXPECT_EQ(client.last_error(), "control connection: connect: Connection refused (errno 111)");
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

  // How the watchdog names a conversation.
  static std::string About(const std::string& what) {
    return std::string("with ") + GetParam().kind + " for " + what;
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
    {
      // A transfer that keeps delivering has no bound of its own: 300 MB under the
      // sanitizers take seconds.
      testing::Watchdog watchdog(
          About(name), name == std::string("large.bin") ? kLargeTransferBound : kRealServerBound,
          server_.get());
      ASSERT_TRUE(client.Open()) << client.last_error();
      ASSERT_EQ(Walk(client, {"install", "zunta"}), 2);
      EXPECT_TRUE(client.Download(name)) << name << ": " << client.last_error();
      client.Close();
    }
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
    {
      testing::Watchdog watchdog(About(w.file), kRealServerBound, server_.get());
      ASSERT_TRUE(client.Open()) << client.last_error();
      EXPECT_EQ(Walk(client, w.directories), w.entered) << w.file;
      EXPECT_TRUE(client.Download(w.file)) << w.file << ": " << client.last_error();
      client.Close();
    }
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
  {
    testing::Watchdog watchdog(About("no-such-file.bin"), kRealServerBound, server_.get());
    ASSERT_TRUE(client.Open()) << client.last_error();
    ASSERT_EQ(Walk(client, {"install", "zunta"}), 2);
    EXPECT_FALSE(client.Download("no-such-file.bin"));
    client.Close();
  }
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
    testing::Watchdog watchdog(About("a wrong log-in"), kRealServerBound, server_.get());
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
