/*
 * Keeps the last system error in errno behind unsigned codes and turns a code into text, with the
 * decimal number as the fallback.
 */
#include <cerrno>
#include <cstring>

#include "runner/platform/system_error.h"

namespace vosk::platform {

std::uint32_t LastSystemError() { return static_cast<std::uint32_t>(errno); }
void SetLastSystemError(std::uint32_t code) { errno = static_cast<int>(code); }

std::string FormatSystemError(std::uint32_t code) {
  if (code == 0) return {};
  char buf[256];
  // GNU strerror_r returns the text (possibly not in buf).
  const char* text = strerror_r(static_cast<int>(code), buf, sizeof buf);
  if (!text || !*text) return std::to_string(code);
  // The std::string is built before buf goes out of scope.
  return text;
}

std::string FormatLastSystemError() { return FormatSystemError(LastSystemError()); }

}  // namespace vosk::platform
