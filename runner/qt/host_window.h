#pragma once
// The host's one top-level window and everything that lives as long as it: the QML engine the
// application draws into, the channels between host and application, the plugin registrar with
// the VPN plugin, and the end of the process (quit, window gone, session end), which stops the
// core and puts the user's proxy settings back.
#include <QAbstractNativeEventFilter>
#include <QLibrary>
#include <QObject>
#include <memory>
#include <string>
#include <vector>

#include "runner/core/channel/channel_bus.h"
#include "runner/core/channel/plugin_registrar.h"
#include "runner/core/deep_link_relay.h"
#include "runner/qt/qt_task_dispatcher.h"

class QQmlEngine;
class QQuickWindow;

namespace vosk {

class HostWindow : public QObject, public HostView, public QAbstractNativeEventFilter {
  Q_OBJECT

 public:
  HostWindow(std::vector<std::string> arguments, bool start_minimized);
  ~HostWindow() override;

  // Creates the engine and the window, registers the VPN plugin and starts the application.
  // Returns 0, or the application's non-zero start code; 1 when the window could not be made,
  // which includes an application library that can't be loaded (nothing could draw into it).
  int Create();
  // Shows, restores and raises the window (a second start asked for it).
  void Activate();
  // A link a second start brought: to the application's deep-link receiver.
  void DeliverLink(std::string link);
  // The process is ending: stop the core and restore the proxy, once.
  void EndSession();

  PluginRegistrar* plugin_registrar() const { return plugin_registrar_.get(); }

  // HostView
  WindowHandle GetNativeWindow() const override;
  WindowHandle GetRootWindow(WindowHandle window) const override;
  bool PostWindowMessage(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) override;

  // QAbstractNativeEventFilter: session end, power and theme messages of the top-level window.
  bool nativeEventFilter(const QByteArray& event_type, void* message, qintptr* result) override;

 protected:
  bool event(QEvent* event) override;

 private:
  int StartApplication();

  std::vector<std::string> arguments_;
  std::vector<char*> argv_;
  bool start_minimized_;
  bool ended_ = false;
  QtTaskDispatcher dispatcher_{this};
  std::unique_ptr<QQmlEngine> engine_;
  std::unique_ptr<QQuickWindow> window_;
  // The bus and the application's registrar are left alive at exit on purpose: objects of the
  // application may still hold channels while static destructors run.
  ChannelBus* bus_ = nullptr;
  PluginRegistrar* app_registrar_ = nullptr;
  std::unique_ptr<PluginRegistrar> plugin_registrar_;
  std::unique_ptr<DeepLinkRelay> link_relay_;
  // One registrar per outside plugin library, in registration order.
  std::vector<std::unique_ptr<PluginRegistrar>> library_registrars_;
  QLibrary app_library_;
};

}  // namespace vosk
