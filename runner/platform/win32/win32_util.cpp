/*
 * Converts between UTF-8 and the UTF-16 of Windows calls, and loads system libraries by full path.
 * The pointer casts rely on wchar_t being 16 bits wide, as it is on Windows.
 */
#include "runner/platform/win32/win32_util.h"

#include "runner/platform/paths.h"
#include "runner/platform/text_encoding.h"

namespace vosk::platform::win32 {

std::wstring Widen(std::string_view utf8) {
  const std::u16string wide = Utf8ToUtf16(utf8);
  return std::wstring(reinterpret_cast<const wchar_t*>(wide.data()), wide.size());
}

std::string Narrow(const wchar_t* text, std::size_t length) {
  return Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text), length));
}

HMODULE LoadSystemLibrary(const wchar_t* file_name) {
  const std::filesystem::path path = Paths::SystemFolder() / file_name;
  // With this flag the library's own dependencies are looked up from its folder.
  return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

}  // namespace vosk::platform::win32
