#include <windows.h>

#include "runner/platform/single_instance.h"
#include "runner/platform/win32/win32_util.h"

namespace vosk::platform {

SingleInstance SingleInstance::Acquire(std::string_view name) {
  SingleInstance instance;
  HANDLE mutex = CreateMutexW(nullptr, TRUE, win32::Widen(name).c_str());
  const DWORD error = GetLastError();
  instance.handle_ = mutex;
  // Creation failing for any reason counts as "already running".
  instance.first_ = mutex != nullptr && error != ERROR_ALREADY_EXISTS;
  return instance;
}

SingleInstance::~SingleInstance() {
  if (handle_) CloseHandle(handle_);
}

bool SingleInstance::ActivateRunningWindow(std::u16string_view title) {
  const std::wstring wide(reinterpret_cast<const wchar_t*>(title.data()), title.size());
  HWND window = FindWindowW(nullptr, wide.c_str());
  if (!window) return false;
  ShowWindow(window, SW_SHOW);  // also reveals a window hidden in the tray
  if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
  SetForegroundWindow(window);
  return true;
}

void SingleInstance::ShowInformation(std::string_view caption_utf8, std::string_view text_utf8) {
  MessageBoxW(nullptr, win32::Widen(text_utf8).c_str(), win32::Widen(caption_utf8).c_str(), MB_OK | MB_ICONINFORMATION);
}

}  // namespace vosk::platform
