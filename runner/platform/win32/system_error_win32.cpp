/*
 * Wraps the calling thread's last Win32 error and turns codes into UTF-8 text. The next API call
 * may replace that code, so read it straight after the failure.
 */
#include <windows.h>

#include "runner/platform/system_error.h"
#include "runner/platform/win32/win32_util.h"

namespace vosk::platform {

std::uint32_t LastSystemError() { return GetLastError(); }
void SetLastSystemError(std::uint32_t code) { SetLastError(code); }

std::string FormatSystemError(std::uint32_t code) {
  // Zero gives an empty string, not the system's success text.
  if (code == 0) return {};
  wchar_t* text = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPWSTR>(&text), 0,
                           nullptr);
  std::string result;
  if (n > 0 && text) {
    while (n > 0 && (text[n - 1] == L'\r' || text[n - 1] == L'\n')) --n;
    result = win32::Narrow(text, n);
  }
  if (text) LocalFree(text);
  // A code without a system message comes back as its decimal number.
  return result.empty() ? std::to_string(code) : result;
}

std::string FormatLastSystemError() { return FormatSystemError(LastSystemError()); }

}  // namespace vosk::platform
