#pragma once
// The invitation programme: codes with their statistics and the invited users' orders (paged).
namespace vosk::sim {

class ProviderServer;

class ReferralRoutes {
 public:
  static constexpr const char* kCodesPath = "/api/v1/app/invite/fetch";
  static constexpr const char* kDetailsPath = "/api/v1/app/invite/details";
  static void install(ProviderServer& server);
  // Demo data, written once into the server's store (kept when it is already there).
  static void seed(ProviderServer& server);
};

}  // namespace vosk::sim
