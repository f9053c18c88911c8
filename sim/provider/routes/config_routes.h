#pragma once
namespace vosk::sim {

class ProviderServer;

// config/bundle, config/bundleFull and config/site: the remote configuration bundle (feature
// flags, brand links, quick links, rule sets, speed-test URL) and the site configuration. Both
// answer without a signed-in account, as the boot loads them before sign-in.
class ConfigRoutes {
 public:
  // Where the quick links' icons are served; the client's favicon base is this server.
  static constexpr const char* kFaviconPath = "/s2/favicons";
  static void install(ProviderServer& server);
  static void seed(ProviderServer& server);
};

}  // namespace vosk::sim
