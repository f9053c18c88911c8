/*
 * Creates the home controller on the registry's AppLifecycle, starts it as soon as provide has
 * returned the pointer, and exposes it to the page as a QObject.
 */
#include "app/binding/shell_binding.h"

#include "app/foundation/app_lifecycle.h"
#include "app/service/home_controller.h"

namespace vosk {

ShellBinding::ShellBinding(QObject* parent) : RouteBinding(parent) {
  home_ = provide(std::make_unique<HomeController>(ServiceRegistry::instance().find<AppLifecycle>()));
  home_->start();
}

ShellBinding::~ShellBinding() = default;

QVariantMap ShellBinding::pageProperties() const {
  return {{QStringLiteral("homeController"), QVariant::fromValue<QObject*>(home_)}};
}

}  // namespace vosk
