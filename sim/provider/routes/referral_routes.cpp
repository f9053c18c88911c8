/*
 * Answers the invitation code, commission and partner build requests from JSON documents in the
 * server's stores. install() seeds the "referral" store and then ties each path to its handler.
 * Handlers that change an account first fetch its user record and return the refusal if there is
 * none. Transfers and withdrawals check the available commission, take it off through
 * moveCommission() and then write the ledgers. Builds are queued by one request and moved on by
 * the status requests. Documents are changed in place, so a change has to be followed by
 * saveStore() for its store.
 */
#include "sim/provider/routes/referral_routes.h"

#include "sim/provider/provider_server.h"
#include "sim/provider/routes/accounts.h"
#include "sim/provider/routes/event_routes.h"
#include "sim/provider/routes/route_paging.h"

#include <QRegularExpression>

namespace vosk::sim {

namespace {
using json = nlohmann::json;

// This is the live document, not a copy: callers that write to it save the "referral" store
// themselves.
json& referral(ProviderServer& server) { return server.store(QStringLiteral("referral")); }

// A missing or non-numeric value gives -1, so the callers' lower bounds refuse it together with
// zero and negative input. A number sent as text, such as "500", is refused that way too.
qint64 intOf(const json& body, const char* key) {
  const auto it = body.find(key);
  if (it == body.end()) return -1;
  if (it->is_number_integer()) return it->get<qint64>();
  // The cast drops the fraction: 99.9 becomes 99.
  if (it->is_number()) return qint64(it->get<double>());
  return -1;
}

// The available commission lives in the statistics and in the user record: both move together.
void moveCommission(ProviderServer& server, json& user, qint64 cents) {
  // Callers compare the amount with availableOf() first, as nothing here stops the figure from
  // going below zero. The user must be a record inside the "accounts" store, because saving that
  // store is what keeps its new value.
  json& doc = referral(server);
  if (doc.contains("stat") && doc["stat"].is_array() && doc["stat"].size() > 4) doc["stat"][4] = doc["stat"][4].get<qint64>() - cents;
  user["commission_balance"] = user.value("commission_balance", qint64(0)) - cents;
  server.saveStore(QStringLiteral("referral"));
  server.saveStore(QStringLiteral("accounts"));
}

// Reads the same fifth entry of "stat" that moveCommission() lowers. If it is missing or not a
// number the result is 0, which makes the callers refuse any amount.
qint64 availableOf(ProviderServer& server) {
  const json& doc = referral(server);
  if (doc.contains("stat") && doc["stat"].is_array() && doc["stat"].size() > 4 && doc["stat"][4].is_number())
    return doc["stat"][4].get<qint64>();
  return 0;
}

void ledgerEntry(ProviderServer& server, const char* list, json entry) {
  json& ledgers = server.store(QStringLiteral("ledgers"));
  // The document and the named list are created on first use, so no seeding is needed before an
  // entry is written.
  if (!ledgers.is_object()) ledgers = json::object();
  if (!ledgers.contains(list) || !ledgers[list].is_array()) ledgers[list] = json::array();
  // Newest first, as the service lists them.
  ledgers[list].insert(ledgers[list].begin(), std::move(entry));
  server.saveStore(QStringLiteral("ledgers"));
}

RouteReply save(ProviderServer& server) {
  json& doc = referral(server);
  json& codes = doc["codes"];
  if (!codes.is_array()) codes = json::array();
  // The limit is tested before the new code is added, so the list stops at exactly kMaxCodes
  // entries.
  if (codes.size() >= size_t(ReferralRoutes::kMaxCodes))
    return RouteReply::error(QStringLiteral("APP_INVITE_LIMIT"), QStringLiteral("too many invitation codes"), 400);
  // The id follows from the list's length and stays unique as long as codes are not removed. After
  // the two seeded codes the next id is 3, and its code is "VOSK" with 1000 + 3 * 37, so
  // "VOSK1111".
  const qint64 id = qint64(codes.size()) + 1;
  codes.push_back({{"id", id}, {"code", "VOSK" + std::to_string(1000 + id * 37)}, {"pv", 0}, {"reg_count", 0},
                   {"paid_count", 0}, {"commission_sum", 0}, {"created_at", server.nowSec()}});
  server.saveStore(QStringLiteral("referral"));
  return RouteReply::data(true);
}

// Malformed codes get an error, while a well-formed code that cannot be bound gets a normal answer
// with "bound" false. The account is changed after all of these checks have passed.
RouteReply bind(ProviderServer& server, RouteContext& ctx) {
  RouteReply refusal;
  json* user = Accounts::userFor(server, ctx, &refusal);
  if (!user) return refusal;
  const std::string code = ctx.body.value("invite_code", std::string());
  // The anchors cover the whole text, so an empty code or one with a trailing line break fails.
  // The expression is static and is built once.
  static const QRegularExpression shape(QStringLiteral("\\A[A-Za-z0-9]{1,64}\\z"));
  if (!shape.match(QString::fromStdString(code)).hasMatch())
    return RouteReply::error(QStringLiteral("APP_INVITE_INVALID"), QStringLiteral("The invitation code is not valid"), 400);
  if (code == ReferralRoutes::kErrorCode)
    return RouteReply::error(QStringLiteral("APP_INVITE_INVALID"), QStringLiteral("The invitation code is not valid"), 400);
  // value() returns a copy, which the const reference keeps alive for the loop; a missing list
  // reads as empty.
  const json& codes = referral(server).value("codes", json::array());
  for (const json& own : codes)
    if (own.is_object() && own.value("code", std::string()) == code) return RouteReply::data({{"bound", false}, {"gift", false}});
  // An account that already has an inviter keeps it: a second code changes nothing.
  if (code == ReferralRoutes::kRefusedCode || user->contains("invited_by")) return RouteReply::data({{"bound", false}, {"gift", false}});
  (*user)["invited_by"] = code;
  server.saveStore(QStringLiteral("accounts"));
  // Searching backwards from position 0 can match at the start alone, which makes this a prefix
  // test.
  const bool gift = code.rfind(ReferralRoutes::kGiftPrefix, 0) == 0;
  if (gift) {
    // The trial comes as an activity reward, announced to the account's devices.
    json& activity = server.store(QStringLiteral("activity"));
    if (!activity.is_object()) activity = json::object();
    if (!activity.contains("grants") || !activity["grants"].is_array()) activity["grants"] = json::array();
    qint64 id = 1;
    // Takes one more than the highest id in use: ids 4 and 9 give 10, an empty list gives 1.
    for (const json& g : activity["grants"]) id = std::max(id, g.value("id", qint64(0)) + 1);
    const qint64 now = server.nowSec();
    const json grant = {{"id", id}, {"activity_id", 1}, {"activity_name", "Invitation gift"}, {"milestone", 0},
                        {"reward_type", "plan_days"}, {"reward_value", 3}, {"status", 1}, {"granted_at", now}, {"created_at", now}};
    activity["grants"].insert(activity["grants"].begin(), grant);
    server.saveStore(QStringLiteral("activity"));
    // Pushed after the grant is saved, so a device that reacts by asking for its rewards can find
    // it.
    EventRoutes::pushToAccount(server, RoutePaging::accountOf(ctx), "activity_reward");
  }
  return RouteReply::data({{"bound", true}, {"gift", gift}});
}

// Moves commission into the account's balance and records it twice: as a loss in the "commission"
// ledger and as a gain in the "balance" ledger.
RouteReply transfer(ProviderServer& server, RouteContext& ctx) {
  RouteReply refusal;
  json* user = Accounts::userFor(server, ctx, &refusal);
  if (!user) return refusal;
  const qint64 cents = intOf(ctx.body, "transfer_amount");
  if (cents < 1 || cents > availableOf(server))
    return RouteReply::error(QStringLiteral("APP_PARAM_INVALID"), QStringLiteral("The amount exceeds the available commission"), 400);
  moveCommission(server, *user, cents);
  (*user)["balance"] = user->value("balance", qint64(0)) + cents;
  // moveCommission() saved the accounts before the balance was credited, so they have to be saved
  // again.
  server.saveStore(QStringLiteral("accounts"));
  const qint64 now = server.nowSec();
  ledgerEntry(server, "commission", {{"id", now}, {"type", "transfer"}, {"change", -cents}, {"ref_type", "balance"},
                                     {"ref_id", nullptr}, {"trade_no", ""}, {"created_at", now}});
  // The balance already includes the amount here, so the earlier figure is found by subtraction:
  // 500 plus a transfer of 2000 gives 2500 after and 2500 - 2000 = 500 before.
  ledgerEntry(server, "balance", {{"id", now}, {"type", "commission_transfer"}, {"amount", cents},
                                  {"balance_before", user->value("balance", qint64(0)) - cents},
                                  {"balance_after", user->value("balance", qint64(0))}, {"remark", ""}, {"created_at", now}});
  return RouteReply::data(true);
}

RouteReply withdraw(ProviderServer& server, RouteContext& ctx) {
  RouteReply refusal;
  json* user = Accounts::userFor(server, ctx, &refusal);
  if (!user) return refusal;
  const qint64 cents = intOf(ctx.body, "amount");
  const std::string method = ctx.body.value("withdraw_method", std::string());
  const std::string account = ctx.body.value("withdraw_account", std::string());
  if (method.empty() || account.empty())
    return RouteReply::error(QStringLiteral("APP_PARAM_INVALID"), QStringLiteral("Method and account are required"), 400);
  // The amount must lie between 10000 and the available commission. From the seeded 23680, a
  // withdrawal of 10000 leaves 13680, a second one leaves 3680, and a third is refused.
  if (cents < 10000 || cents > availableOf(server))
    return RouteReply::error(QStringLiteral("APP_PARAM_INVALID"), QStringLiteral("The amount cannot be withdrawn"), 400);
  // The commission is taken off when the request is filed, not when the ticket is answered.
  moveCommission(server, *user, cents);
  // Filed as a ticket, which support answers.
  json& tickets = server.store(QStringLiteral("tickets"));
  if (!tickets.is_object()) tickets = json::object();
  if (!tickets.contains("tickets") || !tickets["tickets"].is_array()) tickets["tickets"] = json::array();
  qint64 id = 1;
  for (const json& t : tickets["tickets"]) id = std::max(id, t.value("id", qint64(0)) + 1);
  const qint64 now = server.nowSec();
  const json ticket = {{"id", id}, {"subject", "Commission withdrawal (" + method + ")"}, {"level", 1},
                       {"status", 0}, {"reply_status", 0}, {"created_at", now}, {"updated_at", now}};
  tickets["tickets"].insert(tickets["tickets"].begin(), ticket);
  server.saveStore(QStringLiteral("tickets"));
  // "ref_id" holds the new ticket's id, which links the ledger entry to its ticket.
  ledgerEntry(server, "commission", {{"id", now}, {"type", "withdraw"}, {"change", -cents}, {"ref_type", "ticket"},
                                     {"ref_id", id}, {"trade_no", ""}, {"created_at", now}});
  return RouteReply::data(true);
}

// The builds of one code; each status request moves every running build one step on
// (pending → building → completed), so a client that polls sees them finish.
json& buildsOf(ProviderServer& server, qint64 codeId) {
  json& doc = referral(server);
  json& all = doc["builds"];
  if (!all.is_object()) all = json::object();
  // Keys of a JSON object are text, hence the conversion of the id. The subscript adds a missing
  // entry, so even a read leaves an empty list for a code without builds.
  json& list = all[std::to_string(codeId)];
  if (!list.is_array()) list = json::array();
  return list;
}

// An absent or empty header counts as version "1.0.0".
std::string clientVersion(const RouteContext& ctx) {
  const QByteArray version = ctx.header("X-App-Version");
  return version.isEmpty() ? std::string("1.0.0") : version.toStdString();
}

json statusOf(ProviderServer& server, const RouteContext& ctx, qint64 codeId, bool advance) {
  json& list = buildsOf(server, codeId);
  if (advance) {
    for (json& b : list) {
      // The status is copied before it is changed, and the branches exclude each other, so a
      // pending build cannot reach "completed" in one call. It needs two, and completed builds
      // stay as they are.
      const std::string s = b.value("status", std::string());
      if (s == "pending") b["status"] = "building";
      else if (s == "building") {
        b["status"] = "completed";
        // The address is put together from the code id, platform and version: code 1, "windows"
        // and "1.2.0" end in "1/windows-1.2.0".
        b["download_url"] = "https://downloads.vosk.test/partner/" + std::to_string(codeId) + "/" + b.value("platform", std::string()) +
                            "-" + b.value("version", std::string());
        b["completed_at"] = server.nowSec();
      }
    }
    server.saveStore(QStringLiteral("referral"));
  }
  const std::string version = clientVersion(ctx);
  json versions = json::object();
  // Each platform is offered in the version the asking client reports for itself.
  for (const char* p : {"android_apk", "macos_developerid", "windows", "linux"}) versions[p] = version;
  const json& doc = referral(server);
  // The builds are copied into the answer after the step above, so the client sees the new states.
  // "used_code_id" is null until a code has been tied to builds.
  return {{"global_enabled", doc.value("builds_enabled", true)},
          {"can_build", true},
          {"buildable_versions", versions},
          {"builds", list},
          {"used_code_id", doc.contains("build_code") ? doc["build_code"] : json(nullptr)}};
}

// Lists the builds of the code that was asked for, while buildTrigger() files them under the tied
// code. For another code the list can be empty, and "used_code_id" then tells where the builds
// are.
RouteReply buildStatus(ProviderServer& server, RouteContext& ctx) {
  const qint64 codeId = intOf(ctx.body, "invite_code_id");
  if (codeId < 1) return RouteReply::error(QStringLiteral("APP_PARAM_INVALID"), QStringLiteral("invite_code_id is required"), 400);
  return RouteReply::data(statusOf(server, ctx, codeId, true));
}

RouteReply buildTrigger(ProviderServer& server, RouteContext& ctx) {
  const qint64 codeId = intOf(ctx.body, "invite_code_id");
  const auto platforms = ctx.body.find("platforms");
  if (codeId < 1 || platforms == ctx.body.end() || !platforms->is_array() || platforms->empty())
    return RouteReply::error(QStringLiteral("APP_PARAM_INVALID"), QStringLiteral("a code and platforms are required"), 400);
  json& doc = referral(server);
  // The first code a partner builds with stays the one all their builds carry.
  if (!doc.contains("build_code")) doc["build_code"] = codeId;
  // The tied code overrides the requested one: with the seeded value 1, a request for code 2 adds
  // its builds to code 1.
  const qint64 boundCode = doc["build_code"].get<qint64>();
  json& list = buildsOf(server, boundCode);
  // The version in the body wins, then the header, then the default of clientVersion().
  const std::string version = ctx.body.value("app_version", clientVersion(ctx));
  json added = json::array();
  for (const json& p : *platforms) {
    // Entries that are not text are skipped without an error, so the answer may list fewer builds
    // than were asked for.
    if (!p.is_string()) continue;
    // The list grows within the loop, which keeps ids apart inside one second: at second 1000 with
    // two builds present, the next ids are 10002 and 10003.
    const qint64 id = server.nowSec() * 10 + qint64(list.size());
    json build = {{"id", id}, {"platform", p}, {"version", version}, {"status", "pending"}};
    if (p == "linux") {
      build["arch"] = "x64";
      build["format"] = "deb";
    }
    list.push_back(build);
    added.push_back(build);
  }
  server.saveStore(QStringLiteral("referral"));
  return RouteReply::data({{"builds", added}});
}

}  // namespace

void ReferralRoutes::seed(ProviderServer& server) {
  json& doc = referral(server);
  // An existing "codes" key, even with an empty list, keeps the stored document untouched.
  if (doc.is_object() && doc.contains("codes")) return;
  const qint64 now = server.nowSec();
  json codes = json::array({{{"id", 1}, {"code", "VOSKDEMO"}, {"pv", 42}, {"reg_count", 7}, {"paid_count", 3},
                             {"commission_sum", 1050}, {"created_at", now - 90 * 86400}},
                            {{"id", 2}, {"code", "VOSKTEAM"}, {"pv", 9}, {"reg_count", 2}, {"paid_count", 0},
                             {"commission_sum", 0}, {"created_at", now - 20 * 86400}}});
  json details = json::array();
  // Makes thirteen entries, five days apart, newest first. Those at i = 3, 7 and 11 have no code;
  // the others carry it with a space on both sides.
  for (int i = 0; i < 13; ++i)
    details.push_back({{"id", 300 + i}, {"invite_code", i % 4 == 3 ? json(nullptr) : json(" VOSKDEMO ")}, {"order_amount", 3500},
                       {"get_amount", 350}, {"created_at", now - i * 5 * 86400}});
  // An older build of the first code, made with a release before this one.
  json builds = json::object();
  // The key "1" is the text form of the first code's id, as buildsOf() looks it up.
  builds["1"] = json::array({{{"id", 901}, {"platform", "android_apk"}, {"version", "0.9.0"}, {"status", "completed"},
                              {"download_url", "https://downloads.vosk.test/partner/1/android_apk-0.9.0"}},
                             {{"id", 902}, {"platform", "linux"}, {"arch", "arm64"}, {"format", "rpm"}, {"version", "0.9.0"},
                              {"status", "completed"}, {"download_url", "https://downloads.vosk.test/partner/1/linux-0.9.0"}}});
  // The last figure in "stat", 23680, is the commission that can be transferred or withdrawn.
  doc = {{"codes", codes}, {"stat", json::array({9, 3150, 700, 10, 23680})}, {"details", details}, {"builds", builds},
         {"build_code", 1}};
  server.saveStore(QStringLiteral("referral"));
}

void ReferralRoutes::install(ProviderServer& server) {
  seed(server);
  // Codes and statistics travel in one answer; missing statistics become an empty array.
  server.route(QString::fromLatin1(kCodesPath), [&server](RouteContext&) {
    const json& doc = referral(server);
    return RouteReply::data({{"codes", RoutePaging::listIn(doc, "codes")}, {"stat", doc.value("stat", json::array())}});
  });
  // The paging settings are taken from the request body.
  server.route(QString::fromLatin1(kDetailsPath), [&server](RouteContext& ctx) {
    return RoutePaging::page(RoutePaging::listIn(referral(server), "details"), ctx.body);
  });
  server.route(QString::fromLatin1(kSavePath), [&server](RouteContext&) { return save(server); });
  server.route(QString::fromLatin1(kBindPath), [&server](RouteContext& ctx) { return bind(server, ctx); });
  server.route(QString::fromLatin1(kTransferPath), [&server](RouteContext& ctx) { return transfer(server, ctx); });
  server.route(QString::fromLatin1(kWithdrawPath), [&server](RouteContext& ctx) { return withdraw(server, ctx); });
  server.route(QString::fromLatin1(kBuildStatusPath), [&server](RouteContext& ctx) { return buildStatus(server, ctx); });
  server.route(QString::fromLatin1(kBuildTriggerPath), [&server](RouteContext& ctx) { return buildTrigger(server, ctx); });
}

}  // namespace vosk::sim
