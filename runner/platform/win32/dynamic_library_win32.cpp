/*
 * Loads a library from its full path and looks up its functions by name. Open and Symbol return
 * null with a system message in error, and clear error on success.
 */
#include <windows.h>

#include "runner/platform/dynamic_library.h"
#include "runner/platform/system_error.h"

namespace vosk::platform {

std::unique_ptr<DynamicLibrary> DynamicLibrary::Open(const std::filesystem::path& full_path, std::string& error) {
  // The altered search path flag used below is defined only for absolute paths, so a relative one
  // is refused before the loader sees it.
  if (full_path.empty() || !full_path.is_absolute()) {
    error = FormatSystemError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The library's own dependencies are looked for in its folder first.
  HMODULE module = LoadLibraryExW(full_path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module) {
    error = FormatSystemError(GetLastError());
    return nullptr;
  }
  error.clear();
  return std::unique_ptr<DynamicLibrary>(new DynamicLibrary(module));
}

void* DynamicLibrary::Symbol(const char* name, std::string& error) const {
  FARPROC proc = GetProcAddress(static_cast<HMODULE>(handle_), name);
  if (!proc) {
    error = FormatSystemError(GetLastError());
    return nullptr;
  }
  error.clear();
  return reinterpret_cast<void*>(proc);
}

std::string DynamicLibrary::FileName(const std::string& base) { return base + ".dll"; }

}  // namespace vosk::platform
