// The application library's one exported entry.
#include "runner/qt/app_entry.h"

#include "app/binding/app_client.h"
#include "app/foundation/qt_connectivity_watcher.h"
#include "app/service/transport/http_client.h"
#include "app/service/transport/service_error_classes.h"
#include "app/shell/frame/quick_bootstrap_host.h"
#include "runner/core/channel/plugin_registrar.h"

#include <QQmlEngine>
#include <QQuickWindow>

extern "C" Q_DECL_EXPORT int vosk_app_main(VoskHostContext* context) {
  if (!context || !context->engine || !context->window) return 1;
  // The reporter filter must know the service client's failures before anything can fail.
  vosk::registerServiceErrorClasses();
  vosk::HttpClient::prepareTls();
  vosk::QtConnectivityWatcher::preloadBackends();
  QStringList args;
  // The host hands the arguments on as UTF-8, whatever the system's 8-bit code page is.
  for (int i = 0; i < context->argc; ++i) args << QString::fromUtf8(context->argv[i]);
  // The window owns the host; the bootstrap continues on the host's event loop.
  auto* host = new vosk::QuickBootstrapHost(context->engine, context->window, args, context->window);
  // The connection's owner talks to the host's VPN plugin over the registrar's channels.
  vosk::BinaryMessenger* messenger = context->registrar ? context->registrar->messenger() : nullptr;
  vosk::AppClient::Options options;
  options.messenger = messenger;
  options.window = context->window;
  options.arguments = args;
  vosk::AppClient::install(*host, std::move(options));
  host->start();
  return 0;
}
