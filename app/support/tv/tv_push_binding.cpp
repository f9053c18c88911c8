/*
 * Calls controller() on the registered push service for its effect; without a service it does
 * nothing.
 */
#include "app/support/tv/tv_push_binding.h"

#include "app/support/tv/tv_push_service.h"

namespace vosk {

TvPushBinding::TvPushBinding(QObject* parent) : RouteBinding(parent) {
  if (auto* service = ServiceRegistry::instance().find<TvPushService>()) service->controller();
}

}  // namespace vosk
