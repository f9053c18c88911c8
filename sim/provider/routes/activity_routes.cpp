/*
 * Serves activities, grants and the check-in from one "activity" document. install() seeds that
 * document before it registers the routes, and the handlers fetch it again on each request, so
 * they answer with its current state. The check-in is the one route that changes it, and it saves
 * the change at once.
 */
#include "sim/provider/routes/activity_routes.h"

#include "sim/provider/provider_server.h"
#include "sim/provider/routes/route_paging.h"

namespace vosk::sim {

namespace {
using json = nlohmann::json;

}  // namespace

void ActivityRoutes::seed(ProviderServer& server) {
  json& doc = server.store(QStringLiteral("activity"));
  // The "activities" member alone decides whether the document counts as seeded; an existing one
  // is left untouched, grants and check-in state included.
  if (doc.is_object() && doc.contains("activities")) return;
  const qint64 now = server.nowSec();
  // nlohmann::json reads a braced list of pairs that start with a string as an object, so
  // json::array and json::object state the type where it matters. The progress values are fixed
  // and agree with each other: an invite_count of 2 has reached the tier at 1 but not the one at
  // 5.
  json activities = json::array({
      {{"id", 1}, {"name", "Invite friends"}, {"type", "invite_reward"}, {"started_at", now - 10 * 86400},
       {"ended_at", nullptr}, {"notice_id", 3}, {"conditions", {{"require_paid", true}}},
       {"rewards", {{"reward_type", "plan_days"}, {"value", 7},
                    {"fallback", {{"onetime", {{"reward_type", "traffic_gb"}, {"value", 10}}}}}}},
       {"progress", {{"invite_count", 2}, {"my_grant_count", 1},
                     {"tiers", json::array({{{"count", 1}, {"reward", {{"reward_type", "plan_days"}, {"value", 3}}},
                                             {"reached", true}, {"grant_status", 1}},
                                            {{"count", 5}, {"reward", {{"reward_type", "plan_days"}, {"value", 30}}},
                                             {"reached", false}, {"grant_status", nullptr}}})}}}},
      {{"id", 2}, {"name", "Top-up bonus"}, {"type", "recharge_bonus"}, {"started_at", now - 86400},
       {"ended_at", now + 6 * 86400}, {"conditions", json::object()},
       {"rewards", {{"reward_type", "balance_percent"}, {"value", 10}}},
       {"progress", {{"tiers", json::array({{{"amount", 5000}, {"bounus", 500}}, {{"amount", 10000}, {"bonus", 1500}}})}}}},
  });
  // Newest first: i = 0 gives id 412, granted now, with status 0; i = 11 gives id 401, granted
  // eleven days earlier, with status 1. Even rows carry 3 plan_days, odd rows 5 traffic_gb.
  json grants = json::array();
  for (int i = 0; i < 12; ++i)
    grants.push_back({{"id", 400 + 12 - i}, {"activity_id", 1}, {"activity_name", "Invite friends"}, {"milestone", 1},
                      {"reward_type", i % 2 ? "traffic_gb" : "plan_days"}, {"reward_value", i % 2 ? 5 : 3},
                      {"status", i == 0 ? 0 : 1}, {"granted_at", now - i * 86400}, {"created_at", now - i * 86400}});
  json checkin = {{"enable", true}, {"checked_in_today", false}, {"traffic_min_mb", 50}, {"traffic_max_mb", 500},
                  {"expire_min_minutes", 30}, {"expire_max_minutes", 240}};
  doc = {{"activities", activities}, {"grants", grants}, {"checkin", checkin}};
  server.saveStore(QStringLiteral("activity"));
}

void ActivityRoutes::install(ProviderServer& server) {
  seed(server);
  server.route(QString::fromLatin1(kActivitiesPath), [&server](RouteContext&) {
    return RouteReply::data(RoutePaging::listIn(server.store(QStringLiteral("activity")), "activities"));
  });
  server.route(QString::fromLatin1(kGrantsPath), [&server](RouteContext& ctx) {
    return RoutePaging::page(RoutePaging::listIn(server.store(QStringLiteral("activity")), "grants"), ctx.body);
  });
  server.route(QString::fromLatin1(kCheckinStatusPath), [&server](RouteContext&) {
    return RouteReply::data(server.store(QStringLiteral("activity")).value("checkin", json::object()));
  });
  server.route(QString::fromLatin1(kCheckinPath), [&server](RouteContext&) {
    json& doc = server.store(QStringLiteral("activity"));
    // One flag serves the whole document, so after the first successful check-in further requests
    // get the 400 reply while it stays set.
    if (doc["checkin"].value("checked_in_today", false))
      return RouteReply::error(QStringLiteral("APP_CHECKIN_DONE"), QStringLiteral("already checked in today"), 400);
    doc["checkin"]["checked_in_today"] = true;
    server.saveStore(QStringLiteral("activity"));
    // Within the ranges the status names (the demo grants the same every day).
    return RouteReply::data({{"reward_traffic_mb", 1536}, {"reward_expire_minutes", 90}});
  });
}

}  // namespace vosk::sim
