#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>

#include "runner/platform/single_instance.h"

namespace vosk::platform {

namespace {
// A machine-wide name ("Global\\...") becomes a lock file in /tmp; characters outside
// [A-Za-z0-9._-] become '_' so the name can't leave that folder.
std::string LockFilePath(std::string_view name) {
  std::string safe;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
    safe.push_back(ok ? c : '_');
  }
  return "/tmp/vosk-instance-" + safe + ".lock";
}
}  // namespace

SingleInstance SingleInstance::Acquire(std::string_view name) {
  SingleInstance instance;
  int fd = ::open(LockFilePath(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return instance;  // any failure counts as "already running"
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return instance;
  }
  instance.fd_ = fd;
  instance.first_ = true;
  return instance;
}

SingleInstance::~SingleInstance() {
  if (fd_ >= 0) ::close(fd_);
}

bool SingleInstance::ActivateRunningWindow(std::u16string_view) { return false; }

void SingleInstance::ShowInformation(std::string_view caption_utf8, std::string_view text_utf8) {
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(caption_utf8.size()), caption_utf8.data(),
               static_cast<int>(text_utf8.size()), text_utf8.data());
}

}  // namespace vosk::platform
