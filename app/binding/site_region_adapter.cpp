#include "app/binding/site_region_adapter.h"

#include "app/service/data/site_config_service.h"
#include "app/service/models/site_config.h"

namespace vosk {

QCoro::Task<std::optional<QString>> SiteRegionAdapter::refreshClientIpRegion() {
  SiteConfigService* site = site_;
  co_await site->refresh();
  std::optional<QString> region = site->config()->clientIpRegion;
  co_return region;
}

}  // namespace vosk
