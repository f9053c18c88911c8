#pragma once
// Small helpers shared by the Win32 implementations.
#include <windows.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace vosk::platform::win32 {

std::wstring Widen(std::string_view utf8);
std::string Narrow(const wchar_t* text, std::size_t length);
inline std::string Narrow(const std::wstring& text) { return Narrow(text.data(), text.size()); }

// A system library by full path from the System32 folder (never through the search order).
HMODULE LoadSystemLibrary(const wchar_t* file_name);

template <class Fn>
Fn SystemProc(const wchar_t* library, const char* name) {
  HMODULE module = LoadSystemLibrary(library);
  return module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

}  // namespace vosk::platform::win32
