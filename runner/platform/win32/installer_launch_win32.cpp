#include <windows.h>
#include <shellapi.h>

#include "runner/platform/installer_launch.h"
#include "runner/platform/system_error.h"

namespace vosk::platform {

OpenResult OpenWithDefaultProgram(const std::filesystem::path& file) {
  OpenResult result;
  const std::wstring path = file.wstring();
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    result.type = attributes == INVALID_FILE_ATTRIBUTES ? "GetFileAttributesW" : "not a file";
    result.message = attributes == INVALID_FILE_ATTRIBUTES ? FormatLastSystemError() : file.string();
    return result;
  }
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // Synchronous (the call returns once the program was started or refused), no error box of
  // the shell's own: the caller shows the failure.
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOCLOSEPROCESS;
  info.lpVerb = L"open";
  info.lpFile = path.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info)) {
    result.type = "ShellExecuteExW";
    result.message = FormatLastSystemError();
    return result;
  }
  if (info.hProcess) CloseHandle(info.hProcess);
  result.ok = true;
  return result;
}

}  // namespace vosk::platform
