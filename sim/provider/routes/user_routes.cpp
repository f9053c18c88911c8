/*
 * Answers the account and subscription requests of the simulated provider from the "accounts"
 * store. Installing first fills in the profile members that stored accounts lack, then registers
 * one handler per path. Each handler asks Accounts::userFor for the caller's account and returns
 * the refusal it filled in when there is none; otherwise it builds a reply from the account's
 * JSON. The account is a pointer into the store, so the one handler that changes it, newPeriod,
 * edits it in place and then saves the store.
 */
#include "sim/provider/routes/user_routes.h"

#include "sim/provider/provider_server.h"
#include "sim/provider/routes/accounts.h"

namespace vosk::sim {
namespace {

using json = nlohmann::json;

// The LL suffix makes products such as 200 * kGiB 64-bit; in a 32-bit int they would overflow.
constexpr qint64 kGiB = 1024LL * 1024 * 1024;

// What every account carries beyond its sign-in fields; missing members are filled in.
json profileDefaults(qint64 now, qint64 id) {
  // Times are offsets from the moment of seeding, so a fresh account expires 30 days later.
  // Traffic is in bytes: 3.5 GiB up plus 41 GiB down leaves 155.5 of the 200 GiB. The uuid ends in
  // the last digit of the id, so ids 1 and 11 get the same one.
  return {{"plan_id", 2},
          {"plan_name", "Standard"},
          {"device_limit", 5},
          {"created_at", now - 120 * 86400},
          {"last_login_at", now - 3600},
          {"expired_at", now + 30 * 86400},
          {"transfer_enable", 200 * kGiB},
          {"u", 3 * kGiB + 512LL * 1024 * 1024},
          {"d", 41 * kGiB},
          {"balance", 1250},
          {"commission_balance", 23680},
          {"uuid", "3f6c1f0e-6c3b-4c55-9d0e-00000000000" + std::to_string(id % 10)},
          {"auto_renewal", 0},
          {"remind_expire", 1},
          {"remind_traffic", 1},
          {"is_promoter", 1},
          {"promoter_plan_id", 5},
          {"plan_benefit_discount", 0},
          {"plan_benefit_commission_rate", 5},
          {"invite_build_enabled", true},
          {"discount", 0},
          {"reset_day", 12},
          {"reset_period", 1},
          {"reset_price", 990},
          {"month_price", 1500},
          {"quarter_price", 3900},
          {"year_price", 12900},
          {"stats", json::array({1, 2, 7})}};
}

// Looks a member up without throwing or inserting it: a missing one is sent as JSON null. The
// shared null is static because a reference is returned and must outlive the call.
const json& field(const json& user, const char* key) {
  static const json null;
  const auto it = user.find(key);
  return it == user.end() ? null : *it;
}

// Members read through field() pass on whatever type is stored, or null. Those read with value()
// fall back to a typed default instead, and throw if the stored member cannot be converted to that
// type. The literals, such as commission_rate 10, are the same for each account.
RouteReply info(ProviderServer& server, RouteContext& ctx) {
  RouteReply refusal;
  json* user = Accounts::userFor(server, ctx, &refusal);
  if (!user) return refusal;
  const json& u = *user;
  return RouteReply::data({{"email", field(u, "email")},
                           {"transfer_enable", field(u, "transfer_enable")},
                           {"device_limit", field(u, "device_limit")},
                           {"last_login_at", field(u, "last_login_at")},
                           {"created_at", field(u, "created_at")},
                           {"banned", 0},
                           {"auto_renewal", field(u, "auto_renewal")},
                           {"remind_expire", field(u, "remind_expire")},
                           {"remind_traffic", field(u, "remind_traffic")},
                           {"expired_at", field(u, "expired_at")},
                           {"balance", field(u, "balance")},
                           {"commission_balance", field(u, "commission_balance")},
                           {"plan_id", field(u, "plan_id")},
                           {"uuid", field(u, "uuid")},
                           {"is_promoter", field(u, "is_promoter")},
                           {"promoter_plan_id", field(u, "promoter_plan_id")},
                           {"discount", field(u, "discount")},
                           {"commission_rate", 10},
                           {"plan_benefit_discount", field(u, "plan_benefit_discount")},
                           {"plan_benefit_commission_rate", u.value("plan_benefit_commission_rate", 0)},
                           {"avatar_url", nullptr},
                           {"is_anonymous", 0},
                           {"invite_build_enabled", u.value("invite_build_enabled", false)},
                           {"partner", {{"force_direct", false}}},
                           {"totp_enabled", u.value("totp_enabled", false)}});
}

// Combines the account with its plan and the version of the node list. The plan's transfer_enable
// is a fixed 200, while the account's own figure is in bytes, so the two must not be compared
// directly.
RouteReply subscribe(ProviderServer& server, RouteContext& ctx) {
  RouteReply refusal;
  json* user = Accounts::userFor(server, ctx, &refusal);
  if (!user) return refusal;
  const json& u = *user;
  const json& nodes = server.store(QStringLiteral("nodes"));
  // The nodes store may not be an object yet; value() would throw on it, so the version is then
  // "1". The value keeps its stored JSON type.
  const json version = nodes.is_object() ? nodes.value("version", json("1")) : json("1");
  // Without a subscribe_token the token is "sub-" plus the uuid, or "sub-0" when that is missing
  // too. subscribeUrl builds the same fallback, so change both together or the token and the link
  // will disagree.
  return RouteReply::data({{"plan_id", field(u, "plan_id")},
                           {"token", u.value("subscribe_token", "sub-" + u.value("uuid", std::string("0")))},
                           {"expired_at", field(u, "expired_at")},
                           {"u", field(u, "u")},
                           {"d", field(u, "d")},
                           {"transfer_enable", field(u, "transfer_enable")},
                           {"device_limit", field(u, "device_limit")},
                           {"email", field(u, "email")},
                           {"uuid", field(u, "uuid")},
                           {"plan",
                            {{"id", field(u, "plan_id")},
                             {"name", field(u, "plan_name")},
                             {"transfer_enable", 200},
                             {"month_price", field(u, "month_price")},
                             {"quarter_price", field(u, "quarter_price")},
                             {"year_price", field(u, "year_price")},
                             {"reset_price", field(u, "reset_price")},
                             {"renew", 1}}},
                           {"alive_ip", 1},
                           {"subscribe_url", nullptr},
                           {"reset_day", field(u, "reset_day")},
                           {"allow_new_period", u.value("allow_new_period", 0)},
                           {"renew_order_event_id", u.value("renew_order_event_id", 0)},
                           {"reset_period", field(u, "reset_period")},
                           {"nodes_version", version},
                           {"store_subscription", nullptr}});
}

// The subscription link other proxy clients import; by default it resets 30 minutes after its
// first use (an account may say otherwise with subscribe_ttl_enable / subscribe_ttl_minutes).
RouteReply subscribeUrl(ProviderServer& server, RouteContext& ctx) {
  RouteReply refusal;
  json* user = Accounts::userFor(server, ctx, &refusal);
  if (!user) return refusal;
  const json& u = *user;
  const std::string token = u.value("subscribe_token", "sub-" + u.value("uuid", std::string("0")));
  // The two ttl defaults are json values, so an account can override them with a number, a boolean
  // or null and have it sent as stored.
  return RouteReply::data({{"subscribe_url", (server.baseUrl() + QStringLiteral("/s/")).toStdString() + token},
                           {"ttl_enable", u.value("subscribe_ttl_enable", json(1))},
                           {"ttl_minutes", u.value("subscribe_ttl_minutes", json(30))}});
}

RouteReply stat(ProviderServer& server, RouteContext& ctx) {
  RouteReply refusal;
  json* user = Accounts::userFor(server, ctx, &refusal);
  if (!user) return refusal;
  // Seeded accounts carry a stats list; the three zeros cover one that lacks the member.
  return RouteReply::data(user->value("stats", json::array({0, 0, 0})));
}

// Starts the next quota period early: the traffic is restored and one period comes off the
// remaining time. Refused unless the account allows it and more than a period is left.
RouteReply newPeriod(ProviderServer& server, RouteContext& ctx) {
  RouteReply refusal;
  json* user = Accounts::userFor(server, ctx, &refusal);
  if (!user) return refusal;
  json& u = *user;
  const qint64 resetPeriod = u.value("reset_period", qint64(0));
  // A reset_period of 1 means 30 days and 12 means 365; other values are taken as days. A missing
  // member gives 0, which the check below refuses.
  const qint64 periodDays = resetPeriod == 1 ? 30 : (resetPeriod == 12 ? 365 : resetPeriod);
  const qint64 expiredAt = u.value("expired_at", qint64(0));
  // Integer division drops the part day: 30 days less one second counts as 29.
  const qint64 daysLeft = (expiredAt - server.nowSec()) / 86400;
  // With a 30-day period the account needs at least 32 whole days left, since 30 + 1 >= 31 is
  // still refused. A freshly seeded account is refused twice over: it has no allow_new_period and
  // just 30 days left.
  if (u.value("allow_new_period", 0) != 1 || periodDays <= 0 || periodDays + 1 >= daysLeft)
    return RouteReply::error(QStringLiteral("APP_PARAM_INVALID"), QStringLiteral("a new period cannot start now"), 400);
  u["u"] = 0;
  u["d"] = 0;
  // Taken from the old expiry, not from now: 40 days left with a 30-day period becomes 10.
  u["expired_at"] = expiredAt - periodDays * 86400;
  server.saveStore(QStringLiteral("accounts"));
  return RouteReply::data(true);
}

}  // namespace

// Seeds before registering, so that the handlers meet complete accounts. The lambdas hold the
// server by reference, so it must outlive the routes.
void UserRoutes::install(ProviderServer& server) {
  seed(server);
  server.route(QStringLiteral("/api/v1/app/user/info"), [&server](RouteContext& ctx) { return info(server, ctx); });
  server.route(QStringLiteral("/api/v1/app/user/subscribe"), [&server](RouteContext& ctx) { return subscribe(server, ctx); });
  server.route(QStringLiteral("/api/v1/app/user/stat"), [&server](RouteContext& ctx) { return stat(server, ctx); });
  server.route(QStringLiteral("/api/v1/app/user/subscribeUrl"),
               [&server](RouteContext& ctx) { return subscribeUrl(server, ctx); });
  server.route(QStringLiteral("/api/v1/app/user/newPeriod"), [&server](RouteContext& ctx) { return newPeriod(server, ctx); });
}

// Can be run again without harm, because members already present are left alone.
void UserRoutes::seed(ProviderServer& server) {
  json& accounts = server.store(QStringLiteral("accounts"));
  // The order matters: contains() comes before operator[], which would insert a null "users" into
  // an object that lacks it.
  if (!accounts.is_object() || !accounts.contains("users") || !accounts["users"].is_array()) {
    // In memory only (the standalone program's demo data makes the account with its password).
    accounts = {{"users", json::array({{{"id", 1}, {"email", "demo@vosk.test"}}})}};
  }
  bool changed = false;
  for (json& user : accounts["users"]) {
    if (!user.is_object()) continue;
    // Made per account because the uuid depends on the id. It needs a name: items() refers to the
    // object, and a temporary would be gone before the loop body ran.
    const json defaults = profileDefaults(server.nowSec(), user.value("id", qint64(1)));
    for (const auto& [key, value] : defaults.items()) {
      // A member stored as null counts as present and stays null.
      if (user.contains(key)) continue;
      user[key] = value;
      changed = true;
    }
  }
  // Skipping the save when nothing was filled in avoids rewriting an already complete store.
  if (changed) server.saveStore(QStringLiteral("accounts"));
}

}  // namespace vosk::sim
