#pragma once
// The balance and commission ledgers and the traffic log, paged with `total`.
namespace vosk::sim {

class ProviderServer;

class LedgerRoutes {
 public:
  static constexpr const char* kBalancePath = "/api/v1/app/balanceLog/fetch";
  static constexpr const char* kCommissionPath = "/api/v1/app/commissionLog/fetch";
  static constexpr const char* kTrafficPath = "/api/v1/app/stat/getTrafficLog";
  static void install(ProviderServer& server);
  // Demo data, written once into the server's store (kept when it is already there).
  static void seed(ProviderServer& server);
};

}  // namespace vosk::sim
