#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include "runner/platform/file_replace.h"

namespace vosk::platform {

namespace {
bool SyncPath(const std::filesystem::path& path, int flags) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}
}  // namespace

bool FlushFileToDisk(const std::filesystem::path& file) { return SyncPath(file, O_RDONLY); }

bool ReplaceFileDurably(const std::filesystem::path& from, const std::filesystem::path& to, std::uint32_t& error) {
  // The data first, so the rename can never publish a file whose blocks are not yet written.
  SyncPath(from, O_RDONLY);
  if (::rename(from.c_str(), to.c_str()) != 0) {
    error = static_cast<std::uint32_t>(errno);
    return false;
  }
  auto folder = to.parent_path();
  SyncPath(folder.empty() ? std::filesystem::path(".") : folder, O_RDONLY | O_DIRECTORY);
  return true;
}

bool MoveFileNoReplace(const std::filesystem::path& from, const std::filesystem::path& to, std::uint32_t& error) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EINVAL || errno == ENOSYS) {
    // File systems without RENAME_NOREPLACE: link() fails when the target exists, just the same.
    if (::link(from.c_str(), to.c_str()) == 0) {
      ::unlink(from.c_str());
      return true;
    }
  }
  error = static_cast<std::uint32_t>(errno);
  return false;
}

}  // namespace vosk::platform
