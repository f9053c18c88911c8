#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "runner/platform/paths.h"

namespace vosk::platform {

std::filesystem::path ResolveRoamingAppData() {
  // Only absolute locations count; a relative one would move with the current directory.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') return xdg;
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return std::filesystem::path(home) / ".config";
  return {};
}

std::filesystem::path Paths::ExecutablePath() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::filesystem::path(std::string(buf, static_cast<std::size_t>(n)));
}

std::filesystem::path Paths::SystemFolder() { return "/usr/bin"; }

}  // namespace vosk::platform
