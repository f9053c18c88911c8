#include <windows.h>

#include "runner/platform/process_info.h"

namespace vosk::platform {

std::uint32_t CurrentProcessId() { return GetCurrentProcessId(); }
std::uint64_t TickCount64() { return GetTickCount64(); }

LocalTimeOfDay CurrentLocalTimeOfDay() {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  return LocalTimeOfDay{t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
}

}  // namespace vosk::platform
