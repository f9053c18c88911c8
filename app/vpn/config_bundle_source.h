#pragma once
#include <QString>
#include <nlohmann/json_fwd.hpp>

namespace vosk {

// The remote configuration bundle as the VPN subsystem reads it: one item by its dotted key
// (null when absent). The bundle service implements it; tests use a map.
class ConfigBundleSource {
 public:
  virtual ~ConfigBundleSource() = default;
  virtual nlohmann::json item(const QString& key) const = 0;
};

}  // namespace vosk
