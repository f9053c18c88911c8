/*
 * Supplies the host's folders by deriving them from per-system lookups. The roaming folder can be
 * replaced at run time through one mutex-guarded override, which is consulted afresh on each call.
 */
#include "runner/platform/paths.h"

#include <mutex>
#include <system_error>

namespace vosk::platform {

namespace {
std::mutex g_override_mutex;
std::optional<std::filesystem::path> g_roaming_override;
}  // namespace

// Implemented per system.
std::filesystem::path ResolveRoamingAppData();

std::filesystem::path Paths::RoamingAppData() {
  {
    // The lock is held only while the override is copied out; the system lookup below runs without
    // it.
    std::lock_guard lock(g_override_mutex);
    if (g_roaming_override) return *g_roaming_override;
  }
  return ResolveRoamingAppData();
}

void Paths::SetRoamingAppDataOverride(std::optional<std::filesystem::path> path) {
  std::lock_guard lock(g_override_mutex);
  g_roaming_override = std::move(path);
}

std::filesystem::path Paths::ExecutableFolder() {
  auto exe = ExecutablePath();
  return exe.empty() ? exe : exe.parent_path();
}

std::filesystem::path Paths::EnsureFolderChain(const std::filesystem::path& base,
                                               std::initializer_list<const char*> parts) {
  if (base.empty()) return {};
  std::filesystem::path folder = base;
  for (const char* part : parts) {
    folder /= part;
    // The error_code overload keeps a failed creation from throwing. With base /a and parts x, y
    // this makes /a/x, then /a/x/y, and returns the latter even if neither could be created.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
  }
  return folder;
}

}  // namespace vosk::platform
