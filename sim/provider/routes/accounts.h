#pragma once
// Which demo account a data request speaks for: the token's account in the "accounts" store,
// or the first account for any other non-empty token (the stand-in has no sign-in of its own
// yet). Without an Authorization header the request is refused with APP_AUTH_MISSING_TOKEN.
#include "sim/provider/provider_types.h"

#include <nlohmann/json.hpp>

namespace vosk::sim {

class ProviderServer;

class Accounts {
 public:
  // The account object in the store, or nullptr (then `refusal` holds the error reply).
  static nlohmann::json* userFor(ProviderServer& server, const RouteContext& ctx, RouteReply* refusal);
  // Binds a token to the account with that id (tests: a second user).
  static void bindToken(ProviderServer& server, const QString& token, qint64 userId);
};

}  // namespace vosk::sim
