/*
 * Hands the bootstrap host the callbacks that build and release the app-wide services, then
 * installs the splash route's hooks. Nothing is bound during install itself: the host calls back
 * later, possibly more than once. The host must outlive the splash hooks, which keep a plain
 * pointer to it.
 */
#include "app/binding/app_client.h"

#include <memory>
#include <stdexcept>

#include "app/binding/app_binding.h"
#include "app/binding/bench_control.h"
#include "app/binding/route_bindings.h"
#include "app/foundation/local_storage.h"
#include "app/foundation/secure_storage.h"
#include "app/foundation/service_registry.h"
#include "app/shell/frame/quick_bootstrap_host.h"

#include <QQuickWindow>

namespace vosk {

void AppClient::install(QuickBootstrapHost& host, Options options) {
  BenchControl::installIfAsked(qobject_cast<QQuickWindow*>(options.window));
  // Over the stores the bootstrap opened. A retried start brings new stores: the binding over
  // the old ones goes first, with its registrations.
  auto binding = std::make_shared<std::unique_ptr<AppBinding>>();
  // Both callbacks share one slot through the shared pointer, so release destroys the very binding
  // that registration made; std::function also needs copyable captures, which a unique_ptr alone
  // is not.
  host.setRegisterServices([options, binding](ServiceRegistry& registry) {
    binding->reset();
    auto* local = registry.find<LocalStorage>();
    auto* secure = registry.find<SecureStorage>();
    if (!local || !secure) throw std::logic_error("the stores are not open");
    *binding = std::make_unique<AppBinding>(local, secure);
    (*binding)->setMessenger(options.messenger);
    if (options.watcher) (*binding)->setConnectivityWatcher(options.watcher);
    (*binding)->setWindow(options.window);
    (*binding)->setArguments(options.arguments);
    (*binding)->dependencies(registry);
    BenchControl::setRegistry(&registry);
    if (options.bound) options.bound(**binding);
  });
  host.setReleaseServices([binding] {
    // Cleared first, so no bench command can look up services while they are being destroyed.
    BenchControl::setRegistry(nullptr);
    binding->reset();
  });

  SplashBinding::Host splash;
  QuickBootstrapHost* h = &host;
  splash.afterFirstFrame = [h](std::function<void()> fn) { h->afterFirstFrame(std::move(fn)); };
  splash.bindServices = [h] { return h->bindServices(); };
  RouteBindings::install(std::move(splash));
}

}  // namespace vosk
