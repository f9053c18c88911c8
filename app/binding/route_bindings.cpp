#include "app/binding/route_bindings.h"

#include "app/shell/frame/app_routes.h"

namespace vosk {

void RouteBindings::install(SplashBinding::Host splashHost) {
  AppRoutes::setBinding(AppRoutes::kSplash, [splashHost](const RouteMatch&) { return new SplashBinding(splashHost); });
}

}  // namespace vosk
