#include "platform/ftp/client.h"

#include <memory>
#include <optional>
#include <vector>

#include "platform/ftp/os.h"
#include "platform/ftp/reply.h"

namespace ftp {
namespace {

// Large pieces keep system calls few; the buffer is all the memory a download takes.
constexpr std::size_t kPieceSize = 256 * 1024;

// Stands for the password wherever a server's text repeats it.
constexpr char kPasswordMark[] = "<password>";

}  // namespace

struct Client::State {
  State(ClientOptions o, System& s) : options(std::move(o)), system(s) {}

  ClientOptions options;
  System& system;
  std::unique_ptr<Connection> control;
  std::unique_ptr<Connection> data;
  std::optional<ReplyReader> replies;  // reads the control connection
  Ipv4 server = 0;                     // the address the control connection went to
  std::string error;

  // Sends "verb argument", or the verb alone for a command without an argument (null); a
  // failure names the verb, and the argument unless it is secret. A CR or LF in the argument
  // would end the line early and send a second command of the argument's choosing, so such
  // an argument is refused.
  bool Send(const char* verb, const std::string* argument = nullptr, bool secret = false) {
    if (argument && argument->find_first_of("\r\n") != std::string::npos) {
      error = std::string(verb) + ": argument holds a line break";
      return false;
    }
    std::string command = verb;
    if (argument) command += " " + *argument;
    const std::string line = command + "\r\n";
    std::string err;
    if (control->SendAll(line.data(), line.size(), options.timeout_ms, &err) != IoStatus::kOk) {
      error = (secret ? std::string(verb) : command) + ": " + err;
      return false;
    }
    return true;
  }

  // A server's line as a failure text quotes it. A server may repeat what it was sent, and
  // no failure text may hold the password.
  std::string ServerText(std::string line) const {
    const std::string& secret = options.password;
    if (secret.empty()) return line;
    for (std::size_t at = 0; (at = line.find(secret, at)) != std::string::npos;) {
      line.replace(at, secret.size(), kPasswordMark);
      at += sizeof kPasswordMark - 1;
    }
    return line;
  }

  // Reads one reply and judges it.
  bool Expect(const std::string& step, Reply* reply) {
    std::string err;
    if (!replies->Read(reply, &err)) {
      error = step + ": " + err;
      return false;
    }
    if (!reply->success()) {
      error = step + ": " + ServerText(reply->line);
      return false;
    }
    return true;
  }

  bool Command(const char* verb, const std::string* argument = nullptr, bool secret = false) {
    Reply reply;
    return Send(verb, argument, secret) && Expect(verb, &reply);
  }

  // The reply that ends a transfer. Marks and restarts may come first; only a positive
  // completion says that the server sent the whole file.
  bool Completed(const std::string& step) {
    Reply reply;
    std::string err;
    if (!replies->ReadFinal(&reply, &err)) {
      error = step + ": " + err;
      return false;
    }
    if (!reply.positive_completion()) {
      error = step + ": " + ServerText(reply.line);
      return false;
    }
    return true;
  }

  enum class Transfer { kComplete, kDataFailed, kLocalFailed };
  // Reads the data connection into *file, which it makes once the first read returns.
  Transfer Receive(const std::string& file_name, std::optional<std::uint64_t> size,
                   std::unique_ptr<OutputFile>* file);
};

Client::Client(ClientOptions options, System& system)
    : state_(std::make_unique<State>(std::move(options), system)) {}

Client::~Client() = default;

const std::string& Client::last_error() const { return state_->error; }

bool Client::Open() {
  State& s = *state_;
  std::string err;
  if (!s.system.ResolveIpv4(s.options.host, &s.server, &err) ||
      !(s.control = s.system.Connect(s.server, s.options.port, s.options.timeout_ms, &err))) {
    s.error = "control connection: " + err;
    return false;
  }
  s.replies.emplace(s.control.get(), &s.system, s.options.timeout_ms);
  Reply greeting;
  return s.Expect("greeting", &greeting) && s.Command("USER", &s.options.user) &&
         s.Command("PASS", &s.options.password, true) && s.Command("TYPE I");
}

bool Client::ChangeDirectory(const std::string& name) { return state_->Command("CWD", &name); }

bool Client::Download(const std::string& file_name) {
  State& s = *state_;
  Reply pasv;
  if (!s.Send("PASV") || !s.Expect("PASV", &pasv)) return false;
  std::optional<std::uint16_t> port = ParsePassivePort(pasv.line);
  if (!port) {
    s.error = "PASV: no address in " + s.ServerText(pasv.line);
    return false;
  }
  if (!s.Send("RETR", &file_name)) return false;
  // The data connection goes to the server of the control connection whatever address the
  // reply names, so that no server can direct the client to another host.
  std::string err;
  if (!(s.data = s.system.Connect(s.server, *port, -1, &err))) {
    s.error = "data connection: " + err;
    return false;
  }
  Reply retr;
  if (!s.Expect("RETR " + file_name, &retr)) {
    s.data.reset();
    return false;
  }
  std::unique_ptr<OutputFile> file;
  State::Transfer transfer = s.Receive(file_name, ParseAnnouncedSize(retr.line), &file);
  s.data.reset();
  const bool created = file != nullptr;
  if (created) {
    // A write that the system does behind (a network folder, a quota) fails only here, so
    // the file counts as written only once it closed. Closed before it may be erased too:
    // Windows erases no file that is still open.
    std::string err;
    if (!file->Close(&err) && transfer == State::Transfer::kComplete) {
      s.error = "local file: " + err;
      transfer = State::Transfer::kLocalFailed;
    }
    file.reset();
  }
  bool whole = false;
  if (transfer != State::Transfer::kLocalFailed) {
    // Also after a failed data connection the completion reply is read, so that the
    // control connection stays in step for "QUIT".
    std::string failure = s.error;
    bool completed = s.Completed("completion of RETR " + file_name);
    whole = transfer == State::Transfer::kComplete && completed;
    if (transfer == State::Transfer::kDataFailed) s.error = failure;
  }
  // A file cut short must not stay behind: a later run would take it as installed.
  if (!whole && created) s.system.RemoveOutput(file_name);
  return whole;
}

Client::State::Transfer Client::State::Receive(const std::string& file_name,
                                               std::optional<std::uint64_t> size,
                                               std::unique_ptr<OutputFile>* file) {
  std::vector<char> piece(kPieceSize);
  std::uint64_t total = 0;
  for (;;) {
    std::size_t want = piece.size();
    if (size && *size - total < want) want = static_cast<std::size_t>(*size - total);
    std::size_t got = 0;
    std::string err;
    IoStatus status = data->Receive(piece.data(), want, &got, options.timeout_ms, &err);
    // The file is made once the first read returns, so that an accepted transfer always
    // makes one, even when no byte arrives.
    if (!*file) {
      std::string create_err;
      if (!(*file = system.CreateOutput(file_name, &create_err))) {
        error = "local file: " + create_err;
        return Transfer::kLocalFailed;
      }
    }
    if (status == IoStatus::kClosed) {
      if (size && total < *size) {
        error = "data connection closed after " + std::to_string(total) + " of " +
                std::to_string(*size) + " bytes";
        return Transfer::kDataFailed;
      }
      return Transfer::kComplete;
    }
    if (status != IoStatus::kOk) {
      error = "data connection after " + std::to_string(total) + " bytes: " + err;
      return Transfer::kDataFailed;
    }
    if (!(*file)->Write(piece.data(), got, &err)) {
      error = "local file: " + err;
      return Transfer::kLocalFailed;
    }
    total += got;
    if (size && total == *size) return Transfer::kComplete;
  }
}

void Client::Close() {
  State& s = *state_;
  s.data.reset();
  if (!s.control) return;
  Reply reply;
  std::string err;
  if (s.Send("QUIT")) s.replies->ReadWithin(s.options.timeout_ms, &reply, &err);
  s.replies.reset();
  s.control.reset();
}

}  // namespace ftp
