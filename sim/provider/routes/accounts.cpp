/*
 * Resolves the Authorization header to an account in two steps: the "accounts" store's "tokens"
 * object gives an id, and the "users" array gives the account with that id. The bind methods write
 * the token side in memory without saving the store, and signedIn() puts the lookup in front of a
 * handler.
 */
#include "sim/provider/routes/accounts.h"

#include "sim/provider/provider_server.h"

namespace vosk::sim {

using json = nlohmann::json;

// The pointer leads into the store's users array, so it must not be kept across an insertion
// there. `refusal` may be null.
json* Accounts::userFor(ProviderServer& server, const RouteContext& ctx, RouteReply* refusal) {
  const QString auth = ctx.authorization().trimmed();
  if (auth.isEmpty()) {
    if (refusal) *refusal = RouteReply::error(QStringLiteral("APP_AUTH_MISSING_TOKEN"));
    return nullptr;
  }
  json& accounts = server.store(QStringLiteral("accounts"));
  json* users = accounts.is_object() && accounts.contains("users") && accounts["users"].is_array() ? &accounts["users"]
                                                                                                 : nullptr;
  if (!users || users->empty()) {
    if (refusal) *refusal = RouteReply::error(QStringLiteral("APP_AUTH_INVALID_TOKEN"));
    return nullptr;
  }
  qint64 id = -1;
  if (accounts.contains("tokens") && accounts["tokens"].is_object()) {
    const auto it = accounts["tokens"].find(auth.toStdString());
    if (it != accounts["tokens"].end() && it->is_number_integer()) id = it->get<qint64>();
  }
  // The id >= 0 test keeps the -1 of an unknown token from matching an account without an id.
  for (json& user : *users)
    if (id >= 0 && user.value("id", qint64(-1)) == id) return &user;
  // A token this provider never issued, or one whose account is gone: the refusal a signed-in
  // client gets when its session is no longer valid.
  if (refusal) *refusal = RouteReply::error(QStringLiteral("APP_AUTH_INVALID_TOKEN"));
  return nullptr;
}

// `token` must be the whole header value, including any "Bearer " prefix, because userFor() looks
// up the trimmed header unchanged.
void Accounts::bindToken(ProviderServer& server, const QString& token, qint64 userId) {
  json& accounts = server.store(QStringLiteral("accounts"));
  if (!accounts.is_object()) accounts = json::object();
  accounts["tokens"][token.toStdString()] = userId;
}

bool Accounts::bindDemoToken(ProviderServer& server, const QString& token) {
  const json& accounts = server.store(QStringLiteral("accounts"));
  if (!accounts.is_object() || !accounts.contains("users") || !accounts["users"].is_array() || accounts["users"].empty())
    return false;
  const json& demo = accounts["users"].front();
  bindToken(server, token, demo.is_object() ? demo.value("id", qint64(1)) : qint64(1));
  return true;
}

// The check runs on each request, so tokens bound after installation count too. `server` is held
// by reference and must outlive the handler.
RouteHandler Accounts::signedIn(ProviderServer& server, RouteHandler handler) {
  return [&server, handler = std::move(handler)](RouteContext& ctx) {
    RouteReply refusal;
    if (!userFor(server, ctx, &refusal)) return refusal;
    return handler(ctx);
  };
}

}  // namespace vosk::sim
