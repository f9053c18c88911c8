#include "app/binding/route_bindings.h"

#include "app/account/profile_screens.h"
#include "app/account/login_binding.h"
#include "app/shell/frame/app_routes.h"
#include "app/shell/home/shell_binding.h"

namespace vosk {

void RouteBindings::install(SplashBinding::Host splashHost) {
  AppRoutes::setBinding(AppRoutes::kSplash, [splashHost](const RouteMatch&) { return new SplashBinding(splashHost); });
  // The account screens make their controllers with their pages (module Vosk.Account).
  ProfileScreens::registerTypes();
  ShellBinding::setProfilePageUrl(QUrl(QStringLiteral("qrc:/account/qml/ProfilePage.qml")));
  AppRoutes::setBinding(AppRoutes::kLogin, [](const RouteMatch&) -> RouteBinding* { return new LoginBinding(); });
  AppRoutes::setBinding(AppRoutes::kShell, [](const RouteMatch&) { return new ShellBinding(ServiceRegistry::instance()); });
}

}  // namespace vosk
