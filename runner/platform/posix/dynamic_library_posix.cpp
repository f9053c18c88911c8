/*
 * Loads shared libraries by absolute path and looks up their symbols, turning the loader's failure
 * text into the caller's error string, which is cleared on success.
 */
#include <dlfcn.h>

#include "runner/platform/dynamic_library.h"

namespace vosk::platform {

std::unique_ptr<DynamicLibrary> DynamicLibrary::Open(const std::filesystem::path& full_path, std::string& error) {
  if (full_path.empty() || !full_path.is_absolute()) {
    error = "not an absolute path";
    return nullptr;
  }
  // Drops any older loader error, so the text read after a failure belongs to this call.
  dlerror();
  // RTLD_NOW makes unresolved functions fail here rather than at their first call.
  void* handle = dlopen(full_path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* text = dlerror();
    error = text ? text : "unknown error";
    return nullptr;
  }
  error.clear();
  return std::unique_ptr<DynamicLibrary>(new DynamicLibrary(handle));
}

void* DynamicLibrary::Symbol(const char* name, std::string& error) const {
  dlerror();
  void* symbol = dlsym(handle_, name);
  if (!symbol) {
    const char* text = dlerror();
    error = text ? text : "symbol is null";
    return nullptr;
  }
  error.clear();
  return symbol;
}

std::string DynamicLibrary::FileName(const std::string& base) { return base + ".so"; }

}  // namespace vosk::platform
