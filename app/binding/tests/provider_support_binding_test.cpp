// The support screens as the running client binds them: the home tab's unread-notice popup and
// TV entry, the routes of the notices, tickets, conversation and TV screens with their
// bindings, and the profile's "New reply" pill over the ticket service.
#include "app/account/profile_controller.h"
#include "app/account/profile_screens.h"
#include "app/binding/route_bindings.h"
#include "app/binding/tests/binding_fixture.h"
#include "app/foundation/session_controller.h"
#include "app/service/tests/loopback_clock.h"
#include "sim/provider/routes/accounts.h"
#include "app/service/data/ticket_repository.h"
#include "app/service/data/ticket_service.h"
#include "app/shell/frame/app_routes.h"
#include "app/shell/frame/route_binding.h"
#include "app/shell/home/home_ports.h"
#include "app/support/notices/notice_unread_popup.h"
#include "app/support/tickets/ticket_chat_controller.h"
#include "app/support/tv/tv_push_controller.h"
#include "app/support/tv/tv_push_service.h"

#include <QQuickItem>

namespace vosk::test {
namespace {

// Brings up the real binding against the loopback server for each test. SetUp runs in a fixed
// order: start, apply the loopback settings, install the routes, then bind.
class SupportBinding : public BindingFixture {
 protected:
  LoopbackSettings settings;

  void SetUp() override {
    // Not the production flavor: the endpoint is the provider's, no resolution race.
    start(AppFlavor::dev);
    // A failed ASSERT returns from SetUp before any route is installed or bound, and gtest then
    // skips the test body but still runs TearDown.
    ASSERT_TRUE(settings.apply(server, dirs.root()));
    RouteBindings::install({});
    bind();
  }
  void TearDown() override {
    // The route bindings are static state of AppRoutes and would carry over into the next test, so
    // they go before the base fixture takes down what it started.
    AppRoutes::clearBindings();
    BindingFixture::TearDown();
  }
};

TEST_F(SupportBinding, TheHomeTabReachesThePopupAndTheTvSheet) {
  auto& registry = ServiceRegistry::instance();
  auto* popup = registry.find<NoticePopupPort>();
  // The cast gives null both when nothing is registered for the port and when something other than
  // NoticeUnreadPopup is, so one check covers both.
  ASSERT_NE(dynamic_cast<NoticeUnreadPopup*>(popup), nullptr);
  Notice notice;
  notice.id = 1;
  notice.title = "Maintenance";
  notice.updatedAt = 5;
  // The answer is queued before the popup is shown, because runTask comes back only when the whole
  // show has finished, sheet included.
  ui.answerSheet(QVariantMap{{"action", "acknowledged"}});
  const UnreadPopupResult result = runTask(popup->show({notice}));
  EXPECT_EQ(result.action, UnreadPopupAction::acknowledged);
  ASSERT_EQ(result.notices.size(), 1);
  ASSERT_EQ(ui.sheets.size(), 1u);
  EXPECT_EQ(ui.sheets[0].componentUrl, QString::fromLatin1(NoticeUnreadPopup::kUrl));

  auto* entry = registry.find<TvPushEntryPort>();
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(registry.find<TvPushController>(), nullptr) << "made on first use";
  entry->openTvPushSheet();
  // Opening the sheet returns nothing to wait on, so the events are pumped before looking for its
  // effects.
  pumpEvents();
  EXPECT_NE(registry.find<TvPushController>(), nullptr);
  // The recorded sheets add up over the test: index 0 is still the notice popup, so the TV sheet
  // is index 1.
  ASSERT_EQ(ui.sheets.size(), 2u);
  EXPECT_EQ(ui.sheets[1].componentUrl, QString::fromLatin1(TvPushService::kSheetUrl));
  EXPECT_EQ(ui.sheets[1].options.title, "tv_push.title");
  entry->openTvPushSheet();
  pumpEvents();
  EXPECT_EQ(registry.find<TvPushController>(), registry.find<TvPushService>()->controller()) << "one pairing for the run";
}

TEST_F(SupportBinding, TheSupportRoutesShowTheirScreensWithTheirBindings) {
  struct Case {
    const char* path;
    const char* screen;
  };
  for (const Case c : {Case{"/notifications", "qrc:/support/qml/NoticesPage.qml"}, Case{"/tickets", "qrc:/support/qml/TicketListPage.qml"},
                       Case{"/tickets/chat/42", "qrc:/support/qml/TicketChatPage.qml"}, Case{"/tv-push", "qrc:/support/qml/TvPushPage.qml"}})
    EXPECT_EQ(AppRoutes::pageUrl(AppRoutes::match(QString::fromLatin1(c.path))), QString::fromLatin1(c.screen)) << c.path;

  // The conversation gets a controller of its own for the route's ticket.
  std::unique_ptr<RouteBinding> chat(AppRoutes::makeBinding(AppRoutes::match("/tickets/chat/42")));
  ASSERT_NE(chat, nullptr);
  // The property holds a plain QObject pointer; qobject_cast turns a controller of another type
  // into null, which the next check catches.
  auto* controller = qobject_cast<TicketChatController*>(chat->pageProperties().value("controller").value<QObject*>());
  ASSERT_NE(controller, nullptr);
  // No page is built here, so the call that follows a page's creation is made by hand, with null
  // for the page. The ticket id is checked after it and must be the path's last segment, 42.
  chat->pageCreated(nullptr);
  EXPECT_EQ(controller->ticketId(), 42);
  std::unique_ptr<RouteBinding> other(AppRoutes::makeBinding(AppRoutes::match("/tickets/chat/7")));
  // Both bindings are still alive here, so differing pointers really mean two controllers; had the
  // first been freed, its address could have been used again.
  EXPECT_NE(other->pageProperties().value("controller").value<QObject*>(), controller);

  std::unique_ptr<RouteBinding> tvRoute(AppRoutes::makeBinding(AppRoutes::match("/tv-push")));
  // Making the route's binding is enough to bring the controller into the registry, without any
  // page being created.
  EXPECT_NE(ServiceRegistry::instance().find<TvPushController>(), nullptr);
  tvRoute.reset();
  EXPECT_NE(ServiceRegistry::instance().find<TvPushController>(), nullptr) << "the pairing outlives the page";
}

TEST_F(SupportBinding, TheProfilesReplyPillFollowsTheTickets) {
  // One ticket, id 3, with reply_status 1 and no messages: the state expected to light the pill
  // once it has been fetched.
  server.store("tickets") = {{"tickets", nlohmann::json::array({{{"id", 3}, {"subject", "S"}, {"status", 0}, {"reply_status", 1}, {"updated_at", 100}}})},
                             {"messages", nlohmann::json::object()}};
  auto* tickets = ServiceRegistry::instance().find<TicketService>();
  ASSERT_NE(tickets, nullptr);
  QObject page;
  ProfileScreens screens;
  auto* profile = qobject_cast<ProfileController*>(screens.profile(&page));
  ASSERT_NE(profile, nullptr);
  // The baseline: nothing has been fetched yet, so the later change to true can only come from the
  // refresh.
  EXPECT_FALSE(profile->unseenReply());
  // The ticket routes answer only a session the provider issued.
  ASSERT_TRUE(sim::Accounts::bindDemoToken(server, QStringLiteral("tok-support")));
  auto* session = ServiceRegistry::instance().find<SessionController>();
  ASSERT_NE(session, nullptr);
  // The token is set before the logged-in flag, so whatever reacts to the login already finds it.
  session->setAuthData(QStringLiteral("tok-support"));
  session->setLoggedIn(true);
  bool refreshed = false;
  // The service and the flag are parameters, not captures: a coroutine copies its parameters into
  // its own frame, while captures stay in the lambda object and dangle if that goes first.
  auto refresh = [](TicketService* service, bool* done) -> QCoro::Task<void> {
    co_await service->refresh();
    *done = true;
  };
  // A QCoro task starts at once, so the fetch is already under way when the loop below begins to
  // drive the clock.
  auto running = refresh(tickets, &refreshed);
  ASSERT_TRUE(driveBetweenRequests(clock, [&] { return refreshed; }, 100));
  EXPECT_TRUE(profile->unseenReply());
  // first() must not be called on an empty list, so this stops the test before it; the message
  // tells how many fetches reached the server.
  ASSERT_FALSE(tickets->tickets().isEmpty()) << server.countRequests(QString::fromLatin1(TicketRepository::kFetchPath));
  // Marking the only ticket as seen must turn the pill off through the service's own change, with
  // no second refresh.
  runTask(tickets->markSeen(tickets->tickets().first()));
  EXPECT_FALSE(profile->unseenReply());
}

}  // namespace
}  // namespace vosk::test
