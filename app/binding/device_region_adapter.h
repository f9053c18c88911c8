#pragma once
#include "app/service/data/background_ports.h"
#include "app/vpn/region_service.h"

namespace vosk {

// The heartbeat's view of the region service: the device country it reports.
class DeviceRegionAdapter final : public DeviceRegionPort {
 public:
  explicit DeviceRegionAdapter(const RegionService* regions) : regions_(regions) {}
  std::optional<QString> deviceRegionOrNull() const override { return regions_->deviceCountry(); }

 private:
  const RegionService* regions_;
};

}  // namespace vosk
