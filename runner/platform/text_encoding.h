#pragma once
// UTF-8 / UTF-16 conversion without any platform library.
#include <optional>
#include <string>
#include <string_view>

namespace vosk::platform {

// Strict: an unpaired surrogate gives std::nullopt.
std::optional<std::string> Utf16ToUtf8Strict(std::u16string_view text);
// Lenient: unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);
// Lenient: invalid UTF-8 sequences become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);

#ifdef _WIN32
// wchar_t is UTF-16 on Windows; these views let Win32 calls share the u16string values.
inline const wchar_t* AsWide(const std::u16string& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }
inline std::u16string FromWide(const wchar_t* s) {
  return s ? std::u16string(reinterpret_cast<const char16_t*>(s)) : std::u16string();
}
#endif

}  // namespace vosk::platform
