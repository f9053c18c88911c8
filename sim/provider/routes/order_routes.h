#pragma once
// The demo account's orders (paged) and the plan catalogue.
namespace vosk::sim {

class ProviderServer;

class OrderRoutes {
 public:
  static constexpr const char* kOrdersPath = "/api/v1/app/order/fetch";
  static constexpr const char* kPlansPath = "/api/v1/app/plan/fetch";
  static void install(ProviderServer& server);
  // Demo data, written once into the server's store (kept when it is already there).
  static void seed(ProviderServer& server);
};

}  // namespace vosk::sim
