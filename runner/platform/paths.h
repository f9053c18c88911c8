#pragma once
// Where the host finds its own files and the operating system's folders.
#include <filesystem>
#include <optional>

namespace vosk::platform {

class Paths {
 public:
  // The per-user roaming data folder (what %APPDATA% names on Windows, $XDG_CONFIG_HOME or
  // ~/.config elsewhere). Empty when it cannot be resolved.
  static std::filesystem::path RoamingAppData();
  // Full path of the running program and its folder. Empty when the module path can't be read.
  static std::filesystem::path ExecutablePath();
  static std::filesystem::path ExecutableFolder();
  // Folder of the operating system's own tools and libraries (System32 on Windows, /usr/bin
  // elsewhere). Tools are always started from here by absolute path.
  static std::filesystem::path SystemFolder();

  // Appends each part to base and creates every folder on the way (failures ignored, as a
  // missing folder only costs the file that would have gone there). Empty base gives empty.
  static std::filesystem::path EnsureFolderChain(const std::filesystem::path& base,
                                                 std::initializer_list<const char*> parts);

  // Tests point the roaming folder elsewhere; std::nullopt removes the override. An override
  // holding an empty path makes the roaming folder unresolvable.
  static void SetRoamingAppDataOverride(std::optional<std::filesystem::path> path);
};

}  // namespace vosk::platform
