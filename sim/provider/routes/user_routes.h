#pragma once
namespace vosk::sim {

class ProviderServer;

// user/info, user/subscribe, user/stat and user/newPeriod for the demo account: an active
// subscription with traffic used, a wallet and commission balance, and the statistics list.
class UserRoutes {
 public:
  static void install(ProviderServer& server);
  static void seed(ProviderServer& server);
};

}  // namespace vosk::sim
