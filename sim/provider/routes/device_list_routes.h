#pragma once
// The account's device list: the active devices registered with the stand-in, limited to the
// account's own when it keeps a list. Their removal (device/kick) is among the auth routes.
#include <nlohmann/json.hpp>

namespace vosk::sim {

class ProviderServer;
struct DeviceRecord;

class DeviceListRoutes {
 public:
  static constexpr const char* kListPath = "/api/v1/app/device/list";
  static void install(ProviderServer& server);
  // One device as the list shows it (also in the device-limit refusal of a sign-in).
  static nlohmann::json entry(const DeviceRecord& device);
};

}  // namespace vosk::sim
