/*
 * Names, creates and checks the private folder used for the quit hand-off. Prepare must succeed
 * before the folder is used, as it applies IsPrivate to new and existing folders alike.
 */
#include <sys/stat.h>
#include <unistd.h>

#include "runner/platform/paths.h"
#include "runner/platform/quit_handoff.h"
#include "runner/platform/single_instance.h"
#include "runner/platform/system_error.h"

namespace vosk::platform {

std::filesystem::path QuitHandoff::Folder() {
  const auto runtime = SingleInstance::RuntimeFolder();
  const auto roaming = Paths::RoamingAppData();
  if (runtime.empty() || roaming.empty()) return {};
  // The hash part of the name keeps runs on different data folders apart.
  return runtime / SingleInstance::NameFor("vosk-handoff", roaming);
}

bool QuitHandoff::Prepare(const std::filesystem::path& folder, std::string* error) {
  if (folder.empty()) {
    if (error) *error = "no hand-off folder";
    return false;
  }
  // EEXIST is no failure yet: whatever holds the name must still pass the check below.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    if (error) *error = "mkdir: " + FormatLastSystemError();
    return false;
  }
  if (!IsPrivate(folder)) {
    if (error) *error = "the hand-off folder is not private: " + folder.string();
    return false;
  }
  return true;
}

bool QuitHandoff::IsPrivate(const std::filesystem::path& folder) {
  struct stat info {};
  // lstat does not follow links, so a symbolic link to a directory is refused.
  if (folder.empty() || ::lstat(folder.c_str(), &info) != 0) return false;
  // No bits for group or others: 0700 & 077 is 0, while 0750 & 077 leaves 050 and fails.
  return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

}  // namespace vosk::platform
