/*
 * Passes an installer's path to the platform's default-program opener and turns its outcome into a
 * Result, through one launcher shared by the whole process.
 */
#include "app/shell/update/installer_launcher.h"

#include "runner/platform/installer_launch.h"

#include <filesystem>

namespace vosk {
namespace {

class PlatformInstallerLauncher final : public InstallerLauncher {
 public:
  Result open(const QString& path) override {
    // The UTF-16 form keeps non-ASCII folder names intact on Windows.
    const platform::OpenResult opened = platform::OpenWithDefaultProgram(std::filesystem::path(path.toStdU16String()));
    return Result{opened.ok, QString::fromStdString(opened.type), QString::fromStdString(opened.message)};
  }
};

}  // namespace

InstallerLauncher& InstallerLauncher::platform() {
  static PlatformInstallerLauncher launcher;
  return launcher;
}

}  // namespace vosk
