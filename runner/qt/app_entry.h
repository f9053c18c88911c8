#pragma once
// The one entry that the host calls in the application library. The host owns the
// application object, the engine and the window; the application builds its UI into them
// and reaches the host only through the channels of the registrar and the ports below.

class QQmlEngine;
class QQuickWindow;

namespace vosk {
class PluginRegistrar;  // channel layer (runner/core/channel)
}

struct VoskHostContext {
  int argc = 0;                                // process arguments after the program path, each
  char** argv = nullptr;                       // UTF-8 (from the wide command line on Windows)
  QQmlEngine* engine = nullptr;                // engine the application loads its QML into
  QQuickWindow* window = nullptr;              // the host's top-level window (hidden until the app shows it)
  // The application's side of the channels the host serves ("vosk/vpn", "vosk/vpn/status",
  // "vosk/vpn/traffic"): make MethodChannel / EventChannel on registrar->messenger(). Replies
  // and events arrive queued on the UI thread, never inside the call that caused them.
  vosk::PluginRegistrar* registrar = nullptr;
};

// Returns 0 when the application root or the boot-failure screen runs; the host then enters
// its event loop. Non-zero means the library could not even start (the host exits with it).
using VoskAppMainFn = int (*)(VoskHostContext* context);
inline constexpr const char* kVoskAppMainSymbol = "vosk_app_main";
