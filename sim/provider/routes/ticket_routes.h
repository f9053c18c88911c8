#pragma once
// The demo account's support tickets, paged.
namespace vosk::sim {

class ProviderServer;

class TicketRoutes {
 public:
  static constexpr const char* kFetchPath = "/api/v1/app/ticket/fetch";
  static void install(ProviderServer& server);
  // Demo data, written once into the server's store (kept when it is already there).
  static void seed(ProviderServer& server);
};

}  // namespace vosk::sim
