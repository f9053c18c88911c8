/*
 * Answers basic questions about the running process: its id, the tick count, the local time and
 * its arguments.
 */
#include <windows.h>
#include <shellapi.h>

#include "runner/platform/process_info.h"
#include "runner/platform/text_encoding.h"

namespace vosk::platform {

std::uint32_t CurrentProcessId() { return GetCurrentProcessId(); }
std::uint64_t TickCount64() { return GetTickCount64(); }

// The process heap is one for every thread already.
void LimitHeapArenas() {}

LocalTimeOfDay CurrentLocalTimeOfDay() {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  return LocalTimeOfDay{t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
}

std::vector<std::u16string> ArgumentsAfterProgram(int, char**) {
  std::vector<std::u16string> out;
  int count = 0;
  // The wide command line is split afresh, so arguments keep characters that a narrow argv could
  // lose. The result is one block, freed by a single LocalFree.
  LPWSTR* split = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!split) return out;
  for (int i = 1; i < count; ++i) out.push_back(FromWide(split[i]));
  LocalFree(split);
  return out;
}

}  // namespace vosk::platform
