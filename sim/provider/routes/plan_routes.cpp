/*
 * Builds the plan catalogue as JSON, keeps it in the server's "plans" store and answers the plan
 * list from there. install() seeds the store before it registers the route, so the handler has a
 * catalogue to read. The handler and plan() look into the store at the time of the call, so a
 * change made there shows in the next answer.
 */
#include "sim/provider/routes/plan_routes.h"

#include "sim/provider/provider_server.h"
#include "sim/provider/routes/route_paging.h"

namespace vosk::sim {
namespace {

using json = nlohmann::json;
// seed() replaces a stored catalogue whose version is lower, so an edit to catalogue() reaches an
// existing store after this number is raised: a store at 2 is rewritten, one at 3 is kept.
constexpr int kVersion = 3;

// A plan's selling points in the structured form the plans tab reads.
json content(const char* tagline, std::initializer_list<std::pair<const char*, const char*>> features,
             bool highlight = false, const char* footnote = nullptr) {
  json list = json::array();
  // Limits the highlight to the first feature of a highlighted plan: for "Standard" the "bolt"
  // entry gets true and the two after it get false.
  bool first = true;
  for (const auto& [icon, text] : features) {
    list.push_back({{"icon", icon}, {"text", text}, {"highlight", highlight && first}});
    first = false;
  }
  json c = {{"tagline", tagline}, {"features", list}, {"highlight", highlight}};
  // Without a footnote the key is left out, not written as null.
  if (footnote) c["footnote"] = footnote;
  // The result is a JSON string, not a nested object, so a reader of a plan has to parse its
  // "content" a second time.
  return c.dump();
}

// Packs by the month and by the period, packs that never expire, and memberships: every period
// is priced somewhere, and the longer periods save against the shortest.
json catalogue() {
  // A period that a plan does not offer has no price key at all. Longer periods cost less per
  // month: "Basic" takes 12900 for the year against 12 x 1500 = 18000 by the month. The entries
  // stand in "sort" order, which differs from id order: id 6 comes fourth.
  return json::array({
      {{"id", 1}, {"name", "Basic"}, {"sort", 1}, {"renew", 1}, {"plan_type", 0},
       {"month_price", 1500}, {"quarter_price", 3900}, {"year_price", 12900}, {"reset_price", 590},
       {"transfer_enable", 100}, {"device_limit", 3}, {"show", true},
       {"content", content("Everyday browsing and streaming in SD",
                           {{"speed", "Up to 100 Mbps"}, {"devices_other", "3 devices at once"}, {"public", "All regions"}})}},
      {{"id", 2}, {"name", "Standard"}, {"sort", 2}, {"renew", 1}, {"plan_type", 0},
       {"month_price", 2500}, {"quarter_price", 6900}, {"half_year_price", 12900}, {"year_price", 23900},
       {"reset_price", 990}, {"transfer_enable", 200}, {"device_limit", 5}, {"show", true},
       {"content", content("HD streaming on five devices, every region",
                           {{"bolt", "Streaming routes"}, {"devices_other", "5 devices at once"}, {"support_agent", "Priority support"}},
                           true)}},
      {{"id", 3}, {"name", "Pro"}, {"sort", 3}, {"renew", 1}, {"plan_type", 0},
       {"month_price", 4500}, {"year_price", 42900}, {"two_year_price", 79900}, {"reset_price", 1990},
       {"transfer_enable", 1024}, {"device_limit", 8}, {"show", true},
       {"content", content("1 TB a month and priority routes",
                           {{"rocket_launch", "Priority routes"}, {"hub", "Dedicated relays"}, {"shield", "Ad and tracker blocking"}})}},
      {{"id", 6}, {"name", "Ultimate"}, {"sort", 4}, {"renew", 1}, {"plan_type", 0},
       {"month_price", 6900}, {"quarter_price", 18900}, {"half_year_price", 35900}, {"year_price", 65900},
       {"two_year_price", 119900}, {"three_year_price", 159900}, {"reset_price", 2990},
       {"transfer_enable", 0}, {"device_limit", 0}, {"show", true},
       {"content", content("No limits on data or devices",
                           {{"all_inclusive", "Unlimited data"}, {"devices_other", "Unlimited devices"}, {"vpn_lock", "Every protocol"}},
                           false, "Fair use applies to shared relays.")}},
      {{"id", 4}, {"name", "Lifetime 500 GB"}, {"sort", 5}, {"renew", 0}, {"plan_type", 0},
       {"onetime_price", 29900}, {"transfer_enable", 500}, {"device_limit", 3}, {"show", true},
       {"content", content("500 GB that never expire", {{"event_busy", "Never expires"}, {"data_usage", "500 GB in total"}})}},
      {{"id", 7}, {"name", "Lifetime 2 TB"}, {"sort", 6}, {"renew", 0}, {"plan_type", 0},
       {"onetime_price", 89900}, {"transfer_enable", 2048}, {"device_limit", 5}, {"show", true},
       {"content", content("2 TB that never expire", {{"event_busy", "Never expires"}, {"storage", "2 TB in total"}}, true)}},
      {{"id", 5}, {"name", "Partner Silver"}, {"sort", 7}, {"renew", 1}, {"plan_type", 1},
       {"onetime_price", 19900}, {"promoter_discount", 10}, {"promoter_commission_rate", 20}, {"show", true},
       {"content", content("10% off every plan, 20% commission on invitations",
                           {{"percent", "10% off every plan"}, {"savings", "20% commission"}})}},
      {{"id", 8}, {"name", "Partner Gold"}, {"sort", 8}, {"renew", 1}, {"plan_type", 1},
       {"year_price", 29900}, {"onetime_price", 49900}, {"promoter_discount", 20}, {"promoter_commission_rate", 30},
       {"show", true},
       {"content", content("20% off every plan, 30% commission and custom builds",
                           {{"workspace_premium", "Custom client builds"}, {"percent", "20% off every plan"},
                            {"savings", "30% commission"}},
                           true)}},
      {{"id", 9}, {"name", "Partner Platinum"}, {"sort", 9}, {"renew", 1}, {"plan_type", 1},
       {"onetime_price", 99900}, {"promoter_discount", 30}, {"promoter_commission_rate", 40}, {"show", true},
       {"content", content("30% off every plan and the highest commission",
                           {{"diamond", "30% off every plan"}, {"military_tech", "40% commission"}})}},
  });
}

}  // namespace

void PlanRoutes::seed(ProviderServer& server) {
  json& doc = server.store(QStringLiteral("plans"));
  // The object test must come first, because value() throws on anything else. A document without a
  // version counts as 0 and is therefore replaced.
  if (doc.is_object() && doc.value("version", 0) >= kVersion && doc.contains("plans")) return;
  // The whole document is replaced through the store reference, so changes made to an older
  // catalogue are not carried over.
  doc = {{"version", kVersion}, {"plans", catalogue()}};
  server.saveStore(QStringLiteral("plans"));
}

// The pointer leads into the store itself, so use it before the catalogue is written again.
const json* PlanRoutes::plan(ProviderServer& server, long long id) {
  const json& doc = server.store(QStringLiteral("plans"));
  // Subscripting a const json with a missing key is undefined, so the key is checked before it is
  // read.
  if (!doc.is_object() || !doc.contains("plans") || !doc["plans"].is_array()) return nullptr;
  for (const json& p : doc["plans"])
    if (p.is_object() && p.value("id", -1LL) == id) return &p;
  return nullptr;
}

void PlanRoutes::install(ProviderServer& server) {
  seed(server);
  // The handler keeps a reference to the server, which must outlive it. The request context is
  // ignored: the answer does not depend on the account.
  server.route(QString::fromLatin1(kFetchPath), [&server](RouteContext&) {
    return RouteReply::data(RoutePaging::listIn(server.store(QStringLiteral("plans")), "plans"));
  });
}

}  // namespace vosk::sim
