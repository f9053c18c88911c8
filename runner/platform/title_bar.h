#pragma once
// Dark or light title bar following the user's app mode.
#include <optional>

#include "runner/platform/window_messages.h"

namespace vosk::platform {

// The DWORD "AppsUseLightTheme" under HKCU
// "Software\Microsoft\Windows\CurrentVersion\Themes\Personalize": true for light, false for dark, std::nullopt when it can't be read.
std::optional<bool> AppsUseLightTheme();
// Sets DWMWA_USE_IMMERSIVE_DARK_MODE to (value == 0) when the value can be read; otherwise
// changes nothing. False when nothing was applied (always elsewhere).
bool ApplyTitleBarTheme(NativeWindow window);

}  // namespace vosk::platform
