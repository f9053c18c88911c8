// Support tickets against the local provider: the seen marks behind the new-reply badges, the
// tickets screen's filing of a ticket with its checks, and a conversation loaded, answered and
// closed, with the replies of the wrong shape and the refusals the service may send.
#include "app/foundation/local_storage.h"
#include "app/service/data/ticket_repository.h"
#include "app/service/data/ticket_service.h"
#include "app/service/tests/service_fixture.h"
#include "app/support/tickets/ticket_chat_controller.h"
#include "app/support/tickets/ticket_list_controller.h"
#include "app/support/tickets/ticket_message_rows.h"
#include "sim/provider/routes/notice_routes.h"
#include "sim/provider/routes/ticket_routes.h"
#include "sim/provider/routes/tv_routes.h"
#include "test_support/temp_app_dirs.h"

#include <QDateTime>

using namespace vosk;
using namespace vosk::test;
using nlohmann::json;

namespace {

const QString kFetch = QString::fromLatin1(sim::TicketRoutes::kFetchPath);
const QString kSave = QString::fromLatin1(sim::TicketRoutes::kSavePath);
const QString kReply = QString::fromLatin1(sim::TicketRoutes::kReplyPath);
const QString kClose = QString::fromLatin1(sim::TicketRoutes::kClosePath);
// Seconds, like the service's times. The test clock takes milliseconds, hence the factor of 1000
// in SetUp.
constexpr qint64 kNow = 1'800'000'000;

json ticket(qint64 id, int status, int replyStatus, std::optional<qint64> updated, const char* subject = "Subject") {
  json t = {{"id", id}, {"subject", subject}, {"status", status}, {"reply_status", replyStatus}, {"created_at", 10}};
  if (updated) t["updated_at"] = *updated;
  return t;
}

// Runs a real TicketService over the signed-in API client and a LocalStorage in a temporary
// directory. The service gets bare pointers to both, so the fixture owns them and decides the
// order in which they go.
class ProviderTickets : public ServiceFixture {
 protected:
  TempAppDirs dirs;
  std::unique_ptr<LocalStorage> storage;
  std::unique_ptr<TicketService> service;

  void SetUp() override {
    ServiceFixture::SetUp();
    signIn();
    clock.setWallMs(kNow * 1000);
    storage = runTask(LocalStorage::open(dirs.support()));
    service = std::make_unique<TicketService>(TicketRepository(&stack->api()), storage.get());
  }
  void TearDown() override {
    // The reverse of SetUp: the service goes first because it points to the storage, flushed()
    // then waits for pending writes, and the base fixture, which owns the API stack, comes last.
    service.reset();
    runTask(storage->flushed());
    storage.reset();
    ServiceFixture::TearDown();
  }
  void serve(json tickets, json messages = json::object()) {
    // Replaces the whole store, so tickets of an earlier serve() are gone. `messages` is keyed by
    // the ticket id as a string, such as "7". The service sees the change only through the
    // refresh.
    server.store("tickets") = {{"tickets", std::move(tickets)}, {"messages", std::move(messages)}};
    runTask(service->refresh());
  }
  // The reference points into the list the service hands out, so look the ticket up again after
  // each refresh instead of keeping it. An id that was not loaded throws and ends the test there.
  const Ticket& loaded(qint64 id) const {
    for (const Ticket& t : service->tickets())
      if (t.id == id) return t;
    throw std::logic_error("not loaded");
  }
  static bool spin(const std::function<bool()>& done) { return detail::spinUntil(done, 10'000); }
};

TEST_F(ProviderTickets, AReplyIsUnseenUntilTheTicketIsOpenedInItsCurrentState) {
  // Each ticket differs from the first in one point: 2 has no update time, 3 is closed although
  // answered, and 4 still waits for staff.
  serve(json::array({ticket(1, 0, 1, 100), ticket(2, 0, 1, std::nullopt), ticket(3, 1, 1, 100), ticket(4, 0, 0, 100)}));
  struct Case {
    qint64 id;
    bool unseen;
  };
  // Only open tickets that wait for the user count; without an update time, until opened once.
  for (const Case c : {Case{1, true}, Case{2, true}, Case{3, false}, Case{4, false}})
    EXPECT_EQ(service->isUnseenReply(loaded(c.id)), c.unseen) << c.id;
  EXPECT_TRUE(service->hasUnseenReply());

  runTask(service->markSeen(loaded(1)));
  runTask(service->markSeen(loaded(2)));
  EXPECT_FALSE(service->hasUnseenReply());
  EXPECT_EQ(service->seenMap().value(2), kNow) << "no update time: the time of opening";
  // The marks are stored as one JSON object from ticket id, as a string, to seconds. Ticket 1 has
  // its own update time of 100, while ticket 2 has none and falls back to the clock.
  EXPECT_EQ(json::parse(storage->readString(TicketService::kSeenKey).toStdString()), json({{"1", 100}, {"2", kNow}}));

  // Support answers again: unseen until opened again.
  server.store("tickets")["tickets"][0]["updated_at"] = 150;
  // The store was edited directly, so the service learns of the new time only here. 150 lies above
  // the stored mark of 100, and that difference brings the badge back.
  runTask(service->refresh());
  EXPECT_TRUE(service->isUnseenReply(loaded(1)));
  // A mark never moves back, and an unchanged one is not written again.
  const int version = service->seenVersion();
  // A copy with the time 90, below the mark of 100: marking it must change nothing, so the version
  // stands still. Marking the loaded ticket then moves the mark from 100 to 150 and the version up
  // by exactly one.
  Ticket older = loaded(1);
  older.updatedAt = 90;
  runTask(service->markSeen(older));
  EXPECT_EQ(service->seenVersion(), version);
  runTask(service->markSeen(loaded(1)));
  EXPECT_EQ(service->seenVersion(), version + 1);
  EXPECT_FALSE(service->hasUnseenReply());
}

// The stand-in's own tickets each open with the user's question, so none shows an empty
// conversation.
TEST_F(ProviderTickets, EverySeededTicketOpensWithTheUsersQuestion) {
  const json& doc = server.store("tickets");
  ASSERT_FALSE(doc["tickets"].empty());
  for (const json& t : doc["tickets"]) {
    const std::string id = std::to_string(t["id"].get<qint64>());
    // This has to stop the test before the lookup that follows: `doc` is const, and operator[] on
    // a const json object is undefined for a missing key. An empty conversation makes at(0) throw.
    ASSERT_TRUE(doc["messages"].contains(id)) << id;
    const json& first = doc["messages"][id].at(0);
    EXPECT_EQ(first["is_me"], 1) << id;
    EXPECT_GE(first["created_at"].get<qint64>(), t["created_at"].get<qint64>()) << id;
    // One marked as answered holds support's answer.
    if (t["reply_status"] == 1) {
      bool answered = false;
      for (const json& m : doc["messages"][id]) answered = answered || m["is_me"] == 0;
      EXPECT_TRUE(answered) << id;
    }
  }
}

TEST_F(ProviderTickets, SeenMarksGoOnSignOut) {
  // (Reading the stored marks back: the notices' table, which reads both services' marks.)
  serve(json::array({ticket(1, 0, 1, 100)}));
  runTask(service->markSeen(loaded(1)));
  runTask(storage->flushed());
  // Shows that the mark had been stored. Without this check the last one would also pass if
  // nothing had ever been written.
  ASSERT_TRUE(storage->contains(QString::fromLatin1(TicketService::kSeenKey)));
  service->resetForLogout();
  runTask(storage->flushed());
  EXPECT_FALSE(storage->contains(QString::fromLatin1(TicketService::kSeenKey)));
}

TEST_F(ProviderTickets, TheStandInServesOnlyTokensItIssued) {
  server.store("tickets") = {{"tickets", json::array({ticket(5, 0, 0, 100)})}, {"messages", json::object()}};
  // A copy, not a reference, so it keeps the state from before the requests for the comparison at
  // the end.
  const json before = server.store("tickets");
  struct Case {
    const char* path;
    json body;
  };
  // Where a body names a ticket it is 5, which exists, so a missing ticket cannot be the reason
  // for a refusal. The fetch path appears twice because it serves both the list and a single
  // ticket.
  const Case cases[] = {
      {sim::TicketRoutes::kFetchPath, json::object()},
      {sim::TicketRoutes::kFetchPath, {{"id", 5}}},
      {sim::TicketRoutes::kSavePath, {{"subject", "S"}, {"message", "M"}, {"level", 1}}},
      {sim::TicketRoutes::kReplyPath, {{"id", 5}, {"message", "M"}}},
      {sim::TicketRoutes::kClosePath, {{"id", 5}}},
      {sim::TicketRoutes::kWithdrawPath, {{"withdraw_method", "bank"}, {"withdraw_account", "x"}, {"amount", 100}}},
      {sim::NoticeRoutes::kFetchPath, json::object()},
      {sim::TvRoutes::kReportPath, {{"tv_id", "tv-1"}, {"channel", "direct"}}},
  };
  for (const auto& c : cases) {
    // Token and signed-in flag are set again in each round, so no case depends on what the refusal
    // before it did to the session.
    session->setAuthData(QStringLiteral("tok-never-issued"));
    session->setLoggedIn(true);
    const TransportError e = failure(QString::fromLatin1(c.path), Json(c.body));
    EXPECT_EQ(api(e).errorCode(), "APP_AUTH_INVALID_TOKEN") << c.path;
  }
  EXPECT_EQ(server.store("tickets"), before) << "no refused request changed a ticket";
  // Null and an empty list both mean that no device report was stored.
  EXPECT_TRUE(server.store("tv_devices").is_null() || server.store("tv_devices").empty());
}

TEST_F(ProviderTickets, TheOpenTicketIsTheFirstOpenOneLoaded) {
  // Ticket 9 comes first but is closed. 8 and 7 are both open, and 8 wins by its place in the
  // list. With only the closed ticket left there is no result.
  serve(json::array({ticket(9, 1, 0, 1), ticket(8, 0, 0, 1), ticket(7, 0, 1, 1)}));
  ASSERT_TRUE(service->openTicket());
  EXPECT_EQ(service->openTicket()->id, 8);
  serve(json::array({ticket(9, 1, 0, 1)}));
  EXPECT_FALSE(service->openTicket());
}

class TicketScreens : public ProviderTickets {
 protected:
  void SetUp() override {
    ProviderTickets::SetUp();
    // Ticket 5 is closed, so the user starts without an open ticket and may file one. This serve()
    // also makes one request to the fetch path, which later counts include.
    serve(json::array({ticket(5, 1, 0, kNow - 100, "Old question")}),
          {{"5", json::array({{{"is_me", 1}, {"message", "Hello"}, {"created_at", kNow - 200}}})}});
  }
};

TEST_F(TicketScreens, FilingATicketChecksTheFormAndSendsOneRequest) {
  TicketListController screen(service.get());
  struct Case {
    const char* name;
    QString subject, message;
    const char* toast;  // the warning, or nothing when it is filed
  };
  // Three spaces on each side make a subject of 206 typed characters and a message of 2006. Both
  // are accepted because the limits of 200 and 2000 apply after trimming.
  const QString pad = QStringLiteral("   ");
  // Only the last case is filed, and it has to stay last: the toasts checked after the loop are
  // those of the final round, since each round clears them.
  const Case cases[] = {
      {"empty details", "Subject", "", "T(tickets.requiredFields)"},
      {"a subject of spaces", "    ", "Details", "T(tickets.requiredFields)"},
      {"201 characters", QString(201, QLatin1Char('s')), "Details", "T(tickets.subject.tooLong)"},
      {"2001 characters", "Subject", QString(2001, QLatin1Char('m')), "T(tickets.message.tooLong)"},
      {"200 and 2000 characters after trimming", pad + QString(200, QLatin1Char('s')) + pad,
       pad + QString(2000, QLatin1Char('m')) + pad, nullptr},
  };
  int createdSignals = 0;
  QObject::connect(&screen, &TicketListController::created, [&] { ++createdSignals; });
  for (const auto& c : cases) {
    ui.toasts.clear();
    const bool filed = runTask(screen.submitTask(c.subject, c.message, 2));
    EXPECT_EQ(filed, c.toast == nullptr) << c.name;
    if (c.toast) EXPECT_EQ(ui.toastTexts(), QStringList{c.toast}) << c.name;
  }
  // One request in total for all the cases, so the refused forms were stopped before the network.
  ASSERT_EQ(server.countRequests(kSave), 1);
  const json sent = server.requestsTo(kSave).first().json();
  EXPECT_EQ(sent["subject"].get<std::string>().size(), 200u);
  EXPECT_EQ(sent["message"].get<std::string>().size(), 2000u);
  EXPECT_EQ(sent["level"], 2);
  EXPECT_EQ(ui.toastTexts(), QStringList{"T(tickets.created)"});
  EXPECT_EQ(createdSignals, 1);
  EXPECT_TRUE(screen.hasOpenTicket()) << "the list was refreshed before the sheet closes";
  // The new ticket is the first card, ahead of the closed ticket 5.
  EXPECT_EQ(screen.cards().first().toMap().value("statusKey").toString(), "tickets.status.awaitingStaff");

  // Now that one is open, the sheet does not open again.
  runTask(screen.openCreateSheetTask());
  EXPECT_TRUE(ui.sheets.empty());
  EXPECT_EQ(ui.toastTexts().last(), "T(tickets.oneOpenOnly)");
}

TEST_F(TicketScreens, ADoubleSubmitSendsOnceAndARefusalKeepsTheSheet) {
  TicketListController screen(service.get());
  // The probe starts the task without waiting for it, so creating() already holds when the second
  // call arrives. That call returns false at once and is not queued behind the first.
  TaskProbe<bool> first(screen.create(1, "Details", "Subject"));
  EXPECT_TRUE(screen.creating());
  EXPECT_FALSE(runTask(screen.create(1, "Details", "Subject"))) << "a second tap while the first runs";
  ASSERT_TRUE(spin([&] { return first.done(); }));
  EXPECT_TRUE(first.get());
  EXPECT_EQ(server.countRequests(kSave), 1);

  // A reply that says no, and an error of the service: both fail with a toast.
  server.store("tickets")["tickets"] = json::array();
  // The submit above left an open ticket in the store and in the list. Removing it from both
  // leaves the injected faults as the cause of the failures below.
  runTask(service->refresh());
  server.injectFault(kSave, sim::Fault::malformedData(false));
  ui.toasts.clear();
  EXPECT_FALSE(runTask(screen.create(1, "Details", "Subject")));
  EXPECT_EQ(ui.toasts.back().type, AppToastType::error);
  // The flag has to fall after a failure too, or the next create() would be turned away like the
  // double tap.
  EXPECT_FALSE(screen.creating());
  sim::Fault refused;
  refused.errorCode = "APP_TICKET_OPEN_EXISTS";
  refused.message = "you already have an open ticket";
  refused.httpStatus = 400;
  server.injectFault(kSave, refused);
  EXPECT_FALSE(runTask(screen.create(1, "Details", "Subject")));
  EXPECT_EQ(ui.toasts.back().text, "you already have an open ticket");
}

TEST_F(TicketScreens, TheCardsShowStatusBadgeAndBorder) {
  // Ticket 3 has an empty subject and ticket 2 no update time; each shows a dash in that place.
  // Ticket 1 is closed with reply_status 1: closed outweighs the answer, so it is neither unseen
  // nor waiting for the user.
  serve(json::array({ticket(3, 0, 1, kNow - 60, ""), ticket(2, 0, 0, std::nullopt), ticket(1, 1, 1, kNow - 60)}));
  TicketListController screen(service.get());
  const QVariantList cards = screen.cards();
  ASSERT_EQ(cards.size(), 3);
  struct Expect {
    const char* title;
    const char* status;
    const char* tone;
    bool unseen;
    bool awaitingUser;
  };
  const Expect expected[] = {{"—", "tickets.status.awaitingYou", "primary", true, true},
                             {"Subject", "tickets.status.awaitingStaff", "accent", false, false},
                             {"Subject", "tickets.status.closed", "textSecondary", false, false}};
  for (int i = 0; i < 3; ++i) {
    const QVariantMap card = cards[i].toMap();
    EXPECT_EQ(card.value("title").toString(), expected[i].title) << i;
    EXPECT_EQ(card.value("statusKey").toString(), expected[i].status) << i;
    EXPECT_EQ(card.value("statusTone").toString(), expected[i].tone) << i;
    EXPECT_EQ(card.value("unseen").toBool(), expected[i].unseen) << i;
    EXPECT_EQ(card.value("awaitingUser").toBool(), expected[i].awaitingUser) << i;
  }
  EXPECT_EQ(cards[1].toMap().value("updated").toString(), "—");
}

TEST_F(TicketScreens, AConversationIsLoadedAnsweredAndClosed) {
  // is_me is a boolean here and a number in the answer added below; the conversation has to take
  // both forms.
  serve(json::array({ticket(7, 0, 0, kNow - 50, "Slow nodes")}),
        {{"7", json::array({{{"id", 1}, {"ticket_id", 7}, {"is_me", true}, {"message", "Too slow"}, {"created_at", kNow - 50}}})}});
  TicketChatController chat(service.get());
  // Left running so that the title can be read before the detail reply is in.
  TaskProbe<void> open(chat.open(7));
  EXPECT_EQ(chat.title(), "Slow nodes") << "the list's ticket fills the header at once";
  ASSERT_TRUE(spin([&] { return open.done(); }));
  int detailRequests = 0;
  // List and single ticket share one path and differ only in the body, so the detail requests are
  // picked out by {"id": 7} and not by the path's count.
  for (const auto& r : server.requestsTo(kFetch)) detailRequests += r.json() == json({{"id", 7}}) ? 1 : 0;
  EXPECT_EQ(detailRequests, 1);
  ASSERT_EQ(chat.messages().size(), 1);
  EXPECT_TRUE(chat.locked()) << "waiting for support with the user's message loaded";
  EXPECT_EQ(service->seenMap().value(7), kNow - 50);

  // Support answers: the composer unlocks.
  json& doc = server.store("tickets");
  // An answer takes three edits: the message, the reply_status and the update time. The time moves
  // from kNow - 50, where the mark stands, to kNow - 20; without that the unseen check below would
  // prove nothing.
  doc["messages"]["7"].push_back({{"is_me", 0}, {"message", "Which node?"}, {"created_at", kNow - 20}});
  doc["tickets"][0]["reply_status"] = 1;
  doc["tickets"][0]["updated_at"] = kNow - 20;
  runTask(chat.load());
  EXPECT_FALSE(chat.locked());
  ASSERT_EQ(chat.messages().size(), 2);
  EXPECT_FALSE(chat.messages()[1].isMe);
  EXPECT_FALSE(service->hasUnseenReply()) << "the open conversation marks the answer seen";

  EXPECT_FALSE(runTask(chat.reply("   ")));
  EXPECT_EQ(server.countRequests(kReply), 0);
  const QString exact(2000, QLatin1Char('r'));
  EXPECT_TRUE(runTask(chat.reply(exact)));
  EXPECT_EQ(server.requestsTo(kReply).last().json()["message"].get<std::string>().size(), 2000u);
  EXPECT_TRUE(chat.locked());
  // The composer does not send 2001 characters and says why.
  ui.toasts.clear();
  // The reply just sent has locked the conversation, yet the toast has to name the length. send()
  // returns nothing to wait for, so the events are pumped before the counts are read.
  chat.send(exact + "x");
  pumpEvents();
  EXPECT_EQ(server.countRequests(kReply), 1);
  EXPECT_EQ(ui.toastTexts(), QStringList{"T(tickets.message.tooLong)"});

  // Closing asks first; the dialog runs the request itself.
  ui.answerConfirm(true);
  runTask(chat.closeTicket());
  ASSERT_EQ(ui.confirms.size(), 1u);
  EXPECT_TRUE(ui.confirms[0].destructive);
  EXPECT_EQ(ui.confirms[0].confirmLabel, "T(tickets.close.confirm.ok)");
  EXPECT_EQ(server.countRequests(kClose), 1);
  EXPECT_TRUE(chat.isClosed());
  EXPECT_FALSE(chat.closedAt().isEmpty());
  EXPECT_FALSE(service->openTicket()) << "the list knows it closed";
}

TEST_F(TicketScreens, RefusalsAndRepliesOfTheWrongShapeNeverBreakTheConversation) {
  TicketChatController chat(service.get());
  // A ticket id the list can never hold is not asked for.
  runTask(chat.open(0));
  EXPECT_EQ(server.countRequests(kFetch), 1) << "only the list's own fetch";
  EXPECT_EQ(ui.toastTexts().last(), "T(error.load_failed)");

  struct Case {
    const char* name;
    json data;
    bool hasTicket;
    int messages;
  };
  // The third case puts in four entries, one of them a bare 7, and two come out. The last case
  // must be one without a ticket, as the title check after the loop relies on it.
  const Case cases[] = {
      {"empty data", json::object(), false, 0},
      {"data that is no object", "text", false, 0},
      {"messages of every kind", {{"id", 5}, {"subject", "S"}, {"status", 0}, {"reply_status", 1},
                                  {"message", json::array({{{"message", "ok"}}, 7, {{"message", 5}}, {{"is_me", 1}}})}},
       true, 2},
      {"message that is no list", {{"id", 5}, {"subject", "S"}, {"message", {{"a", 1}}}}, true, 0},
      {"a subject of the wrong type", {{"id", 5}, {"subject", 42}, {"message", json::array()}}, false, 0},
  };
  for (const auto& c : cases) {
    // One controller takes all the cases in turn. The fourth leaves a ticket loaded and the fifth
    // expects none, so a load that fails has to clear what was there before.
    server.injectFault(kFetch, sim::Fault::malformedData(c.data));
    runTask(chat.open(5));
    EXPECT_EQ(chat.hasTicket(), c.hasTicket) << c.name;
    EXPECT_EQ(chat.messages().size(), c.messages) << c.name;
    EXPECT_FALSE(chat.busy()) << c.name;
  }
  EXPECT_EQ(chat.title(), "T(profile.tickets)") << "no ticket: the screen's own title";

  // The service refuses the reply or the close: nothing counts as done.
  serve(json::array({ticket(6, 0, 1, kNow - 10)}));
  runTask(chat.open(6));
  server.injectFault(kReply, sim::Fault::malformedData(false));
  ui.toasts.clear();
  EXPECT_FALSE(runTask(chat.reply("Thanks")));
  EXPECT_EQ(ui.toasts.back().type, AppToastType::error);
  EXPECT_FALSE(chat.sending());
  server.injectFault(kClose, sim::Fault::malformedData(false));
  ui.answerConfirm(true);
  runTask(chat.closeTicket());
  // The request did go out, so it is the false in the reply, not a dismissed dialog, that keeps
  // the ticket open.
  EXPECT_EQ(server.countRequests(kClose), 1);
  EXPECT_FALSE(chat.isClosed());
}

TEST(TicketMessageRows, GroupsBySideDayAndFiveMinutes) {
  // Built from local date and time, since the day breaks and the text "12:02" below are local too.
  // Fixed epoch numbers would tie the test to one time zone.
  const qint64 noon = QDateTime(QDate(2026, 3, 14), QTime(12, 0)).toSecsSinceEpoch();
  const qint64 midnight = QDateTime(QDate(2026, 3, 15), QTime(0, 0)).toSecsSinceEpoch();
  const auto msg = [](bool me, std::optional<qint64> at) { return TicketMessage{QStringLiteral("x"), me, at}; };
  struct Case {
    const char* name;
    QList<TicketMessage> messages;
    QList<bool> dayBreaks, firsts, lasts;
  };
  // Each list holds one entry per message. A gap of 300 s still joins and 301 s does not. Across
  // midnight the gap is only 120 s, but the new day splits the group. Of the two messages without
  // a time, the first opens an undated day and the second stays in it, yet neither joins a group.
  const Case cases[] = {
      {"support 300 s apart: one group", {msg(false, noon), msg(false, noon + 300)}, {true, false}, {true, false}, {false, true}},
      {"301 s apart: two groups", {msg(false, noon), msg(false, noon + 301)}, {true, false}, {true, true}, {true, true}},
      {"the other side starts a group", {msg(true, noon), msg(false, noon + 10)}, {true, false}, {true, true}, {true, true}},
      {"across midnight", {msg(true, midnight - 60), msg(true, midnight + 60)}, {true, true}, {true, true}, {true, true}},
      {"without times", {msg(true, noon), msg(true, std::nullopt), msg(true, std::nullopt)},
       {true, true, false}, {true, true, true}, {true, true, true}},
  };
  for (const auto& c : cases) {
    const QList<TicketMessageRow> rows = TicketMessageRows::of(c.messages);
    for (int i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].dayBreak, c.dayBreaks[i]) << c.name << " #" << i;
      EXPECT_EQ(rows[i].firstOfGroup, c.firsts[i]) << c.name << " #" << i;
      EXPECT_EQ(rows[i].lastOfGroup, c.lasts[i]) << c.name << " #" << i;
    }
  }
  // Three messages 60 s apart form one group: radius 16 at its outer ends, 6 where bubbles meet.
  // The author stands on the first and the time below the last, noon plus 120 s.
  const QList<TicketMessageRow> three = TicketMessageRows::of({msg(true, noon), msg(true, noon + 60), msg(true, noon + 120)});
  EXPECT_EQ(three[0].topRadius, 16);
  EXPECT_EQ(three[1].topRadius, 6);
  EXPECT_EQ(three[1].bottomRadius, 6);
  EXPECT_EQ(three[2].bottomRadius, 16);
  EXPECT_TRUE(three[0].showAuthor && !three[0].timeWithAuthor);
  EXPECT_TRUE(three[2].timeBelow);
  EXPECT_EQ(three[2].timeText, "12:02");
  EXPECT_EQ(TicketMessageRows::of({msg(true, std::nullopt)})[0].dayText, "—");
}

}  // namespace
