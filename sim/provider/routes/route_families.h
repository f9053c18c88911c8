#pragma once
// The data endpoints of the provider stand-in, one family per file (routes/<family>_routes.cpp)
// with its demo data beside it. ProviderServer installs every family when it is built; the demo
// data is seeded into the server's stores whenever they lack it (in memory for tests, in the
// data folder for the standalone program).
namespace vosk::sim {

class ProviderServer;

class RouteFamilies {
 public:
  static void install(ProviderServer& server);
  // Fills in the demo data a family's store lacks; never overwrites what is there.
  static void seed(ProviderServer& server);
};

}  // namespace vosk::sim
