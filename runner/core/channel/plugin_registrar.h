#pragma once
// What a plugin is given: the messenger for its channels, the host's view with its window, and
// a place among the delegates that see the top-level window's messages before the host does.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "runner/core/channel/binary_messenger.h"

namespace vosk {

// An opaque native window (a window handle on Windows, the glue's window object elsewhere).
using WindowHandle = void*;

// The host's view: its window, and posting a message to a window for later handling on the
// window's thread (PostMessage on Windows; a queued event in the glue elsewhere).
class HostView {
 public:
  virtual ~HostView() = default;
  virtual WindowHandle GetNativeWindow() const = 0;
  // The root ancestor of `window`, or `window` itself when it has none.
  virtual WindowHandle GetRootWindow(WindowHandle window) const = 0;
  // Callable from any thread; false when the message could not be posted.
  virtual bool PostWindowMessage(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) = 0;
};

class Plugin {
 public:
  virtual ~Plugin() = default;
  // The host is going away (quit, window destroyed, session end): finish nothing that would
  // outlive the process, such as setting system state. Runs on the platform thread.
  virtual void OnHostShutdown() {}
};

// Returns a result when the delegate handled the message.
using TopLevelWindowProcDelegate =
    std::function<std::optional<intptr_t>(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam)>;

class PluginRegistrar {
 public:
  PluginRegistrar(BinaryMessenger* messenger, HostView* view, std::string name = std::string());
  ~PluginRegistrar();  // destroys the plugins, the last added first
  PluginRegistrar(const PluginRegistrar&) = delete;
  PluginRegistrar& operator=(const PluginRegistrar&) = delete;

  const std::string& name() const { return name_; }
  BinaryMessenger* messenger() const { return messenger_; }
  HostView* GetView() const { return view_; }  // null when the host has no window (yet)

  void AddPlugin(std::unique_ptr<Plugin> plugin);
  // Platform thread. Destroys every plugin now, the last added first.
  void DestroyPlugins();
  // Platform thread. Tells every plugin that the host is going away.
  void NotifyShutdown();

  // Callable from any thread; returns the delegate's id.
  int RegisterTopLevelWindowProcDelegate(TopLevelWindowProcDelegate delegate);
  void UnregisterTopLevelWindowProcDelegate(int id);
  // Called by the host window for each message, on the platform thread; the first delegate that
  // handles the message gives the result.
  std::optional<intptr_t> HandleTopLevelWindowProc(WindowHandle window, uint32_t message, uintptr_t wparam,
                                                   intptr_t lparam);

 private:
  BinaryMessenger* messenger_;
  HostView* view_;
  std::string name_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  std::mutex delegates_mutex_;
  int next_delegate_id_ = 1;
  std::vector<std::pair<int, TopLevelWindowProcDelegate>> delegates_;
};

}  // namespace vosk
