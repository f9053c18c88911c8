#pragma once
// The account's device list, built from the active devices registered with the stand-in, and
// the removal (kick) of one of them by the signed-in session.
namespace vosk::sim {

class ProviderServer;

class DeviceListRoutes {
 public:
  static constexpr const char* kListPath = "/api/v1/app/device/list";
  static constexpr const char* kKickPath = "/api/v1/app/device/kick";
  static void install(ProviderServer& server);
};

}  // namespace vosk::sim
