#pragma once
#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace vosk {

// The site configuration as the region detection reads it: refresh it, then the client's IP
// region as the service sees it. The site configuration service implements it and registers
// itself under this type.
class SiteRegionSource {
 public:
  virtual ~SiteRegionSource() = default;
  virtual QCoro::Task<std::optional<QString>> refreshClientIpRegion() = 0;
};

}  // namespace vosk
