/*
 * Keeps event queues for accounts and for devices in one "events" store, numbered by a shared
 * counter. Pushing appends an event, polling returns those above the caller's since_id but leaves
 * them queued, and acknowledging deletes those up to a given id. An event is thus sent again until
 * the client acknowledges it or asks from a higher id. Each of these steps saves the store after
 * its change.
 */
#include "sim/provider/routes/event_routes.h"

#include "sim/provider/provider_server.h"
#include "sim/provider/routes/accounts.h"
#include "sim/provider/routes/route_paging.h"

namespace vosk::sim {

namespace {
using json = nlohmann::json;

// Repairs each part separately, so a bad counter does not cost the queues, and callers can use all
// three without checking them.
json& queues(ProviderServer& server) {
  json& doc = server.store(QStringLiteral("events"));
  if (!doc.is_object()) doc = json::object();
  if (!doc.contains("next_id") || !doc["next_id"].is_number_integer()) doc["next_id"] = 1;
  if (!doc.contains("accounts") || !doc["accounts"].is_object()) doc["accounts"] = json::object();
  if (!doc.contains("devices") || !doc["devices"].is_object()) doc["devices"] = json::object();
  return doc;
}

// Accounts and devices draw from the same counter, which lets a single since_id or up_to_id cover
// both queues. The caller has to save the store afterwards.
long long nextId(json& doc) {
  const long long id = doc["next_id"].get<long long>();
  doc["next_id"] = id + 1;
  return id;
}

// An element that is no object or has no numeric id counts as 0, below the ids the counter hands
// out from 1, so malformed entries can be compared without throwing.
long long idOf(const json& e) {
  if (!e.is_object()) return 0;
  const auto it = e.find("id");
  return it != e.end() && it->is_number() ? it->get<long long>() : 0;
}

json makeEvent(long long id, const std::string& type, json payload, long long ts) {
  return json{{"id", id}, {"type", type}, {"payload", std::move(payload)}, {"ts", ts}};
}

RouteReply poll(ProviderServer& server, RouteContext& ctx) {
  RouteReply refusal;
  if (!Accounts::userFor(server, ctx, &refusal)) return refusal;
  json& doc = queues(server);
  const std::string account = RoutePaging::accountOf(ctx);
  long long since = 0;
  if (auto it = ctx.body.find("since_id"); it != ctx.body.end() && it->is_number()) since = it->get<long long>();
  json events = json::array();
  // Starts at the caller's own value, so a poll that finds nothing hands since_id back. With
  // since_id 4, account events 3 and 5 and a device event 6, the reply holds 5 and 6 and next_id
  // is 6. This is the highest id sent, not the store's counter of the same name.
  long long next = since;
  for (const auto& e : RoutePaging::listIn(doc["accounts"], account.c_str()))
    if (idOf(e) > since) {
      events.push_back(e);
      next = std::max(next, idOf(e));
    }
  if (ctx.device) {
    json& mine = doc["devices"][ctx.device->deviceId.toStdString()];
    if (!mine.is_array()) mine = json::array();
    json kept = json::array();
    for (const auto& entry : mine) {
      // An event queued under an earlier sign-in of this device is stale: it goes, unsent.
      if (entry.value("account", std::string()) != account) continue;
      // Kept before the since_id test: an event the client has already seen stays queued until ack
      // removes it.
      kept.push_back(entry);
      const json& e = entry["event"];
      if (idOf(e) > since) {
        events.push_back(e);
        next = std::max(next, idOf(e));
      }
    }
    mine = kept;
  }
  // Account events were gathered before device events, so 5, 7 and then 6 must be put back into id
  // order.
  std::sort(events.begin(), events.end(), [](const json& a, const json& b) { return idOf(a) < idOf(b); });
  server.saveStore(QStringLiteral("events"));
  return RouteReply::data({{"events", events}, {"next_id", next}});
}

RouteReply ack(ProviderServer& server, RouteContext& ctx) {
  // Checked before the sign-in, so a bad up_to_id gives this error even to a caller without an
  // account. Polling is more lenient and takes a missing since_id as 0.
  const auto it = ctx.body.find("up_to_id");
  if (it == ctx.body.end() || !it->is_number_integer())
    return RouteReply::error(QStringLiteral("APP_PARAM_INVALID"), QStringLiteral("up_to_id must be an integer"));
  const long long upTo = it->get<long long>();
  RouteReply refusal;
  if (!Accounts::userFor(server, ctx, &refusal)) return refusal;
  json& doc = queues(server);
  const std::string account = RoutePaging::accountOf(ctx);
  if (doc["accounts"].contains(account)) {
    json kept = json::array();
    for (const auto& e : doc["accounts"][account])
      if (idOf(e) > upTo) kept.push_back(e);
    doc["accounts"][account] = kept;
  }
  // The sign-in an entry was queued under is not compared here; the id alone decides what goes.
  if (ctx.device) {
    json& mine = doc["devices"][ctx.device->deviceId.toStdString()];
    json kept = json::array();
    if (mine.is_array())
      for (const auto& entry : mine)
        if (idOf(entry["event"]) > upTo) kept.push_back(entry);
    mine = kept;
  }
  server.saveStore(QStringLiteral("events"));
  return RouteReply::data(nullptr);
}
}  // namespace

void EventRoutes::install(ProviderServer& server) {
  server.route(QString::fromLatin1(kPollPath), [&server](RouteContext& ctx) { return poll(server, ctx); });
  server.route(QString::fromLatin1(kAckPath), [&server](RouteContext& ctx) { return ack(server, ctx); });
}

long long EventRoutes::pushToAccount(ProviderServer& server, const std::string& account, const std::string& type,
                                     nlohmann::json payload) {
  json& doc = queues(server);
  const long long id = nextId(doc);
  // A first event needs no set-up: the missing key is created as null, and push_back turns null
  // into a list.
  doc["accounts"][account].push_back(makeEvent(id, type, std::move(payload), server.nowSec()));
  server.saveStore(QStringLiteral("events"));
  return id;
}

long long EventRoutes::pushToDevice(ProviderServer& server, const QString& deviceId, const std::string& account,
                                    const std::string& type, nlohmann::json payload) {
  json& doc = queues(server);
  const long long id = nextId(doc);
  // The account is stored beside the event, not in it; poll compares it with the current sign-in
  // and sends only the inner event.
  doc["devices"][deviceId.toStdString()].push_back(
      {{"account", account}, {"event", makeEvent(id, type, std::move(payload), server.nowSec())}});
  server.saveStore(QStringLiteral("events"));
  return id;
}

long long EventRoutes::pushRaw(ProviderServer& server, const std::string& account, nlohmann::json element) {
  json& doc = queues(server);
  // An id is used up even when the element brings its own or is no object. The returned number is
  // then not the one the element carries.
  const long long id = nextId(doc);
  if (element.is_object() && !element.contains("id")) element["id"] = id;
  doc["accounts"][account].push_back(std::move(element));
  server.saveStore(QStringLiteral("events"));
  return id;
}

// Returns a copy and takes nothing off the queue.
nlohmann::json EventRoutes::pending(ProviderServer& server, const std::string& account) {
  return RoutePaging::listIn(queues(server)["accounts"], account.c_str());
}

}  // namespace vosk::sim
