// KVFTP: fetches one product file from the download server into the current directory,
// over an FTP connection of its own, and reports its own failures.
#include <cstdint>
#include <string>
#include <string_view>

#include "installer/installer.h"
#include "installer/main_window.h"
#include "installer/settings.h"
#include "platform/error/error.h"
#include "platform/ftp/client.h"
#include "platform/gui/gui.h"

namespace installer {
namespace {

// The download server's port, never taken from the server argument, and the limit of every
// wait on the network.
constexpr std::uint16_t kFtpPort = 21;
constexpr int kFtpTimeoutMs = 30000;

}  // namespace

bool KVFTP(std::string_view file_name, int mode, const std::vector<std::string>& directories,
           std::optional<std::string> server, std::optional<std::string> user,
           std::optional<std::string> password) {
  error::CallFrame frame("KVFTP");
  static_cast<void>(mode);  // always 0: the only transfer there is, a download
  ftp::Client client(ftp::ClientOptions{
      .host = server.value_or(settings::kFtpHost),
      .port = kFtpPort,
      .timeout_ms = kFtpTimeoutMs,
      .user = user.value_or(settings::kFtpUser),
      .password = password.value_or(settings::kFtpPassword),
  });

  SetStatus(" Status: Povezivanje na server. Molim sačekajte...");
  if (!client.Open()) {
    // No pump point and no "QUIT": the client drops the connection as it goes.
    ShowFailure("Ne postoji veza sa FTP serverom.");
    return false;
  }

  SetStatus(" Status: FTP prenos. Molim sačekajte...");
  // A refused directory ends the walk in silence; the download is tried where the server is.
  for (const std::string& directory : directories) {
    if (!client.ChangeDirectory(directory)) break;
  }
  const bool downloaded = client.Download(std::string(file_name));

  gui::WAITWINDOW();
  client.Close();

  if (!downloaded) {
    ShowFailure("Nije uspeo prenos fajla (" + std::string(file_name) + ") sa FTP servera.");
    return false;
  }
  SetStatus(" Status: FTP prenos je završen.");
  return true;
}

}  // namespace installer
