/*
 * Asks Windows for the roaming data folder, the running program's path and the system folder; the
 * first two come back empty on failure, the last falls back to a fixed path.
 */
#include <shlobj.h>
#include <windows.h>

#include <vector>

#include "runner/platform/paths.h"

namespace vosk::platform {

std::filesystem::path ResolveRoamingAppData() {
  PWSTR folder = nullptr;
  std::filesystem::path result;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &folder)) && folder) {
    result = folder;
  }
  CoTaskMemFree(folder);
  return result;
}

std::filesystem::path Paths::ExecutablePath() {
  std::vector<wchar_t> buf(MAX_PATH);
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return {};
    // A result as long as the buffer means the path was cut, so the buffer doubles from 260 up to
    // 33280 before giving up.
    if (n < buf.size()) return std::filesystem::path(std::wstring(buf.data(), n));
    if (buf.size() >= 32768) return {};
    buf.resize(buf.size() * 2);
  }
}

std::filesystem::path Paths::SystemFolder() {
  wchar_t buf[MAX_PATH];
  UINT n = GetSystemDirectoryW(buf, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return L"C:\\Windows\\System32";
  return std::filesystem::path(std::wstring(buf, n));
}

}  // namespace vosk::platform
