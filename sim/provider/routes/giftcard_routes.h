#pragma once

namespace vosk::sim {

class ProviderServer;

// user/redeemgiftcard: the demo gift cards, one of each reward type, each usable once per
// account. The reward is answered both at the top level and inside `data`, as services differ:
//   BALANCE500 (1: 5.00 to the balance)    EXTEND30 (2: 30 days)       TRAFFIC50 (3: 50 GB)
//   RESETNOW (4: used traffic reset)       PLAN30 (5: the plan for 30 days)
//   PLANFOREVER (5: the plan without expiry)  MYSTERY7 (7: a type the client does not know)
class GiftcardRoutes {
 public:
  static constexpr const char* kRedeemPath = "/api/v1/app/user/redeemgiftcard";
  static void install(ProviderServer& server);
};

}  // namespace vosk::sim
