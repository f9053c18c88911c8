/*
 * Simulates purchases through an app store against fixed product lists. Verifying and restoring
 * both resolve the signed-in user first and then share one list of transaction ids kept in that
 * user's record, which is how a repeated transaction is recognised. Both write to the record in
 * place and save the accounts store at the end. Product ids in a request must match the lists that
 * the products route hands out.
 */
#include "sim/provider/routes/store_routes.h"

#include <algorithm>

#include "sim/provider/provider_server.h"
#include "sim/provider/routes/accounts.h"

namespace vosk::sim {
namespace {

using json = nlohmann::json;

const json& consumables() {
  static const json list = json::array({{{"product_id", "vosk.topup.500"}, {"amount", 500}},
                      {{"product_id", "vosk.topup.1000"}, {"amount", 1000}},
                      {{"product_id", "vosk.topup.3000"}, {"amount", 3000}},
                      {{"product_id", "vosk.topup.6800"}, {"amount", 6800}}});
  return list;
}

const json& subscriptions() {
  static const json list = json::array({{{"product_id", "vosk.basic.month"}, {"plan_id", 1}, {"period", "month_price"}, {"group_level", 3}},
                      {{"product_id", "vosk.basic.year"}, {"plan_id", 1}, {"period", "year_price"}, {"group_level", 3}},
                      {{"product_id", "vosk.standard.month"}, {"plan_id", 2}, {"period", "month_price"}, {"group_level", 2}},
                      {{"product_id", "vosk.standard.year"}, {"plan_id", 2}, {"period", "year_price"}, {"group_level", 2}},
                      {{"product_id", "vosk.pro.year"}, {"plan_id", 3}, {"period", "year_price"}, {"group_level", 1}}});
  return list;
}

std::string text(const json& body, const char* key) {
  const auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The pointer leads into one of the static lists above, which live until the program ends, so
// callers may keep it. Null means the id is not in that list.
const json* findProduct(const json& list, const std::string& id) {
  for (const json& p : list)
    if (p.value("product_id", std::string()) == id) return &p;
  return nullptr;
}

// Creates the list on first use and replaces a value that is not an array. The reference stays
// valid while other members of the user, such as the balance, are added or changed.
json& seen(json& user) {
  json& list = user["store_transactions"];
  if (!list.is_array()) list = json::array();
  return list;
}

RouteReply verify(ProviderServer& server, RouteContext& ctx) {
  RouteReply refusal;
  json* user = Accounts::userFor(server, ctx, &refusal);
  if (!user) return refusal;
  // A body that is not an object is read as an empty one, so the request ends in the unknown
  // product answer instead of a JSON type error.
  const json& body = ctx.body.is_object() ? ctx.body : json::object();
  const std::string product = text(body, "product_id");
  // A purchase is expected to carry one of the two proofs, and joining them lets one comparison
  // serve both: an empty signed transaction plus the token "active" gives "active".
  const std::string proof = text(body, "signed_transaction") + text(body, "purchase_token");
  if (proof == "rejected")
    return RouteReply::error(QStringLiteral("STORE_TXN_REJECTED"), QStringLiteral("the store rejected this transaction"), 400);
  if (proof == "active")
    return RouteReply::error(QStringLiteral("STORE_SUB_ALREADY_ACTIVE"), QStringLiteral("a subscription is already active"), 400);
  const std::string txn = text(body, "transaction_id");
  json& done = seen(*user);
  const bool repeat = !txn.empty() && std::find(done.begin(), done.end(), json(txn)) != done.end();
  // With a balance of 200, vosk.topup.500 makes it 700; sending the same transaction id again
  // still succeeds but leaves 700. A subscription sets its plan and counts its 30 or 365 days from
  // now, not from the previous expiry.
  if (const json* c = findProduct(consumables(), product)) {
    if (!repeat) (*user)["balance"] = user->value("balance", 0LL) + c->value("amount", 0LL);
  } else if (const json* s = findProduct(subscriptions(), product)) {
    (*user)["plan_id"] = s->value("plan_id", 0LL);
    (*user)["expired_at"] = server.nowSec() + (text(*s, "period") == "year_price" ? 365 : 30) * 86400LL;
  } else {
    return RouteReply::error(QStringLiteral("STORE_PRODUCT_MISCONFIGURED"), QStringLiteral("unknown product"), 400);
  }
  // Recorded only after the product was found, so an id sent with an unknown product stays unused
  // and can still be credited later.
  if (!txn.empty() && !repeat) done.push_back(txn);
  server.saveStore(QStringLiteral("accounts"));
  return RouteReply::data(true);
}

RouteReply restore(ProviderServer& server, RouteContext& ctx) {
  RouteReply refusal;
  json* user = Accounts::userFor(server, ctx, &refusal);
  if (!user) return refusal;
  const json transactions = ctx.body.is_object() ? ctx.body.value("transactions", json::array()) : json::array();
  if (!transactions.is_array()) return RouteReply::error(QStringLiteral("APP_PARAM_INVALID"), QStringLiteral("transactions"), 400);
  json& done = seen(*user);
  long long restored = 0;
  // Ids are added while the loop runs, so a duplicate inside one request counts once: A, A, B
  // gives 2 when none was seen before. An id recorded here also counts as a repeat in verify,
  // which then credits no balance for it.
  for (const json& t : transactions) {
    const std::string id = t.is_object() ? text(t, "transaction_id") : std::string();
    if (id.empty() || std::find(done.begin(), done.end(), json(id)) != done.end()) continue;
    done.push_back(id);
    ++restored;
  }
  server.saveStore(QStringLiteral("accounts"));
  return RouteReply::data({{"restored", restored}});
}

}  // namespace

void StoreRoutes::install(ProviderServer& server) {
  server.route(QString::fromLatin1(kProductsPath), [](RouteContext&) {
    return RouteReply::data({{"consumables", consumables()}, {"subscriptions", subscriptions()}});
  });
  server.route(QString::fromLatin1(kVerifyPath), [&server](RouteContext& ctx) { return verify(server, ctx); });
  server.route(QString::fromLatin1(kRestorePath), [&server](RouteContext& ctx) { return restore(server, ctx); });
}

}  // namespace vosk::sim
