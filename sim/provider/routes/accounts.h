#pragma once
// Which account a data request speaks for: the account its token was issued to (by a sign-in,
// or by bindToken in tests). Without an Authorization header the request is refused with
// APP_AUTH_MISSING_TOKEN, with a token nobody issued (or whose account is gone) with
// APP_AUTH_INVALID_TOKEN, as the real provider refuses them.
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
  // Binds a token to the first (demo) account, as its sign-in would have; false without accounts.
  static bool bindDemoToken(ProviderServer& server, const QString& token);
  // The handler behind the same refusals: it runs only for a token this provider issued.
  static RouteHandler signedIn(ProviderServer& server, RouteHandler handler);
};

}  // namespace vosk::sim
