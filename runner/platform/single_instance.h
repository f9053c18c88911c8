#pragma once
// One running copy of the program: per machine on Windows (a named mutex), per user and data
// folder elsewhere (an flock()ed file in the user's runtime folder). The lock dies with the
// process, so a start after a crash works at once.
#include <filesystem>
#include <string>
#include <string_view>

namespace vosk::platform {

class SingleInstance {
 public:
  // The name a run on `data_folder` holds. Windows: `base` as it stands (one machine-wide
  // mutex). Elsewhere `base` with a hash of the folder, so a run on a data folder of its own (a
  // test, a second profile) never meets the user's own client.
  static std::string NameFor(std::string_view base, const std::filesystem::path& data_folder);
  // Tries to become the first instance under the given name (e.g. "Global\\VoskVPN-Singleton").
  // Any failure counts as "another instance runs".
  static SingleInstance Acquire(std::string_view name);
  // Where the lock files live outside Windows: $XDG_RUNTIME_DIR when it is ours and 0700, else
  // /tmp/vosk-<uid> (made 0700 and checked), else <roaming>/Vosk/run. Empty on Windows, or when
  // no private folder can be had.
  static std::filesystem::path RuntimeFolder();
  // The local-socket name a first instance listens on for a second start's "raise" where
  // windows can't be found by class: a path in the runtime folder, or a pipe name on Windows.
  static std::string ActivationName(std::string_view name);

  SingleInstance(SingleInstance&& other) noexcept;
  SingleInstance& operator=(SingleInstance&& other) noexcept;
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;
  ~SingleInstance();  // closes the handle (the first instance keeps its object for the whole run)

  bool IsFirstInstance() const { return first_; }

  // Second start: shows, restores and focuses the running top-level window of class
  // `window_class` titled `title` (both must match: another program's window may carry our
  // title). False when no such window exists (or on systems without that notion).
  static bool ActivateRunningWindow(std::u16string_view window_class, std::u16string_view title);
  // A modal information box without owner; on systems without one the text goes to stderr.
  static void ShowInformation(std::string_view caption_utf8, std::string_view text_utf8);

 private:
  SingleInstance() = default;
  bool first_ = false;
  void* handle_ = nullptr;  // HANDLE of the mutex
  int fd_ = -1;             // lock file
};

}  // namespace vosk::platform
