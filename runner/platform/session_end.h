#pragma once
// The end of the user's session. On Windows it arrives as WM_ENDSESSION through the window
// (see window_messages.h). Elsewhere a logout or shutdown sends SIGTERM/SIGHUP: the watcher
// calls `on_end` once, on a thread of its own (the callback must hop to the UI thread itself
// and may block until the cleanup is done; the process then ends with the signal's status).
#include <functional>

namespace vosk::platform {

// False where the session end comes through the window instead (Windows), or when the watcher
// could not be set up. Installs once per process.
bool InstallSessionEndWatcher(std::function<void()> on_end);

}  // namespace vosk::platform
