#pragma once
// A shared library loaded by its full path (never by bare name: the host may run elevated, and
// the search order would let any folder on it supply the file).
#include <filesystem>
#include <memory>
#include <string>

namespace vosk::platform {

class DynamicLibrary {
 public:
  // LoadLibraryExW with LOAD_WITH_ALTERED_SEARCH_PATH / dlopen(RTLD_NOW). A relative path is
  // refused. On failure returns null and `error` holds the system's text for the reason.
  static std::unique_ptr<DynamicLibrary> Open(const std::filesystem::path& full_path, std::string& error);

  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;
  // The library stays mapped: code from it may still run on other threads at exit.
  ~DynamicLibrary() = default;

  // Null and the system's text in `error` when the export is missing.
  void* Symbol(const char* name, std::string& error) const;
  void* native_handle() const { return handle_; }

  // File name of the platform's shared libraries: "<base>.dll" / "<base>.so".
  static std::string FileName(const std::string& base);

 private:
  explicit DynamicLibrary(void* handle) : handle_(handle) {}
  void* handle_ = nullptr;
};

}  // namespace vosk::platform
