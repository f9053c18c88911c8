#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "runner/platform/paths.h"
#include "runner/platform/single_instance.h"

namespace vosk::platform {

namespace {

// A folder only we can enter: ours, a real folder (not a link), no access for group or others.
bool IsPrivateFolder(const std::filesystem::path& folder) {
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

std::filesystem::path PrivateFolder(const std::filesystem::path& folder) {
  if (folder.empty()) return {};
  ::mkdir(folder.c_str(), 0700);  // an existing one is checked below like a new one
  return IsPrivateFolder(folder) ? folder : std::filesystem::path();
}

// Characters outside [A-Za-z0-9.-] become '_', so a name can't leave its folder.
std::string SafeName(std::string_view name) {
  std::string safe;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
    safe.push_back(ok ? c : '_');
  }
  return safe;
}

std::filesystem::path RuntimeFile(std::string_view name, const char* suffix) {
  const auto folder = SingleInstance::RuntimeFolder();
  if (folder.empty()) return {};
  return folder / ("vosk-instance-" + SafeName(name) + suffix);
}

}  // namespace

std::filesystem::path SingleInstance::RuntimeFolder() {
  // The session's own runtime folder when it is what it should be; without one, a private
  // folder of ours in /tmp, and when even that is taken by someone else, the roaming folder.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
    if (IsPrivateFolder(runtime)) return runtime;
  }
  if (auto tmp = PrivateFolder("/tmp/vosk-" + std::to_string(::getuid())); !tmp.empty()) return tmp;
  const auto roaming = Paths::RoamingAppData();
  if (roaming.empty()) return {};
  Paths::EnsureFolderChain(roaming, {"Vosk"});
  return PrivateFolder(roaming / "Vosk" / "run");
}

std::string SingleInstance::NameFor(std::string_view base, const std::filesystem::path& data_folder) {
  // FNV-1a over the folder's path: stable across runs and short enough for a socket path.
  std::uint64_t hash = 1469598103934665603ull;
  for (unsigned char c : data_folder.string()) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  char suffix[17];
  std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(hash));
  return std::string(base) + "-" + suffix;
}

std::string SingleInstance::ActivationName(std::string_view name) { return RuntimeFile(name, ".sock").string(); }

SingleInstance SingleInstance::Acquire(std::string_view name) {
  SingleInstance instance;
  const auto file = RuntimeFile(name, ".lock");
  if (file.empty()) return instance;  // any failure counts as "already running"
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return instance;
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

bool SingleInstance::ActivateRunningWindow(std::u16string_view, std::u16string_view) { return false; }

void SingleInstance::ShowInformation(std::string_view caption_utf8, std::string_view text_utf8) {
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(caption_utf8.size()), caption_utf8.data(),
               static_cast<int>(text_utf8.size()), text_utf8.data());
}

}  // namespace vosk::platform
