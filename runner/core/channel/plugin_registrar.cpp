/*
 * Owns the plugins of one host and passes window messages to the delegates they register. The
 * plugin list has no lock and belongs to the platform thread, while the delegate list is guarded
 * by a mutex because any thread may change it.
 */
#include "runner/core/channel/plugin_registrar.h"

namespace vosk {

PluginRegistrar::PluginRegistrar(BinaryMessenger* messenger, HostView* view, std::string name)
    : messenger_(messenger), view_(view), name_(std::move(name)) {}

PluginRegistrar::~PluginRegistrar() { DestroyPlugins(); }

void PluginRegistrar::AddPlugin(std::unique_ptr<Plugin> plugin) {
  if (plugin) plugins_.push_back(std::move(plugin));
}

void PluginRegistrar::DestroyPlugins() {
  while (!plugins_.empty()) {
    // The plugin leaves the list before its destructor runs, so a destructor that calls back into
    // the registrar does not find itself there.
    std::unique_ptr<Plugin> last = std::move(plugins_.back());
    plugins_.pop_back();
    last.reset();
  }
}

void PluginRegistrar::NotifyShutdown() {
  for (auto& plugin : plugins_) plugin->OnHostShutdown();
}

int PluginRegistrar::RegisterTopLevelWindowProcDelegate(TopLevelWindowProcDelegate delegate) {
  std::lock_guard<std::mutex> lock(delegates_mutex_);
  // Ids count up from 1 and are not reused after an unregister, so an old id cannot remove a newer
  // delegate.
  const int id = next_delegate_id_++;
  delegates_.emplace_back(id, std::move(delegate));
  return id;
}

void PluginRegistrar::UnregisterTopLevelWindowProcDelegate(int id) {
  // Declared before the lock, so it is destroyed after the unlock: whatever the delegate captured
  // may call the registrar from its destructor.
  TopLevelWindowProcDelegate dropped;
  std::lock_guard<std::mutex> lock(delegates_mutex_);
  for (auto it = delegates_.begin(); it != delegates_.end(); ++it) {
    if (it->first == id) {
      dropped = std::move(it->second);
      delegates_.erase(it);
      break;
    }
  }
}

std::optional<intptr_t> PluginRegistrar::HandleTopLevelWindowProc(WindowHandle window, uint32_t message,
                                                                  uintptr_t wparam, intptr_t lparam) {
  // Delegates run from a copy with the mutex released, so they can register or unregister without
  // deadlock. One added during this round first sees the next message.
  std::vector<std::pair<int, TopLevelWindowProcDelegate>> snapshot;
  {
    std::lock_guard<std::mutex> lock(delegates_mutex_);
    snapshot = delegates_;
  }
  for (auto& [id, delegate] : snapshot) {
    {
      // A delegate unregistered by an earlier one in this round must not run.
      std::lock_guard<std::mutex> lock(delegates_mutex_);
      bool still_registered = false;
      for (const auto& entry : delegates_) still_registered = still_registered || entry.first == id;
      if (!still_registered) continue;
    }
    if (auto result = delegate(window, message, wparam, lparam)) return result;
  }
  return std::nullopt;
}

}  // namespace vosk
