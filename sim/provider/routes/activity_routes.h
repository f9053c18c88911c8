#pragma once
// The activity centre: running activities, the user's reward grants (paged) and the daily
// check-in.
namespace vosk::sim {

class ProviderServer;

class ActivityRoutes {
 public:
  static constexpr const char* kActivitiesPath = "/api/v1/app/activity/fetch";
  static constexpr const char* kGrantsPath = "/api/v1/app/activity/grants";
  static constexpr const char* kCheckinStatusPath = "/api/v1/app/checkin/status";
  static constexpr const char* kCheckinPath = "/api/v1/app/checkin";
  static void install(ProviderServer& server);
  // Demo data, written once into the server's store (kept when it is already there).
  static void seed(ProviderServer& server);
};

}  // namespace vosk::sim
