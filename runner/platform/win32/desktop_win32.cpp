/*
 * Small window services: a waker that posts a message to a window, a lookup of the top-level
 * window and a title bar that follows the light or dark app setting. The functions that take a
 * window answer a null handle with null or false.
 */
#include <windows.h>

#include "runner/platform/session_end.h"
#include "runner/platform/title_bar.h"
#include "runner/platform/waker.h"
#include "runner/platform/win32/win32_util.h"
#include "runner/platform/window_messages.h"

namespace vosk::platform {

namespace {
class WindowMessageWaker : public Waker {
 public:
  WindowMessageWaker(HWND window, UINT message) : window_(window), message_(message) {}
  // Posting only queues the message, so the caller does not wait for the window's thread to handle
  // it; false means it could not be queued.
  bool Wake() override { return PostMessageW(window_, message_, 0, 0) != FALSE; }

 private:
  HWND window_;
  UINT message_;
};
}  // namespace

std::unique_ptr<Waker> MakeWindowMessageWaker(NativeWindow window, std::uint32_t message) {
  if (!window) return nullptr;
  return std::make_unique<WindowMessageWaker>(static_cast<HWND>(window), message);
}

NativeWindow RootWindowOf(NativeWindow window) {
  if (!window) return nullptr;
  HWND root = GetAncestor(static_cast<HWND>(window), GA_ROOT);
  return root ? root : window;
}

bool ApplyTitleBarTheme(NativeWindow window) {
  // An unknown theme setting leaves the title bar as it is.
  const auto light = AppsUseLightTheme();
  if (!light || !window) return false;
  using DwmSetWindowAttributeFn = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
  static const auto set_attribute = win32::SystemProc<DwmSetWindowAttributeFn>(L"dwmapi.dll", "DwmSetWindowAttribute");
  if (!set_attribute) return false;
  constexpr DWORD kUseImmersiveDarkMode = 20;  // DWMWA_USE_IMMERSIVE_DARK_MODE
  const BOOL dark = *light ? FALSE : TRUE;
  return SUCCEEDED(set_attribute(static_cast<HWND>(window), kUseImmersiveDarkMode, &dark, sizeof dark));
}

// The session end arrives as WM_ENDSESSION through the top-level window.
bool InstallSessionEndWatcher(std::function<void()>) { return false; }

}  // namespace vosk::platform
