#pragma once
// The provider's record of paired TVs (`device/tv-report`).
namespace vosk::sim {

class ProviderServer;

class TvRoutes {
 public:
  static constexpr const char* kReportPath = "/api/v1/app/device/tv-report";
  static void install(ProviderServer& server);
};

}  // namespace vosk::sim
