/*
 * Redeems gift cards for the signed-in account. The code in the body is looked up in a fixed
 * table, its reward is written into the account's JSON record, and the code is added to a list in
 * that record, which makes a second use fail. The accounts store is saved once, after both
 * changes.
 */
#include "sim/provider/routes/giftcard_routes.h"

#include <algorithm>

#include "sim/provider/provider_server.h"
#include "sim/provider/routes/accounts.h"

namespace vosk::sim {
namespace {

using json = nlohmann::json;
constexpr long long kGiB = 1024LL * 1024 * 1024;

struct Card {
  const char* code;
  int type;
  long long value;
};

constexpr Card kCards[] = {{"BALANCE500", 1, 500}, {"EXTEND30", 2, 30},    {"TRAFFIC50", 3, 50},  {"RESETNOW", 4, 0},
                           {"PLAN30", 5, 30},      {"PLANFOREVER", 5, 0}, {"MYSTERY7", 7, 1}};

long long numberOf(const json& user, const char* key) {
  const auto it = user.find(key);
  return it != user.end() && it->is_number() ? it->get<long long>() : 0;
}

void grant(json& user, const Card& card, long long now) {
  switch (card.type) {
    case 1: user["balance"] = numberOf(user, "balance") + card.value; break;
    // A running subscription is extended from its end, a lapsed one from now. With now 1000000 and
    // an end of 900000, 30 days give 1000000 + 2592000 = 3592000.
    case 2: user["expired_at"] = std::max(numberOf(user, "expired_at"), now) + card.value * 86400; break;
    case 3: user["transfer_enable"] = numberOf(user, "transfer_enable") + card.value * kGiB; break;
    case 4:
      user["u"] = 0;
      user["d"] = 0;
      break;
    case 5:
      // Unlike type 2 this replaces the old end date; a value of 0 writes null, meaning no expiry.
      user["expired_at"] = card.value > 0 ? json(now + card.value * 86400) : json(nullptr);
      break;
    default: break;
  }
}

RouteReply redeem(ProviderServer& server, RouteContext& ctx) {
  RouteReply refusal;
  json* user = Accounts::userFor(server, ctx, &refusal);
  if (!user) return refusal;
  // value() throws on a body that is not an object, hence the check. A code that is not text
  // becomes an empty string, which matches no card.
  const auto code = ctx.body.is_object() ? ctx.body.value("giftcard", json()) : json();
  const std::string text = code.is_string() ? code.get<std::string>() : std::string();
  const Card* card = nullptr;
  for (const Card& c : kCards)
    if (text == c.code) card = &c;
  // Indexing creates a missing key as null, which the next line turns into an array.
  json& used = (*user)["giftcards_used"];
  if (!used.is_array()) used = json::array();
  const bool spent = card && std::find(used.begin(), used.end(), json(text)) != used.end();
  if (!card || spent)
    return RouteReply::error(QStringLiteral("GIFTCARD_INVALID"), QStringLiteral("Invalid or already-used code"), 400);
  grant(*user, *card, server.nowSec());
  used.push_back(text);
  server.saveStore(QStringLiteral("accounts"));
  const json reward = {{"type", card->type}, {"value", card->value}};
  json body = reward;
  body["data"] = reward;
  return RouteReply::object(std::move(body));
}

}  // namespace

void GiftcardRoutes::install(ProviderServer& server) {
  server.route(QString::fromLatin1(kRedeemPath), [&server](RouteContext& ctx) { return redeem(server, ctx); });
}

}  // namespace vosk::sim
