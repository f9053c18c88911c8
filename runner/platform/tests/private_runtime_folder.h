#pragma once
// Outside Windows: a runtime folder of the test's own (XDG_RUNTIME_DIR, 0700), so the lock
// files a test takes land there and not beside the user's own client's.
#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "runner/platform/tests/temp_folder.h"

namespace vosk::platform::testing {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// A fresh 0700 folder named by XDG_RUNTIME_DIR for as long as the object lives.
class PrivateRuntimeFolder {
 public:
  PrivateRuntimeFolder() : path_(dir_.path() / "run"), env_("XDG_RUNTIME_DIR", Made(path_)) {}
  const std::filesystem::path& path() const { return path_; }

 private:
  static const char* Made(const std::filesystem::path& folder) {
    std::filesystem::create_directory(folder);
    ::chmod(folder.c_str(), 0700);
    return folder.c_str();
  }
  TempFolder dir_;
  std::filesystem::path path_;
  ScopedEnv env_;
};

}  // namespace vosk::platform::testing
