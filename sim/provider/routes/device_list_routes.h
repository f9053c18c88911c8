#pragma once
// The account's device list: the active devices registered with the stand-in, limited to the
// account's own when it keeps a list. Their removal (device/kick) is among the auth routes.
namespace vosk::sim {

class ProviderServer;

class DeviceListRoutes {
 public:
  static constexpr const char* kListPath = "/api/v1/app/device/list";
  static void install(ProviderServer& server);
};

}  // namespace vosk::sim
