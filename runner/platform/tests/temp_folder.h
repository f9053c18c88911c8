/*
 * Creates a uniquely named folder under the system's temporary folder and removes it with all its
 * content on destruction. Copying is deleted because two owners would remove the same folder.
 */
#pragma once
// A fresh folder per test, removed afterwards.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>

#include "runner/platform/process_info.h"

namespace vosk::platform::testing {

class TempFolder {
 public:
  TempFolder() {
    // Shared by all objects in the process, so two folders made within the same clock tick still
    // differ.
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("vosk-host-test-" + std::to_string(CurrentProcessId()) + "-" + std::to_string(counter++) + "-" +
             std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 1000000));
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    // With an error code a failed removal does not throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace vosk::platform::testing
