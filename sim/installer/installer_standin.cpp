// Stands in for the client's update installer: it does what the real one does first, asking the
// running client to quit by creating the request file in the hand-off folder, and leaves a mark
// beside itself ("<its own path>.started") so that a test can tell that it ran. It installs
// nothing.
#include <cstdio>
#include <fstream>
#include <system_error>

#include "runner/platform/paths.h"
#include "runner/platform/quit_handoff.h"

int main() {
  using vosk::platform::Paths;
  using vosk::platform::QuitHandoff;
  const auto self = Paths::ExecutablePath();
  if (!self.empty()) {
    std::ofstream mark(self.string() + ".started", std::ios::binary | std::ios::trunc);
    mark << "started\n";
  }
  const auto folder = QuitHandoff::Folder();
  if (folder.empty()) {
    std::fprintf(stderr, "installer stand-in: no hand-off folder\n");
    return 1;
  }
  std::ofstream request(folder / QuitHandoff::kFileName, std::ios::binary | std::ios::trunc);
  if (!request) {
    std::fprintf(stderr, "installer stand-in: cannot write the quit request in %s\n", folder.string().c_str());
    return 1;
  }
  request << "quit\n";
  std::fprintf(stderr, "installer stand-in: quit requested\n");
  return 0;
}
