/*
 * Appends to or empties a file, opening and closing it on each call so that no descriptor is kept
 * between calls.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "runner/platform/shared_append_file.h"

namespace vosk::platform {

bool SharedAppendFile::Append(const std::filesystem::path& file, std::string_view bytes) {
  if (file.empty()) return false;
  // O_APPEND moves to the end atomically with each write, so concurrent lines never overlap.
  int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  ssize_t n;
  // Only an interrupted write that wrote nothing is retried.
  do {
    n = ::write(fd, bytes.data(), bytes.size());
  } while (n < 0 && errno == EINTR);
  // A short write counts as failure, though its bytes stay in the file; the rest isn't sent
  // separately, since another writer's line could land between.
  bool ok = n == static_cast<ssize_t>(bytes.size());
  if (::close(fd) != 0) ok = false;
  return ok;
}

bool SharedAppendFile::Truncate(const std::filesystem::path& file) {
  if (file.empty()) return false;
  int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  return ::close(fd) == 0;
}

}  // namespace vosk::platform
