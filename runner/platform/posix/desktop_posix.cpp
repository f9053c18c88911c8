// Desktop pieces that only Windows has: the host's glue reaches the same meaning through Qt.
#include "runner/platform/title_bar.h"
#include "runner/platform/waker.h"
#include "runner/platform/window_messages.h"

namespace vosk::platform {

std::unique_ptr<Waker> MakeWindowMessageWaker(NativeWindow, std::uint32_t) { return nullptr; }

NativeWindow RootWindowOf(NativeWindow window) { return window; }

bool ApplyTitleBarTheme(NativeWindow) { return false; }

}  // namespace vosk::platform
