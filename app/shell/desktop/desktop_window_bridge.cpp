/*
 * Forwards window and startup requests to the registered desktop controller, and sends the window
 * actions to the window manager when there is none. Each call looks the controller up again
 * through one helper, which also moves the signal connections when the registered object has
 * changed.
 */
#include "app/shell/desktop/desktop_window_bridge.h"

#include "app/foundation/detached_task.h"
#include "app/foundation/service_registry.h"
#include "app/foundation/window_manager.h"
#include "app/shell/desktop/desktop_controller.h"


namespace vosk {

// The lookup is made for its side effect: it connects the signals before anything reads a
// property.
DesktopWindowBridge::DesktopWindowBridge(QObject* parent) : QObject(parent) { controller(); }

DesktopController* DesktopWindowBridge::controller() const {
  auto* current = ServiceRegistry::instance().find<DesktopController>();
  // Connects once per controller: a repeated lookup of the same object skips this block, so
  // signals are not delivered twice. A destroyed controller reads as null here and needs no
  // disconnect.
  if (current != followed_) {
    if (followed_) QObject::disconnect(followed_, nullptr, this, nullptr);
    followed_ = current;
    if (current) {
      // The getters are const, but connect needs a non-const receiver.
      auto* self = const_cast<DesktopWindowBridge*>(this);
      connect(current, &DesktopController::launchAtStartupChanged, self, &DesktopWindowBridge::launchAtStartupChanged);
      // Both properties share one notify signal, so either change makes QML read both again.
      connect(current, &DesktopController::launchAtStartupSupportedChanged, self, &DesktopWindowBridge::launchAtStartupChanged);
    }
  }
  return current;
}

bool DesktopWindowBridge::launchAtStartup() const {
  auto* c = controller();
  return c && c->launchAtStartup();
}

bool DesktopWindowBridge::launchAtStartupSupported() const {
  auto* c = controller();
  return c && c->launchAtStartupSupported();
}

void DesktopWindowBridge::minimize() {
  if (auto* c = controller()) c->minimizeWindow();
  else if (auto* w = WindowManager::instance()) w->minimize();
}

void DesktopWindowBridge::toggleMaximized() {
  if (auto* c = controller()) {
    c->toggleMaximized();
    return;
  }
  if (auto* w = WindowManager::instance()) w->isMaximized() ? w->restoreFromMaximized() : w->maximize();
}

void DesktopWindowBridge::drag() {
  if (auto* c = controller()) c->dragWindow();
  else if (auto* w = WindowManager::instance()) w->startDragging();
}

void DesktopWindowBridge::close() {
  if (auto* c = controller()) {
    detachTask(c->hideToTray(), QStringLiteral("hide to tray"));
    return;
  }
  // No desktop shell (the boot-failure screen): closing ends the program.
  if (auto* w = WindowManager::instance()) w->destroy();
}

void DesktopWindowBridge::setLaunchAtStartup(bool on) {
  // Without a controller the request is dropped. The new value reaches QML through the
  // controller's change signal, not from here.
  if (auto* c = controller()) detachTask(c->setLaunchAtStartup(on), QStringLiteral("launch at startup"));
}

}  // namespace vosk
