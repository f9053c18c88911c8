#pragma once
#include "app/binding/splash_binding.h"

namespace vosk {

// The route-scoped controllers of the application's routes, installed once by the entry.
// A screen's controller is hooked in by one line here.
class RouteBindings {
 public:
  static void install(SplashBinding::Host splashHost);
};

}  // namespace vosk
