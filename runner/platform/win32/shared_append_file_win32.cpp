#include <windows.h>

#include <chrono>
#include <mutex>

#include "runner/platform/shared_append_file.h"

namespace vosk::platform {

namespace {
// Appends through separate handles are only atomic where the file system makes them so (not on
// every redirected roaming folder, nor under wine), so this process's own lines take turns. The
// wait is bounded: a crash handler must never hang on a thread that died holding the turn.
std::timed_mutex g_append_turn;
}  // namespace

bool SharedAppendFile::Append(const std::filesystem::path& file, std::string_view bytes) {
  if (file.empty()) return false;
  std::unique_lock turn(g_append_turn, std::chrono::milliseconds(200));
  HANDLE h = CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  // Offset 0xFFFFFFFF:0xFFFFFFFF writes at the end of the file as one step, so a line from
  // another thread (or process) landing in between is never overwritten.
  OVERLAPPED at_end{};
  at_end.Offset = 0xFFFFFFFF;
  at_end.OffsetHigh = 0xFFFFFFFF;
  DWORD written = 0;
  BOOL ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, &at_end);
  ok = CloseHandle(h) && ok;
  return ok && written == bytes.size();
}

bool SharedAppendFile::Truncate(const std::filesystem::path& file) {
  if (file.empty()) return false;
  HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  return CloseHandle(h) != 0;
}

}  // namespace vosk::platform
