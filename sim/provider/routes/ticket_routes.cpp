/*
 * Keeps support tickets in one store document: an array of tickets, newest first, and a map from
 * the ticket id, as text, to its conversation. The handlers check their input before they change
 * the document, then save it and answer. Filing a ticket and replying to one also schedule a staff
 * answer on the server's clock, and that callback looks the ticket up again when it fires. A
 * ticket is open while `status` is 0; `reply_status` becomes 1 when the scheduled answer is
 * written and 0 when the user writes again.
 */
#include "sim/provider/routes/ticket_routes.h"

#include "sim/provider/provider_server.h"
#include "sim/provider/routes/accounts.h"
#include "sim/provider/routes/route_paging.h"

#include <QPointer>

namespace vosk::sim {

namespace {
using json = nlohmann::json;

const QString kStore = QStringLiteral("tickets");

// Repairs the shape before handing out the document, so callers can index both members without
// checks; a member of the wrong type is replaced by an empty one. The result refers to the live
// store, and saving is left to the caller.
json& tickets(ProviderServer& server) {
  json& doc = server.store(kStore);
  if (!doc.is_object()) doc = json::object();
  if (!doc.contains("tickets") || !doc["tickets"].is_array()) doc["tickets"] = json::array();
  if (!doc.contains("messages") || !doc["messages"].is_object()) doc["messages"] = json::object();
  return doc;
}

// The pointer leads into the ticket array, so inserting a ticket makes it invalid; look the ticket
// up again afterwards. Null means no ticket has the id.
json* ticketById(ProviderServer& server, qint64 id) {
  for (json& t : tickets(server)["tickets"])
    if (t.value("id", qint64(0)) == id) return &t;
  return nullptr;
}

// Creates the conversation when it is missing, so even a lookup for reading can add an empty entry
// to the document.
json& messagesOf(ProviderServer& server, qint64 id) {
  json& all = tickets(server)["messages"];
  const std::string key = std::to_string(id);
  if (!all.contains(key) || !all[key].is_array()) all[key] = json::array();
  return all[key];
}

// Numbers messages within their own ticket from 1: with two already there, the next gets id 3.
// Only `messages` is touched, so a pointer from ticketById stays valid across the call. The caller
// has to save.
void addMessage(ProviderServer& server, qint64 id, bool mine, const std::string& text, qint64 at) {
  json& list = messagesOf(server, id);
  list.push_back({{"id", qint64(list.size()) + 1}, {"ticket_id", id}, {"is_me", mine ? 1 : 0}, {"message", text}, {"created_at", at}});
}

// Takes JSON integers only: 5 passes, while 5.0 and "5" give none, which the handlers turn into a
// 422 answer.
std::optional<qint64> idOf(const json& body) {
  if (!body.is_object() || !body.contains("id") || !body["id"].is_number_integer()) return std::nullopt;
  return body["id"].get<qint64>();
}

// Trimmed text of a member, none when it is missing or no text.
std::optional<QString> textOf(const json& body, const char* key) {
  if (!body.is_object() || !body.contains(key) || !body[key].is_string()) return std::nullopt;
  return QString::fromStdString(body[key].get<std::string>()).trimmed();
}

RouteReply invalid(const QString& message) { return RouteReply::error(QStringLiteral("VALIDATION_ERROR"), message, 422); }
RouteReply notFound() { return RouteReply::error(QStringLiteral("APP_TICKET_NOT_FOUND"), QStringLiteral("ticket not found"), 404); }

// Support answers the ticket a while later, unless it was closed meanwhile.
void answerLater(ProviderServer& server, qint64 id) {
  // The guard turns null when the server is destroyed, so a late callback does nothing. The
  // callback holds the id and not a pointer, because tickets filed during the wait move the
  // array's entries.
  QPointer<ProviderServer> guard(&server);
  server.clock().schedule(TicketRoutes::kStaffReplyMs, &server, [guard, id] {
    if (!guard) return;
    json* t = ticketById(*guard, id);
    // Keeps several pending callbacks from answering twice. With user messages at 0 s and 10 s,
    // the callback at 20 s answers and sets `reply_status` to 1, and the one at 30 s finds it set
    // and stops.
    if (!t || (*t)["status"] != 0 || (*t)["reply_status"] == 1) return;
    const qint64 now = guard->nowSec();
    addMessage(*guard, id, false,
               "Thanks for the details. We have checked your account and the node list: please update to the latest "
               "node list (pull to refresh on the home tab) and try again. Let us know if it still fails.",
               now);
    (*t)["reply_status"] = 1;
    (*t)["updated_at"] = now;
    guard->saveStore(kStore);
  });
}

}  // namespace

void TicketRoutes::seed(ProviderServer& server) {
  json& doc = server.store(kStore);
  // The presence of the member decides, not its content, so a store whose ticket list is empty is
  // left alone.
  if (doc.is_object() && doc.contains("tickets")) return;
  const qint64 now = server.nowSec();
  const char* subjects[] = {"Cannot connect from the office", "Refund request", "Slow speed in the evening",
                            "How do I change my e-mail?", "Payment not credited"};
  json list = json::array();
  // Ids run from 123 down to 101, so the array starts out newest first. Only the first entry, 123,
  // is open; the others are closed.
  for (int i = 0; i < 23; ++i)
    list.push_back({{"id", 100 + 23 - i},
                    {"subject", std::string(subjects[i % 5])},
                    {"level", i % 3},
                    {"status", i < 1 ? 0 : 1},
                    {"reply_status", i % 2 == 0 ? 1 : 0},
                    {"created_at", now - (i + 1) * 3 * 86400},
                    {"updated_at", now - (i + 1) * 2 * 86400}});
  // Must come before the first addMessage: that call reaches the same document through the server,
  // and this assignment would wipe what it had written.
  doc = {{"tickets", list}, {"messages", json::object()}};
  // The open ticket's conversation: the user's question and two answers of support.
  const qint64 asked = now - 3 * 86400;
  addMessage(server, 123, true, "Since this morning the app connects but no page loads at the office. At home it works.", asked);
  addMessage(server, 123, true, "The office network is a corporate Wi-Fi with a proxy.", asked + 60);
  addMessage(server, 123, false, "Hello! Corporate networks often block the default ports. Please switch the tunnel mode "
                                 "to the system proxy mode in the home tab and try again.", asked + 3600);
  addMessage(server, 123, false, "If it still fails, send us the time of the attempt and we will look at the logs.", asked + 3720);
  addMessage(server, 122, true, "I was charged twice for the monthly plan.", now - 6 * 86400);
  addMessage(server, 122, false, "We refunded the second payment. It shows on your card within 5 days.", now - 4 * 86400);
  // Every other ticket opens with the user's question, as a filed ticket does.
  const char* questions[] = {"The app connects but no page loads.", "Please refund my last order.",
                             "Speeds drop every evening on every node.", "How do I change the e-mail of my account?",
                             "I paid but the order still waits for payment."};
  for (int i = 0; i < 23; ++i) {
    const qint64 id = 100 + 23 - i;
    // Skips 123 and 122, whose conversations were written above, so they don't get a second
    // opening question.
    if (!messagesOf(server, id).empty()) continue;
    const qint64 asked = now - (i + 1) * 3 * 86400;
    addMessage(server, id, true, questions[i % 5], asked);
    // A ticket marked as answered has support's answer.
    if (i % 2 == 0) addMessage(server, id, false, "Thanks for writing. We have looked into it and answered by e-mail.", asked + 3600);
  }
  server.saveStore(kStore);
}

void TicketRoutes::install(ProviderServer& server) {
  seed(server);
  server.route(QString::fromLatin1(kFetchPath), Accounts::signedIn(server, [&server](RouteContext& ctx) {
    // With an id: that ticket with its conversation; otherwise a page of the list.
    if (ctx.body.is_object() && ctx.body.contains("id")) {
      // An `id` that is present but not an integer, null included, is refused rather than taken as
      // a request for the list.
      const std::optional<qint64> id = idOf(ctx.body);
      if (!id) return invalid(QStringLiteral("id must be an integer"));
      const json* t = ticketById(server, *id);
      if (!t) return notFound();
      // Works on a copy, so the conversation goes into the reply and not into the stored ticket.
      json data = *t;
      data["message"] = messagesOf(server, *id);
      return RouteReply::data(data);
    }
    return RoutePaging::page(RoutePaging::listIn(tickets(server), "tickets"), ctx.body);
  }));
  server.route(QString::fromLatin1(kSavePath), Accounts::signedIn(server, [&server](RouteContext& ctx) {
    const std::optional<QString> subject = textOf(ctx.body, "subject");
    const std::optional<QString> message = textOf(ctx.body, "message");
    // The length is taken after trimming, so a subject of blanks counts as empty and is refused.
    if (!subject || subject->isEmpty() || subject->size() > 200) return invalid(QStringLiteral("subject must be 1 to 200 characters"));
    if (!message || message->isEmpty() || message->size() > 2000) return invalid(QStringLiteral("message must be 1 to 2000 characters"));
    const qint64 level = ctx.body.value("level", json(1)).is_number_integer() ? ctx.body["level"].get<qint64>() : -1;
    if (level < 0 || level > 2) return invalid(QStringLiteral("level must be 0, 1 or 2"));
    json& list = tickets(server)["tickets"];
    qint64 next = 1;
    // One pass does two jobs: it refuses the request while any ticket is open, before anything is
    // changed, and finds the next id as the highest plus one. The untouched demo ids give 124 once
    // ticket 123 is closed; an empty list gives 1.
    for (const json& t : list) {
      if (t.value("status", 1) == 0) return RouteReply::error(QStringLiteral("APP_TICKET_OPEN_EXISTS"), QStringLiteral("you already have an open ticket"), 400);
      next = std::max(next, t.value("id", qint64(0)) + 1);
    }
    const qint64 now = server.nowSec();
    // Goes in at the front because the list is served in array order, which puts the newest ticket
    // on the first page.
    list.insert(list.begin(), json{{"id", next}, {"subject", subject->toStdString()}, {"level", level}, {"status", 0},
                               {"reply_status", 0}, {"created_at", now}, {"updated_at", now}});
    addMessage(server, next, true, message->toStdString(), now);
    server.saveStore(kStore);
    answerLater(server, next);
    return RouteReply::data(true);
  }));
  server.route(QString::fromLatin1(kReplyPath), Accounts::signedIn(server, [&server](RouteContext& ctx) {
    const std::optional<qint64> id = idOf(ctx.body);
    const std::optional<QString> message = textOf(ctx.body, "message");
    if (!id) return invalid(QStringLiteral("id must be an integer"));
    if (!message || message->isEmpty() || message->size() > 2000) return invalid(QStringLiteral("message must be 1 to 2000 characters"));
    json* t = ticketById(server, *id);
    if (!t) return notFound();
    if ((*t)["status"] != 0) return RouteReply::error(QStringLiteral("APP_TICKET_CLOSED"), QStringLiteral("the ticket is closed"), 400);
    const qint64 now = server.nowSec();
    // Clearing `reply_status` below is what lets the answer scheduled afterwards go through; left
    // at 1, the callback would take the ticket as already answered.
    addMessage(server, *id, true, message->toStdString(), now);
    (*t)["reply_status"] = 0;
    (*t)["updated_at"] = now;
    server.saveStore(kStore);
    answerLater(server, *id);
    return RouteReply::data(true);
  }));
  server.route(QString::fromLatin1(kClosePath), Accounts::signedIn(server, [&server](RouteContext& ctx) {
    const std::optional<qint64> id = idOf(ctx.body);
    if (!id) return invalid(QStringLiteral("id must be an integer"));
    // Closing a closed ticket succeeds as well and only renews `updated_at`. An answer still
    // pending is dropped, because its callback checks the status.
    json* t = ticketById(server, *id);
    if (!t) return notFound();
    (*t)["status"] = 1;
    (*t)["updated_at"] = server.nowSec();
    server.saveStore(kStore);
    return RouteReply::data(true);
  }));
  server.route(QString::fromLatin1(kWithdrawPath), Accounts::signedIn(server, [&server](RouteContext& ctx) {
    const std::optional<QString> method = textOf(ctx.body, "withdraw_method");
    const std::optional<QString> account = textOf(ctx.body, "withdraw_account");
    if (!method || method->isEmpty()) return invalid(QStringLiteral("withdraw_method is required"));
    if (!account || account->isEmpty()) return invalid(QStringLiteral("withdraw_account is required"));
    if (!ctx.body.contains("amount") || !ctx.body["amount"].is_number_integer() || ctx.body["amount"].get<qint64>() < 1)
      return invalid(QStringLiteral("amount must be a positive number of cents"));
    const qint64 amount = ctx.body["amount"].get<qint64>();
    json& list = tickets(server)["tickets"];
    qint64 next = 1;
    // Unlike filing, a withdrawal is accepted while another ticket is open. Its own ticket is open
    // too, so filing is refused until it is closed. No staff answer is scheduled here.
    for (const json& t : list) next = std::max(next, t.value("id", qint64(0)) + 1);
    const qint64 now = server.nowSec();
    list.insert(list.begin(), json{{"id", next}, {"subject", "Commission withdrawal"}, {"level", 1}, {"status", 0},
                               {"reply_status", 0}, {"created_at", now}, {"updated_at", now}});
    // Cents are split into whole units and two padded digits: 1205 becomes "12.05". Method and
    // account are filled in by one call, so a "%4" typed into the method stays as text instead of
    // being replaced by the account.
    addMessage(server, next, true,
               QStringLiteral("Withdrawal of %1.%2 via %3 to %4")
                   .arg(amount / 100).arg(amount % 100, 2, 10, QLatin1Char('0')).arg(*method, *account).toStdString(),
               now);
    server.saveStore(kStore);
    return RouteReply::data(true);
  }));
}

}  // namespace vosk::sim
