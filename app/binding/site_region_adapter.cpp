#include "app/binding/site_region_adapter.h"

#include <QPointer>

#include "app/service/data/site_config_service.h"
#include "app/service/models/site_config.h"

namespace vosk {

QCoro::Task<std::optional<QString>> SiteRegionAdapter::refreshClientIpRegion() {
  // The refresh outlives the binding when the client closes mid-request (a region check runs
  // after each disconnect): the service may be gone when it finishes.
  QPointer<SiteConfigService> site(site_);
  if (!site) co_return std::nullopt;
  co_await site->refresh();
  if (!site) co_return std::nullopt;
  co_return site->config()->clientIpRegion;
}

}  // namespace vosk
