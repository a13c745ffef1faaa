// Test tool: one download as the installer makes it, with the results of each step and the
// time the whole conversation took on standard output, so that the Windows build of the
// client can be tried under Wine.
//   fetch_tool HOST PORT TIMEOUT_MS USER PASSWORD FILE [DIRECTORY...]
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/ftp/client.h"

int main(int argc, char** argv) {
  if (argc < 7) {
    std::fprintf(stderr, "usage: %s HOST PORT TIMEOUT_MS USER PASSWORD FILE [DIRECTORY...]\n",
                 argv[0]);
    return 2;
  }
  ftp::Client client(ftp::ClientOptions{argv[1], static_cast<std::uint16_t>(std::atoi(argv[2])),
                                        std::atoi(argv[3]), argv[4], argv[5]});
  const auto start = std::chrono::steady_clock::now();
  bool opened = client.Open();
  std::printf("open %d\n", opened ? 1 : 0);
  if (opened) {
    int entered = 0;
    for (int i = 7; i < argc && client.ChangeDirectory(argv[i]); ++i) ++entered;
    std::printf("entered %d\n", entered);
    bool downloaded = client.Download(argv[6]);
    std::printf("download %d\n", downloaded ? 1 : 0);
    if (!downloaded) std::printf("error %s\n", client.last_error().c_str());
    client.Close();
  } else {
    std::printf("error %s\n", client.last_error().c_str());
  }
  const auto elapsed = std::chrono::steady_clock::now() - start;
  std::printf("elapsed_ms %lld\n",
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
  return 0;
}
