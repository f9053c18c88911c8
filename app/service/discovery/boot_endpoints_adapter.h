/*
 * Adapts the endpoint configuration to the interface used by the boot's network steps, so they
 * depend on neither its class nor its lifetime.
 */
#pragma once
#include "app/service/discovery/boot_connectivity.h"

#include <QPointer>

namespace vosk {

class EndpointConfig;

// The boot's view of the registered endpoint configuration.
class BootEndpointsAdapter final : public BootEndpoints {
 public:
  explicit BootEndpointsAdapter(EndpointConfig* config);

  QCoro::Task<QString> reResolve() override;
  QCoro::Task<std::optional<QString>> rescue() override;
  bool verified() const override;
  QStringList resolvedCandidates() const override;
  std::optional<QString> resolverBaseUrl() const override;

 private:
  // Not owned; turns null when the configuration is destroyed, so it is tested before use.
  QPointer<EndpointConfig> config_;
};

}  // namespace vosk
