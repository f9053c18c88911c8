// The application library's one exported entry.
#include "runner/qt/app_entry.h"

#include "app/foundation/local_storage.h"
#include "app/foundation/service_registry.h"
#include "app/foundation/session_ports.h"
#include "app/service/service_error_classes.h"
#include "app/shell/frame/quick_bootstrap_host.h"
#include "app/vpn/vpn_session_controller.h"
#include "app/vpn/vpn_settings.h"
#include "runner/core/channel/plugin_registrar.h"

#include <QQmlEngine>
#include <QQuickWindow>

extern "C" Q_DECL_EXPORT int vosk_app_main(VoskHostContext* context) {
  if (!context || !context->engine || !context->window) return 1;
  // The reporter filter must know the service client's failures before anything can fail.
  vosk::registerServiceErrorClasses();
  QStringList args;
  for (int i = 0; i < context->argc; ++i) args << QString::fromLocal8Bit(context->argv[i]);
  // The window owns the host; the bootstrap continues on the host's event loop.
  auto* host = new vosk::QuickBootstrapHost(context->engine, context->window, args, context->window);
  // The connection's owner talks to the host's VPN plugin over the registrar's channels.
  vosk::BinaryMessenger* messenger = context->registrar ? context->registrar->messenger() : nullptr;
  host->setRegisterServices([messenger](vosk::ServiceRegistry& registry) {
    auto* storage = registry.find<vosk::LocalStorage>();
    if (!messenger || !storage) return;
    // A retried start brings new stores: what read the old ones goes first.
    registry.remove<vosk::VpnDisconnectPort>();
    registry.remove<vosk::VpnSessionController>();
    auto* settings = registry.put(std::make_unique<vosk::VpnSettings>(*storage));
    settings->load();
    vosk::VpnSessionController::Dependencies deps;
    deps.storage = storage;
    deps.settings = settings;
    deps.messenger = messenger;
    auto* controller = registry.put(std::make_unique<vosk::VpnSessionController>(std::move(deps)));
    // Sign-out and a kicked or banned device stop the tunnel through this port.
    registry.putExternal<vosk::VpnDisconnectPort>(&controller->disconnectPort());
    controller->start();
  });
  host->start();
  return 0;
}
