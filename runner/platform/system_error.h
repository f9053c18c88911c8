#pragma once
// The operating system's last error and its text.
#include <cstdint>
#include <string>

namespace vosk::platform {

// GetLastError() on Windows, errno elsewhere.
std::uint32_t LastSystemError();
void SetLastSystemError(std::uint32_t code);
// The system's message for the code in the user's language, trailing CR/LF removed; the code
// in decimal when the system has no text; empty for 0.
std::string FormatSystemError(std::uint32_t code);
// FormatSystemError(LastSystemError()).
std::string FormatLastSystemError();

}  // namespace vosk::platform
