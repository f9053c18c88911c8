#pragma once
#include "app/service/data/app_config_bundle_service.h"
#include "app/vpn/config_bundle_source.h"

namespace vosk {

// The VPN subsystem's view of the remote configuration bundle.
class ConfigBundleAdapter final : public ConfigBundleSource {
 public:
  explicit ConfigBundleAdapter(AppConfigBundleService* bundle) : bundle_(bundle) {}
  nlohmann::json item(const QString& key) const override { return bundle_->item(key); }

 private:
  AppConfigBundleService* bundle_;
};

}  // namespace vosk
