#pragma once
// The account's device list, built from the devices registered with the stand-in.
namespace vosk::sim {

class ProviderServer;

class DeviceListRoutes {
 public:
  static constexpr const char* kListPath = "/api/v1/app/device/list";
  static void install(ProviderServer& server);
};

}  // namespace vosk::sim
