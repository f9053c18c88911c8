#include <windows.h>

#include "runner/platform/single_instance.h"
#include "runner/platform/win32/win32_util.h"

namespace vosk::platform {

// One mutex for the whole machine, whatever the data folder.
std::string SingleInstance::NameFor(std::string_view base, const std::filesystem::path&) { return std::string(base); }

std::filesystem::path SingleInstance::RuntimeFolder() { return {}; }

std::string SingleInstance::ActivationName(std::string_view name) {
  // A pipe name: the part of the mutex name after its namespace prefix.
  const auto slash = name.rfind('\\');
  return std::string(slash == std::string_view::npos ? name : name.substr(slash + 1)) + "-activate";
}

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

bool SingleInstance::ActivateRunningWindow(std::u16string_view window_class, std::u16string_view title) {
  if (window_class.empty()) return false;  // a null class would match any window with our title
  const std::wstring wide_class(reinterpret_cast<const wchar_t*>(window_class.data()), window_class.size());
  const std::wstring wide_title(reinterpret_cast<const wchar_t*>(title.data()), title.size());
  HWND window = FindWindowW(wide_class.c_str(), wide_title.c_str());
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
