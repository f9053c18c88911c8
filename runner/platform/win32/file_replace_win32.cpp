/*
 * Moves and flushes files, reporting success as a bool; the two moves also set error to the system
 * code, but only on failure.
 */
#include <windows.h>

#include "runner/platform/file_replace.h"

namespace vosk::platform {

bool ReplaceFileDurably(const std::filesystem::path& from, const std::filesystem::path& to, std::uint32_t& error) {
  // Write-through holds the call until the move has reached the disk.
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = GetLastError();
    return false;
  }
  return true;
}

bool MoveFileNoReplace(const std::filesystem::path& from, const std::filesystem::path& to, std::uint32_t& error) {
  // Without flags the move fails when the target exists, and also across volumes, as copying is
  // not allowed.
  if (!MoveFileExW(from.c_str(), to.c_str(), 0)) {
    error = GetLastError();
    return false;
  }
  return true;
}

bool FlushFileToDisk(const std::filesystem::path& file) {
  HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const BOOL ok = FlushFileBuffers(h);
  CloseHandle(h);
  return ok != FALSE;
}

}  // namespace vosk::platform
