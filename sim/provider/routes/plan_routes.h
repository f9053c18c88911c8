#pragma once
#include <nlohmann/json.hpp>

namespace vosk::sim {

class ProviderServer;

// plan/fetch: the plan catalogue of the demo service (traffic packs with their periods, reset
// prices and a lifetime pack, and a partner membership), kept in the "plans" store.
class PlanRoutes {
 public:
  static constexpr const char* kFetchPath = "/api/v1/app/plan/fetch";
  static void install(ProviderServer& server);
  static void seed(ProviderServer& server);
  // The catalogue's plan with that id, or nullptr.
  static const nlohmann::json* plan(ProviderServer& server, long long id);
};

}  // namespace vosk::sim
