#pragma once
// Every API family's routes, installed on a new server.
namespace vosk::sim {

class ProviderServer;

class RouteFamilies {
 public:
  static void installAll(ProviderServer& server);  // routes and demo data
  static void seedAll(ProviderServer& server);     // demo data the stores do not hold yet
};

}  // namespace vosk::sim
