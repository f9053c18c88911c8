/*
 * Passes the boot's endpoint requests on to a configuration that it does not own and that may be
 * destroyed while the boot runs. Re-resolution reports that loss as an exception, because it has
 * to return a URL; the other calls answer with none, false or an empty list.
 */
#include "app/service/discovery/boot_endpoints_adapter.h"

#include "app/service/discovery/endpoint_config.h"
#include "app/service/discovery/endpoint_resolver.h"

#include <stdexcept>

namespace vosk {

BootEndpointsAdapter::BootEndpointsAdapter(EndpointConfig* config) : config_(config) {}

QCoro::Task<QString> BootEndpointsAdapter::reResolve() {
  if (!config_) throw std::runtime_error("endpoint configuration went away");
  QString url = co_await config_->reResolve();
  co_return url;
}

QCoro::Task<std::optional<QString>> BootEndpointsAdapter::rescue() {
  if (!config_) co_return std::nullopt;
  std::optional<QString> url = co_await config_->rescue();
  co_return url;
}

bool BootEndpointsAdapter::verified() const { return config_ && config_->resolver() && config_->resolver()->verified(); }

QStringList BootEndpointsAdapter::resolvedCandidates() const {
  if (!config_ || !config_->resolver()) return {};
  return config_->resolver()->resolvedCandidates();
}

std::optional<QString> BootEndpointsAdapter::resolverBaseUrl() const {
  // An empty base URL is reported as none, so the caller has a single case to handle.
  if (!config_ || !config_->resolver() || config_->resolver()->baseUrl().isEmpty()) return std::nullopt;
  return config_->resolver()->baseUrl();
}

}  // namespace vosk
