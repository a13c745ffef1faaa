// Downloads one file into the current directory as the installer does: one connection,
// log-in, the directory walk, the transfer, "QUIT". Exit code 0 on success.
//   ftp_download HOST PORT USER PASSWORD FILE [DIRECTORY...]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/ftp/client.h"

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
  return downloaded ? 0 : 1;
}
