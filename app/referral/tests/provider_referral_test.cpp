// The referral controllers through the real requests against the local provider: invitations,
// codes, transfer and withdrawal, the binding of a link's code, custom builds followed to their
// end, the check-in with its reward, the celebration of a granted reward, and the ledgers paged.
#include "app/account/invite_api.h"
#include "app/referral/activity/checkin_card.h"
#include "app/referral/activity/reward_notice.h"
#include "app/referral/builds/custom_build_controller.h"
#include "app/referral/invite/invite_controller.h"
#include "app/referral/invite/transfer_form.h"
#include "app/referral/invite/withdraw_form.h"
#include "app/referral/ledgers/ledger_controllers.h"
#include "app/referral/ledgers/traffic_log_controller.h"
#include "app/referral/links/deep_link_controller.h"
#include "app/referral/links/deep_link_receiver.h"
#include "app/referral/tests/referral_provider_fixture.h"
#include "sim/provider/routes/referral_routes.h"

using namespace vosk;
using namespace vosk::test;

namespace {

class ProviderReferralTest : public ReferralProviderFixture {
 protected:
  // Builds a fresh controller over the fixture's invitations and the registered user repository.
  // The refresh is replaced so that it runs through the fixture's own `users()`. That lambda
  // captures the fixture, so the controller must not outlive it.
  std::unique_ptr<InviteController> inviteController() {
    InviteController::Source source = InviteController::Source::over(invites.get(), ServiceRegistry::instance().find<UserRepository>());
    source.refreshUserInfo = [this]() -> QCoro::Task<void> { co_await users().refreshInfo(); };
    return std::make_unique<InviteController>(std::move(source));
  }
  // Picks the recorded toasts of one type, in the order they were shown, so a test can count
  // errors without success messages getting in the way.
  QStringList toastsOf(AppToastType type) const {
    QStringList out;
    for (const auto& t : ui.toasts)
      if (t.type == type) out << t.text;
    return out;
  }
};

// Reports no link at start, so the only codes the controller sees are those the test stores
// itself.
class NoLinks final : public DeepLinkReceiver {
 public:
  std::optional<QString> initialLink() override { return std::nullopt; }
};

}  // namespace

TEST_F(ProviderReferralTest, InvitationsCodesAndATransferIntoTheBalance) {
  auto controller = inviteController();
  runTask(controller->load());
  ASSERT_EQ(controller->status(), PageState::loaded);
  EXPECT_EQ(controller->codes().size(), 2);
  EXPECT_EQ(controller->available(), 23680);
  EXPECT_EQ(controller->records().size(), 10);
  runTask(controller->loadMoreRecords());
  // The second page is appended to the first: 10 + 3 records, which is the whole list.
  EXPECT_EQ(controller->records().size(), 13);
  EXPECT_FALSE(controller->hasMore());
  EXPECT_EQ(controller->records()[0].inviteCode, QStringLiteral("VOSKDEMO")) << "trimmed";

  runTask(controller->createCode());
  EXPECT_EQ(controller->codes().size(), 3);

  // The user has to be loaded before `user()` is dereferenced, and the balance is noted before the
  // transfer as the base for the comparison.
  runTask(users().refresh(true));
  const qint64 balanceBefore = users().user()->balance;
  TransferForm form(controller.get());
  // The form turns the typed 12.5 into 1250 hundredths. The same figure leaves the commission,
  // reaches the balance and goes out in the request.
  form.setAmountText("12.5");
  runTask(form.submitTask());
  EXPECT_EQ(controller->available(), 23680 - 1250);
  EXPECT_EQ(users().user()->balance, balanceBefore + 1250);
  EXPECT_EQ(server.requestsTo(QString::fromLatin1(sim::ReferralRoutes::kTransferPath)).back().json()["transfer_amount"], 1250);
  // More than is left: the service refuses and nothing moves.
  EXPECT_FALSE(runTask(controller->transfer(1'000'000)));
  // 22430 is left after the first transfer, so asking for 1000000 is refused and the figure stays
  // put.
  EXPECT_EQ(controller->available(), 23680 - 1250);
  EXPECT_EQ(toastsOf(AppToastType::error).size(), 1);
}

TEST_F(ProviderReferralTest, AWithdrawalBecomesATicketAndEverythingRefreshes) {
  auto controller = inviteController();
  runTask(controller->load());
  runTask(users().refresh(true));
  runTask(ticketService->refresh());
  // Counted before the withdrawal, so the check below depends on the increase and not on how many
  // tickets the provider starts with.
  const qint64 ticketsBefore = ticketService->total();
  WithdrawForm::Dependencies deps;
  deps.site = ServiceRegistry::instance().find<SiteConfigService>()->config();
  // Reads the user at the time of the call, so a refresh in between is seen.
  deps.commissionBalance = [this]() -> std::optional<qint64> { return users().user()->commissionBalance; };
  deps.withdraw = [this](QString m, QString a, qint64 c) { return tickets->withdraw(std::move(m), std::move(a), c); };
  // The steps run one after another, and the checks on tickets and commission below rely on all of
  // them having finished. The controller is captured by reference and must outlive the form.
  deps.refreshAfter = [this, &controller]() -> QCoro::Task<void> {
    co_await users().refresh(true);
    co_await ticketService->refresh();
    co_await controller->load();
  };
  runTask(ServiceRegistry::instance().find<SiteConfigService>()->refresh());
  // Taken after the refresh and before the form is built, because the form receives its
  // dependencies at construction.
  deps.site = ServiceRegistry::instance().find<SiteConfigService>()->config();
  WithdrawForm form(deps, controller->available());
  // The minimum is 100.00 in hundredths. The 150 typed below becomes 15000, which lies between
  // that and the 23680 available.
  EXPECT_EQ(form.minimum(), 10000);
  EXPECT_EQ(form.methods().size(), 2);
  form.selectMethod("usdt");
  form.setAmountText("150");
  form.setAccountText("TX9 wallet");
  runTask(form.submitTask());
  const nlohmann::json sent = server.requestsTo(QString::fromLatin1(sim::ReferralRoutes::kWithdrawPath)).back().json();
  // The whole body is compared, so an extra or missing field fails as well as a wrong value.
  EXPECT_EQ(sent, nlohmann::json({{"withdraw_method", "usdt"}, {"withdraw_account", "TX9 wallet"}, {"amount", 15000}}));
  EXPECT_EQ(ticketService->total(), ticketsBefore + 1);
  EXPECT_EQ(controller->available(), 23680 - 15000);
  EXPECT_EQ(toastsOf(AppToastType::success), QStringList{"T(withdraw.done)"});
}

TEST_F(ProviderReferralTest, BindingALinksCodeEndsAsTheServiceAnswers) {
  NoLinks receiver;
  DeepLinkController links(storage.get(), &receiver);
  links.onInit();
  // One stored code with the toasts its binding should leave, and whether the code should still be
  // pending afterwards.
  struct Case {
    const char* code;
    QStringList toasts;
    bool keeps;
  };
  // The rows share one account and run in order, so an earlier binding can change the answer to a
  // later code. Keep that in mind when adding or moving a row.
  const std::vector<Case> cases = {
      {"NOBIND", {"T(invite.bind.rejected)"}, false},
      {"TAKEN", {"The invitation code is not valid"}, false},
      {"GIFT2024", {"T(invite.bind.gift)"}, false},
      {"FRIEND7", {"T(invite.bind.rejected)"}, false},  // this account is bound by now
  };
  for (const Case& c : cases) {
    // Toasts pile up across the rows, and the comparison below is with the full list.
    ui.toasts.clear();
    links.storeInviteCode(c.code);
    // The answer is prepared before the task starts, since the confirmation comes up while it
    // runs.
    ui.answerConfirm(true);
    runTask(links.bindPendingInvite());
    EXPECT_EQ(ui.toastTexts(), c.toasts) << c.code;
    EXPECT_EQ(links.pendingCode().has_value(), c.keeps) << c.code;
  }
  // Without an answer from the service the code waits for the next try.
  server.close();
  ui.toasts.clear();
  links.storeInviteCode("LATER9");
  ui.answerConfirm(true);
  runTask(links.bindPendingInvite());
  // An unreachable service is not a refusal: no toast appears and the code is kept, whereas each
  // refusal above drops it.
  EXPECT_TRUE(ui.toasts.empty());
  EXPECT_EQ(links.pendingCode(), QStringLiteral("LATER9"));
}

TEST_F(ProviderReferralTest, CustomBuildsAreOrderedAndFollowedToTheirLinks) {
  // The provider builds the release the client names in its requests.
  runTask(invites->buildStatus(1));
  // The version is read back from the request header instead of being written out here, so the
  // labels checked below follow whatever release the client reports.
  const QString version = QString::fromUtf8(
      server.requestsTo(QString::fromLatin1(sim::ReferralRoutes::kBuildStatusPath)).last().header("X-App-Version"));
  ASSERT_FALSE(version.isEmpty());
  CustomBuildController::Source source = CustomBuildController::Source::over(invites.get());
  source.appVersion = [version] { return version; };
  CustomBuildController builds(std::move(source));
  builds.onInit();
  builds.selectCode(1);
  // `selectCode` returns no task here, so the test waits for the state: a status has arrived and
  // no request is still running.
  ASSERT_TRUE(waitFor([&] { return builds.hasStatus() && !builds.loading(); }));
  // The older release's builds offer their links; the current release can be ordered.
  EXPECT_EQ(builds.downloadsFor("android_apk", true).size(), 1);
  EXPECT_TRUE(builds.codeLocked());
  builds.togglePlatform("windows");
  builds.togglePlatform("linux");
  runTask(builds.trigger());
  EXPECT_TRUE(builds.polling());
  EXPECT_TRUE(builds.runningHint());
  // Allows at most three polls and leaves early once polling stops. A build that never finishes
  // therefore fails the check after the loop instead of hanging the test.
  for (int tick = 0; tick < 3 && builds.polling(); ++tick) {
    // Counted before the clock moves, so an earlier request can't satisfy the wait. Waiting for
    // `loading` to end as well makes sure the answer has been taken in before the next tick.
    const int before = server.countRequests(QString::fromLatin1(sim::ReferralRoutes::kBuildStatusPath));
    clock.advance(CustomBuildController::kPollMs);
    ASSERT_TRUE(waitFor([&] { return server.countRequests(QString::fromLatin1(sim::ReferralRoutes::kBuildStatusPath)) > before && !builds.loading(); }));
  }
  EXPECT_FALSE(builds.polling());
  const QVariantList windows = builds.downloadsFor("windows", false);
  ASSERT_EQ(windows.size(), 1);
  // The label joins the platform's name with the version ordered, which ties the link to the
  // current release and not the older one.
  EXPECT_EQ(windows[0].toMap()["label"].toString(), "Windows · v" + version);
  EXPECT_EQ(builds.downloadsFor("linux", false)[0].toMap()["label"].toString(), "Linux x64.deb · v" + version);
  builds.onClose();
}

TEST_F(ProviderReferralTest, TheDailyCheckInGrantsItsRewardOnce) {
  // Both the user and the check-in state are loaded before the card is built on them.
  runTask(users().refresh(true));
  runTask(checkins->refresh());
  CheckinCard card(checkins.get(), &users());
  EXPECT_TRUE(card.enabled());
  ui.answerConfirm(true);
  runTask(card.onTap());
  EXPECT_FALSE(card.enabled());
  EXPECT_EQ(card.trailing(), "doneChip");
  ASSERT_EQ(ui.confirms.size(), 1u);
  // The reward dialog gets its rows as content properties, so they can be read from the recorded
  // confirmation without any interface.
  const QVariantList rows = ui.confirms[0].contentProperties["items"].toList();
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0].toMap()["value"].toString(), "+T(activity.checkin.unit.gb)");
  // The service refuses a second one: an error toast, the card as it was.
  runTask(card.onTap());
  // The first tap raised no error toast, so the single one here belongs to the second tap.
  EXPECT_EQ(toastsOf(AppToastType::error).size(), 1);
}

TEST_F(ProviderReferralTest, AGrantedRewardIsCelebratedAfterTheNextRefresh) {
  runTask(users().refresh(true));
  // The notice is set before the first refresh, so the empty dialog list below shows that existing
  // rewards are passed over, not that nobody was listening.
  activities->setRewardNotice(&RewardNotice::showArrivedFromRegistry);
  runTask(activities->refresh());
  EXPECT_TRUE(ui.confirms.empty()) << "the first look marks what is there";
  // Binding a gift code grants a reward on the service.
  InviteApi api(&stack->api());
  // The code is bound directly through the API, past the app's controllers, so the activities
  // learn of the reward only from their next refresh.
  ASSERT_TRUE(runTask(api.bind("GIFTNEW1")).gift);
  // Steps one millisecond past the sharing window; within it, the next refresh could reuse the
  // earlier result and miss the new reward.
  clock.advance(SharedRefresh::kShareMs + 1);
  ui.answerConfirm(true);
  runTask(activities->refresh());
  ASSERT_EQ(ui.confirms.size(), 1u);
  EXPECT_EQ(ui.confirms[0].contentProperties["subtitle"].toString(), "T(activity.center.rewardArrived.subtitle)");
}

TEST_F(ProviderReferralTest, TheLedgersPageThroughTheirLists) {
  BalanceLogController balance(BalanceLogController::over(ledgers.get()));
  runTask(balance.load());
  EXPECT_EQ(balance.rows().size(), 10);
  EXPECT_TRUE(balance.hasMore());
  // The list holds 25 records at ten a page: 10, then 20, then 25, and nothing more to ask for.
  runTask(balance.loadMore());
  runTask(balance.loadMore());
  EXPECT_EQ(balance.rows().size(), 25);
  EXPECT_FALSE(balance.hasMore());
  CommissionLogController commission(CommissionLogController::over(ledgers.get()));
  runTask(commission.load());
  // The total comes with the first page, so it is known before the remaining records are loaded.
  EXPECT_EQ(commission.total(), 12);
  TrafficLogController traffic(TrafficLogController::over(ledgers.get()));
  runTask(traffic.load());
  runTask(traffic.loadMore());
  // Two pages bring 20 records, counted singly here and by day in the groups.
  EXPECT_EQ(traffic.items().size(), 20);
  EXPECT_EQ(traffic.groups().size(), 12) << "days at several rates become one card";
  // A page of records with text amounts and rates reads them leniently.
  server.injectFault(QString::fromLatin1(LedgerRepository::kTrafficPath),
                  sim::Fault::wrongType("server_rate", "2.5"));
  runTask(traffic.load());
  // The rate arrived as the text "2.5" and still reads as the number 2.5, so the page loads
  // instead of failing.
  EXPECT_EQ(traffic.items()[0].serverRate, 2.5);
}
