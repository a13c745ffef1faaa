// libFuzzer target: the client's whole conversation (open, directory walk, download, close)
// against a server that the input makes up: replies of every form, on time, late or never,
// over-long lines, endless replies, short or broken data, a local file that cannot be made
// or written or that does not close whole. The server is built from replies whose meaning the
// target knows as it writes them, so the expected outcome follows from the script without parsing a
// byte of it:
//   - a download is reported whole only when every announced byte arrived, the transfer
//     ended in order and a positive completion came, and then the file holds exactly the
//     bytes sent;
//   - after a failed download no local file is left, and every file made was closed before
//     the download returned;
//   - no failure text holds the password;
//   - every wait is bounded: no wait without a time-out or longer than it, "QUIT" awaited
//     for at most the time-out in all;
//   - no crash, no leak, no undefined behaviour (ASan, UBSan).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/ftp/client.h"
#include "platform/ftp/reply.h"
#include "platform/ftp/scripted.h"

namespace {

using ftp::testing::Ending;
using ftp::testing::Piece;
using ftp::testing::ScriptedConnection;
using ftp::testing::ScriptedSystem;

constexpr int kTimeoutMs = 30000;
constexpr std::uint16_t kDataPort = 4242;
const char kFile[] = "Zunta.exe";
const char kPassword[] = "Zunta2026ab!";

// The run's script and what the client said, printed with a failed check.
std::string story;

void Check(bool condition, int line) {
  if (condition) return;
  std::fprintf(stderr, "check failed at line %d\n%s\n", line, story.c_str());
  std::abort();
}
#define CHECK(condition) Check((condition), __LINE__)

// One reply as the server means it, and how its bytes reach the client.
struct Group {
  std::vector<std::string> lines;  // the last one is the reply
  std::vector<Piece> pieces;       // the lines' bytes, CR LF after each, in pieces
};

// Free text that holds no CR LF. Text that must not look like a value (the last line of a
// reply, where the client looks for an address or a size) holds no digit, "(" or ",".
std::string Text(FuzzedDataProvider& in, std::size_t max, bool plain) {
  std::string text = in.ConsumeBytesAsString(in.ConsumeIntegralInRange<std::size_t>(0, max));
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && i > 0 && text[i - 1] == '\r') text[i] = 'n';
    if (plain && ((text[i] >= '0' && text[i] <= '9') || text[i] == '(' || text[i] == ','))
      text[i] = 'x';
  }
  return text;
}

std::string Code(FuzzedDataProvider& in, const char* usual) {
  static const char* const kCodes[] = {"110", "125", "150", "200", "220", "221", "226",
                                       "227", "230", "250", "331", "350", "421", "425",
                                       "426", "451", "500", "530", "550", "600"};
  // The input's end (zeros from here on) reads as the usual, well-behaved choice.
  switch (in.ConsumeIntegralInRange(0, 7)) {
    case 5:
      return in.PickValueInArray(kCodes);
    case 6: {
      std::string digits = "000";
      for (char& c : digits) c = static_cast<char>('0' + in.ConsumeIntegralInRange(0, 9));
      return digits;
    }
    case 7:
      return "";  // a line without a reply code
    default:
      return usual;
  }
}

std::int64_t Delay(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 15)) {
    case 10:
      return in.ConsumeIntegralInRange(1, 5000);
    case 11:
      return kTimeoutMs / 2;
    case 12:
      return kTimeoutMs;
    case 13:
      return kTimeoutMs + 1;
    case 14:
      return kTimeoutMs - 1;
    case 15:
      return ScriptedConnection::kNever;
    default:
      return 0;
  }
}

// Cuts bytes into pieces at places the input chooses, each with its own delay.
std::vector<Piece> Pieces(FuzzedDataProvider& in, const std::string& bytes) {
  std::vector<Piece> pieces;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t n = in.ConsumeBool() ? in.ConsumeIntegralInRange<std::size_t>(1, bytes.size() - at)
                                     : bytes.size() - at;
    pieces.push_back({Delay(in), bytes.substr(at, n)});
    at += n;
  }
  return pieces;
}

// A reply whose usual code is `usual`; `tail` ends its last line (an address, a size).
Group MakeReply(FuzzedDataProvider& in, const char* usual, const std::string& tail = "") {
  Group g;
  std::string code = Code(in, usual);
  if (code.empty()) {
    std::string line = Text(in, 20, true) + tail;
    if (line.size() > 3 && line[3] == '-') line[3] = '_';  // would open a multi-line reply
    g.lines.push_back(line);
  } else if (in.ConsumeIntegralInRange(0, 3) == 3) {
    g.lines.push_back(code + "-" + Text(in, 40, false));
    std::size_t inner = in.ConsumeIntegralInRange(0, 15) == 15
                            ? in.ConsumeIntegralInRange<std::size_t>(ftp::kMaxReplyLines - 3,
                                                                     ftp::kMaxReplyLines + 1)
                            : in.ConsumeIntegralInRange<std::size_t>(0, 4);
    for (std::size_t i = 0; i < inner; ++i) {
      std::string line;
      switch (in.ConsumeIntegralInRange(0, 3)) {
        case 0:  // another reply's code and a blank: still text
          line = Code(in, "550") + " " + Text(in, 30, false);
          break;
        case 1:  // the reply's own code without its blank
          line = code + (in.ConsumeBool() ? "-" : "") + Text(in, 30, false);
          break;
        default:
          line = Text(in, in.ConsumeIntegralInRange(0, 30) == 30 ? 140 : 60, false);
      }
      if (line.compare(0, 4, code + " ") == 0) line.insert(0, " ");
      g.lines.push_back(line);
    }
    g.lines.push_back(code + " " + Text(in, 40, true) + tail);
  } else {
    g.lines.push_back(
        code +
        (in.ConsumeIntegralInRange(0, 7) == 7 && tail.empty()
             ? ""
             : " " + Text(in, in.ConsumeIntegralInRange(0, 20) == 20 ? 130 : 40, true) + tail));
  }
  std::string bytes;
  for (const std::string& line : g.lines) bytes += line + "\r\n";
  g.pieces = Pieces(in, bytes);
  return g;
}

// Whether the client can read the group as one reply, the lines of its step counted
// against *lines_left: each line at most 126 bytes and whole within the time-out of the
// start of the wait for it, which is when the line before it was whole.
bool Readable(const Group& g, std::size_t* lines_left) {
  std::size_t taken = 0;        // pieces taken so far
  std::size_t taken_bytes = 0;  // their bytes
  std::size_t line_end = 0;
  for (const std::string& line : g.lines) {
    if (*lines_left == 0) return false;
    --*lines_left;
    if (line.size() > ftp::kMaxReplyLine) return false;
    line_end += line.size() + 2;
    std::int64_t waited = 0;
    while (taken_bytes < line_end) {
      waited += g.pieces[taken].delay_ms;
      taken_bytes += g.pieces[taken].bytes.size();
      ++taken;
      if (waited > kTimeoutMs) return false;
    }
  }
  return true;
}

bool Succeeds(const Group& g) { return ftp::Reply{g.lines.back()}.success(); }
bool Preliminary(const Group& g) { return ftp::Reply{g.lines.back()}.preliminary(); }
bool Positive(const Group& g) { return ftp::Reply{g.lines.back()}.positive_completion(); }

enum class Transfer { kComplete, kDataFailed, kLocalFailed };

// The server's part of one conversation.
struct Script {
  bool resolves = true;
  bool control_connects = true;
  bool data_connects = true;
  Group greeting, user, pass, type, cwd[2], pasv, retr, quit;
  std::vector<Group> completion;  // preliminary replies, then the completion
  bool pasv_names_the_port = false;
  std::size_t groups_sent = 0;  // the server stops after this many replies
  Ending control_ending = Ending::kSilence;
  std::vector<Piece> data;
  Ending data_ending = Ending::kClose;
  std::optional<std::uint64_t> announced;
  bool create_fails = false;
  std::optional<std::size_t> write_fails_at;
  bool close_fails = false;
};

Script MakeScript(FuzzedDataProvider& in) {
  Script s;
  s.resolves = in.ConsumeIntegralInRange(0, 31) != 31;
  s.control_connects = in.ConsumeIntegralInRange(0, 31) != 31;
  s.data_connects = in.ConsumeIntegralInRange(0, 15) != 15;
  s.create_fails = in.ConsumeIntegralInRange(0, 15) == 15;
  if (in.ConsumeIntegralInRange(0, 7) == 7) s.write_fails_at = in.ConsumeIntegralInRange(0, 3);
  s.close_fails = in.ConsumeIntegralInRange(0, 15) == 15;
  // The data first: the reply to "RETR" may announce its size, or more, or less.
  std::uint64_t total = 0;
  for (int i = in.ConsumeIntegralInRange(0, 6); i > 0; --i) {
    std::string bytes = in.ConsumeBytesAsString(in.ConsumeIntegralInRange(1, 3000));
    if (bytes.empty()) bytes = "z";
    total += bytes.size();
    s.data.push_back({Delay(in), std::move(bytes)});
  }
  static const Ending kEndings[] = {Ending::kClose, Ending::kSilence, Ending::kBreak};
  s.data_ending = in.PickValueInArray(kEndings);
  std::string size_tail;
  switch (in.ConsumeIntegralInRange(0, 4)) {
    case 1:
      size_tail = " (" + std::to_string(total) + " bytes)";
      break;
    case 2:
      size_tail =
          " (" + std::to_string(in.ConsumeIntegralInRange<std::uint64_t>(0, total + 5)) + " bytes)";
      break;
    case 3:
      size_tail = " (0 bytes)";
      break;
  }
  if (!size_tail.empty()) {
    std::uint64_t n = std::stoull(size_tail.substr(2));
    if (n > 0) s.announced = n;
  }
  static const char* const kPasvTails[] = {" (127,0,0,1,16,146)", " (10,0,0,9,16,146)",
                                           " (127,0,0,16,146)", ""};
  std::size_t pasv_tail = in.ConsumeIntegralInRange<std::size_t>(0, 3);
  s.pasv_names_the_port = pasv_tail < 2;  // the address named is not looked at
  s.greeting = MakeReply(in, "220");
  s.user = MakeReply(in, "331");
  s.pass = MakeReply(in, "230");
  s.type = MakeReply(in, "200");
  s.cwd[0] = MakeReply(in, "250");
  s.cwd[1] = MakeReply(in, "250");
  s.pasv = MakeReply(in, "227", kPasvTails[pasv_tail]);
  s.retr = MakeReply(in, "150", size_tail);
  for (int i = in.ConsumeIntegralInRange(0, 3); i > 0; --i)
    s.completion.push_back(MakeReply(in, "110"));
  s.completion.push_back(MakeReply(in, "226"));
  s.quit = MakeReply(in, "221");
  s.groups_sent = in.ConsumeIntegralInRange(0, 7) == 7 ? in.ConsumeIntegralInRange(0, 12) : 99;
  s.control_ending = in.PickValueInArray(kEndings);
  return s;
}

// How reading ends, and the file's bytes, as the data connection's script says.
Transfer Received(const Script& s, std::string* content) {
  if (s.create_fails) return Transfer::kLocalFailed;
  std::uint64_t total = 0;
  std::size_t writes = 0;
  for (const Piece& piece : s.data) {
    if (piece.delay_ms > kTimeoutMs) return Transfer::kDataFailed;
    std::uint64_t take = piece.bytes.size();
    if (s.announced && *s.announced - total < take) take = *s.announced - total;
    if (s.write_fails_at && *s.write_fails_at == writes) return Transfer::kLocalFailed;
    ++writes;
    content->append(piece.bytes, 0, static_cast<std::size_t>(take));
    total += take;
    if (s.announced && total == *s.announced) return Transfer::kComplete;
  }
  if (s.data_ending != Ending::kClose) return Transfer::kDataFailed;
  return s.announced && total < *s.announced ? Transfer::kDataFailed : Transfer::kComplete;
}

// How the transfer ends: a file that does not close whole fails a transfer that was whole.
Transfer Simulate(const Script& s, std::string* content) {
  Transfer received = Received(s, content);
  return received == Transfer::kComplete && s.close_fails ? Transfer::kLocalFailed : received;
}

// What the client must do with the script, and the control connection's bytes in the
// order the server sends them, each reply once the client has asked for it.
struct Expected {
  bool open = false;
  int entered = 0;
  bool download = false;
  std::vector<std::string> events;  // commands, and "<data closed>"
  // False once a reply to "CWD" could not be read: the walk goes on and the replies that
  // follow come out of step, so only what holds whatever was read is checked.
  bool exact = true;
  std::vector<Piece> stream;
  std::size_t groups = 0;
};

class Walk {
 public:
  explicit Walk(const Script& s) : s_(s) {}

  Expected Run() {
    if (!s_.resolves || !s_.control_connects) return std::move(e_);
    std::size_t lines = ftp::kMaxReplyLines;
    if (!Take(s_.greeting, &lines) || !Succeeds(s_.greeting)) return std::move(e_);
    const std::pair<const char*, const Group*> login[] = {
        {"USER u", &s_.user}, {"PASS Zunta2026ab!", &s_.pass}, {"TYPE I", &s_.type}};
    for (const auto& [command, reply] : login) {
      e_.events.push_back(command);
      lines = ftp::kMaxReplyLines;
      if (!Take(*reply, &lines) || !Succeeds(*reply)) return std::move(e_);
    }
    e_.open = true;
    const char* const directories[] = {"CWD install", "CWD zunta"};
    for (int i = 0; i < 2; ++i) {
      e_.events.push_back(directories[i]);
      lines = ftp::kMaxReplyLines;
      if (!Take(s_.cwd[i], &lines)) {
        e_.exact = false;
        break;
      }
      if (!Succeeds(s_.cwd[i])) break;
      ++e_.entered;
    }
    Download();
    e_.events.push_back("QUIT");
    Send(s_.quit);
    return std::move(e_);
  }

 private:
  void Download() {
    e_.events.push_back("PASV");
    std::size_t lines = ftp::kMaxReplyLines;
    if (!Take(s_.pasv, &lines) || !Succeeds(s_.pasv) || !s_.pasv_names_the_port) return;
    e_.events.push_back(std::string("RETR ") + kFile);
    if (!s_.data_connects) {
      Send(s_.retr);
      return;
    }
    lines = ftp::kMaxReplyLines;
    bool accepted = Take(s_.retr, &lines) && Succeeds(s_.retr);
    e_.events.push_back("<data closed>");
    if (!accepted) return;
    std::string content;
    Transfer transfer = Simulate(s_, &content);
    std::vector<bool> sent;
    for (const Group& g : s_.completion) sent.push_back(Send(g));
    if (transfer == Transfer::kLocalFailed) return;  // the completion is not read
    lines = ftp::kMaxReplyLines;
    bool completed = false;
    for (std::size_t i = 0; i < s_.completion.size(); ++i) {
      const Group& g = s_.completion[i];
      if (!sent[i] || !Readable(g, &lines)) break;
      if (!Preliminary(g)) {
        completed = Positive(g);
        break;
      }
    }
    e_.download = transfer == Transfer::kComplete && completed;
  }

  // The server sends the reply once the client has asked for it; false when it stopped
  // before this one.
  bool Send(const Group& g) {
    if (e_.groups == s_.groups_sent) return false;
    ++e_.groups;
    for (Piece piece : g.pieces) {
      piece.after_events = e_.events.size();
      e_.stream.push_back(std::move(piece));
    }
    return true;
  }

  bool Take(const Group& g, std::size_t* lines) { return Send(g) && Readable(g, lines); }

  const Script& s_;
  Expected e_;
};

ftp::testing::Faults FaultsOf(const Script& s) {
  ftp::testing::Faults f;
  f.resolve_fails = !s.resolves;
  f.control_refused = !s.control_connects;
  f.data_refused = !s.data_connects;
  f.create_fails = s.create_fails;
  f.write_fails_at = s.write_fails_at;
  f.close_fails = s.close_fails;
  return f;
}

// What the client asked of the system: the one host, the control connection to port 21
// within the time-out, the data connection to the same server under the system's own
// limit, nothing more; only the file it fetches, each one closed.
void CheckSystemCalls(const ScriptedSystem& system) {
  for (const std::string& host : system.resolved()) CHECK(host == "ftp.test");
  CHECK(system.resolved().size() <= 1);
  const auto& connects = system.connects();
  CHECK(connects.size() <= 2);
  for (const auto& c : connects) CHECK(c.address == ScriptedSystem::kAddress);
  if (!connects.empty()) CHECK(connects[0].port == 21 && connects[0].timeout_ms == kTimeoutMs);
  if (connects.size() == 2) CHECK(connects[1].timeout_ms < 0);
  for (const std::string& name : system.created()) CHECK(name == kFile);
  CHECK(system.created().size() <= 1);
  CHECK(system.open_files().empty() && system.unclosed_drops() == 0);
}

}  // namespace

std::string Quoted(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 32 && c < 127 && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out;
}

std::string Describe(const Script& s, const Expected& e) {
  std::string out = "control:\n";
  for (const Piece& p : e.stream) {
    out += "  +" + std::to_string(p.delay_ms) + "ms after " + std::to_string(p.after_events) +
           " events: " + Quoted(p.bytes) + "\n";
  }
  out += "data: " + std::to_string(s.data.size()) + " pieces";
  for (const Piece& p : s.data)
    out += " +" + std::to_string(p.delay_ms) + "ms/" + std::to_string(p.bytes.size());
  out += "\nexpected open " + std::to_string(e.open) + " entered " + std::to_string(e.entered) +
         " download " + std::to_string(e.download) + (e.exact ? "" : " (inexact)") + "\nevents:";
  for (const std::string& event : e.events) out += " [" + event + "]";
  return out;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const Script script = MakeScript(in);
  Expected expected = Walk(script).Run();
  story = Describe(script, expected);
  ScriptedSystem system(std::move(expected.stream), script.control_ending, script.data,
                        script.data_ending, kDataPort, kTimeoutMs, FaultsOf(script));
  std::string content;
  const Transfer transfer = Simulate(script, &content);

  ftp::Client client(ftp::ClientOptions{"ftp.test", 21, kTimeoutMs, "u", kPassword}, system);
  const bool opened = client.Open();
  story += "\nclient: " + client.last_error();
  CHECK(client.last_error().find(kPassword) == std::string::npos);
  CHECK(opened == expected.open);
  if (!opened) {
    CHECK(system.control().events() == expected.events);
    CHECK(system.files().empty());
    CheckSystemCalls(system);
    return 0;
  }
  int entered = 0;
  for (const char* directory : {"install", "zunta"}) {
    if (!client.ChangeDirectory(directory)) break;
    ++entered;
  }
  const bool downloaded = client.Download(kFile);
  story += "\nclient: " + client.last_error();
  CHECK(client.last_error().find(kPassword) == std::string::npos);
  CheckSystemCalls(system);
  CHECK(!(downloaded && script.close_fails));
  // Whole means every byte sent, in order, and nothing more; a failure leaves no file.
  auto file = system.files().find(kFile);
  if (downloaded) {
    CHECK(file != system.files().end());
    if (expected.exact) {
      CHECK(transfer == Transfer::kComplete && file->second == content);
    } else {
      std::string all;
      for (const Piece& piece : script.data) all += piece.bytes;
      CHECK(all.compare(0, file->second.size(), file->second) == 0);
    }
  } else {
    CHECK(file == system.files().end());
  }
  const std::int64_t closing = system.NowMs();
  client.Close();
  CHECK(system.NowMs() - closing <= kTimeoutMs);
  CHECK(client.last_error().find(kPassword) == std::string::npos);
  if (expected.exact) {
    CHECK(entered == expected.entered);
    CHECK(downloaded == expected.download);
    CHECK(system.control().events() == expected.events);
  }
  return 0;
}
