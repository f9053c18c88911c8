#pragma once
// One running copy of the program per machine: a named mutex on Windows, an flock()ed lock file
// elsewhere. The lock dies with the process, so a start after a crash works at once.
#include <string>
#include <string_view>

namespace vosk::platform {

class SingleInstance {
 public:
  // Tries to become the first instance under the given name (e.g. "Global\\VoskVPN-Singleton").
  // Any failure counts as "another instance runs".
  static SingleInstance Acquire(std::string_view name);

  SingleInstance(SingleInstance&& other) noexcept;
  SingleInstance& operator=(SingleInstance&& other) noexcept;
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;
  ~SingleInstance();  // closes the handle (the first instance keeps its object for the whole run)

  bool IsFirstInstance() const { return first_; }

  // Second start: shows, restores and focuses the running top-level window whose title is
  // `title`. False when no such window exists (or on systems without that notion).
  static bool ActivateRunningWindow(std::u16string_view title);
  // A modal information box without owner; on systems without one the text goes to stderr.
  static void ShowInformation(std::string_view caption_utf8, std::string_view text_utf8);

 private:
  SingleInstance() = default;
  bool first_ = false;
  void* handle_ = nullptr;  // HANDLE of the mutex
  int fd_ = -1;             // lock file
};

}  // namespace vosk::platform
