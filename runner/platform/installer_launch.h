#pragma once
// Starting a downloaded installer. On Windows the file is opened the way Explorer would open it
// (the shell's association for the file, through ShellExecuteExW with the verb "open"), so that
// the installer's own manifest asks for elevation. Elsewhere the file itself is run as a program,
// detached from us, with no arguments and no shell in between.
#include <filesystem>
#include <string>

namespace vosk::platform {

struct OpenResult {
  bool ok = false;
  std::string type;     // what failed ("ShellExecuteExW", "posix_spawn", "not a file", ...)
  std::string message;  // the system's text for the failure
};

OpenResult OpenWithDefaultProgram(const std::filesystem::path& file);

}  // namespace vosk::platform
