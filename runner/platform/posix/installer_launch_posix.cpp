#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "runner/platform/installer_launch.h"
#include "runner/platform/system_error.h"

extern char** environ;

namespace vosk::platform {

OpenResult OpenWithDefaultProgram(const std::filesystem::path& file) {
  OpenResult result;
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) {
    result.type = "stat";
    result.message = FormatLastSystemError();
    return result;
  }
  if (!S_ISREG(info.st_mode)) {
    result.type = "not a file";
    result.message = file.string();
    return result;
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Its own session: the installer outlives us and is not hit by signals meant for our group.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  std::string path = file.string();
  char* argv[] = {path.data(), nullptr};
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, path.c_str(), nullptr, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  if (rc != 0) {
    result.type = "posix_spawn";
    result.message = FormatSystemError(static_cast<std::uint32_t>(rc));
    return result;
  }
  // Reaped in the background, so that a run that goes on after the start leaves no zombie.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  result.ok = true;
  return result;
}

}  // namespace vosk::platform
