// Downloads one file into the current directory as the installer does: one connection,
// log-in, the directory walk, the transfer, "QUIT". Exit code 0 on success. Prints its
// peak resident memory at the end.
//   ftp_download HOST PORT USER PASSWORD FILE [DIRECTORY...]
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/ftp/client.h"

// The high-water mark of this program's own memory. Not getrusage: its maximum also
// counts the process that started this one, from before the exec.
std::string PeakResident() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return line.substr(6);
  }
  return " unknown";
}

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: %s HOST PORT USER PASSWORD FILE [DIRECTORY...]\n", argv[0]);
    return 2;
  }
  ftp::Client client(ftp::ClientOptions{argv[1], static_cast<std::uint16_t>(std::atoi(argv[2])),
                                        30000, argv[3], argv[4]});
  if (!client.Open()) {
    std::fprintf(stderr, "open: %s\n", client.last_error().c_str());
    return 1;
  }
  for (int i = 6; i < argc; ++i) {
    if (!client.ChangeDirectory(argv[i])) break;
  }
  bool downloaded = client.Download(argv[5]);
  if (!downloaded) std::fprintf(stderr, "download: %s\n", client.last_error().c_str());
  client.Close();
  std::printf("peak resident memory:%s\n", PeakResident().c_str());
  return downloaded ? 0 : 1;
}
