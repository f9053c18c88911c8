#pragma once
#include "app/vpn/site_region_source.h"

namespace vosk {

class SiteConfigService;

// The region detection's view of the site configuration: refresh it, then read the client's IP
// region as the service saw it.
class SiteRegionAdapter final : public SiteRegionSource {
 public:
  explicit SiteRegionAdapter(SiteConfigService* site) : site_(site) {}
  QCoro::Task<std::optional<QString>> refreshClientIpRegion() override;

 private:
  SiteConfigService* site_;
};

}  // namespace vosk
