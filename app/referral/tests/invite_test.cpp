// The invite screen's controller and sheets against scripted invitation requests: loading and
// paging, new codes, the offers of the user record and site, the money grammar, the transfer
// and the withdrawal form, and copying and sharing codes.
#include <QSignalSpy>

#include "app/foundation/async_result.h"
#include "app/referral/invite/invite_controller.h"
#include "app/referral/invite/invite_share.h"
#include "app/referral/invite/money_input.h"
#include "app/referral/invite/transfer_form.h"
#include "app/referral/invite/withdraw_form.h"
#include "app/referral/tests/referral_fixture.h"
#include "app/service/transport/api_exception.h"
#include "app/shell/common/completion.h"

using namespace vosk;
using namespace vosk::test;

namespace {

// The invitation requests of a service with `total` records.
struct FakeInvites {
  InviteCodes codes;
  int total = 25;
  // When off, a page reports its own item count as the total, as if the service had sent none.
  bool sendTotal = true;
  std::set<int> failingPages;
  int codesCalls = 0;
  QList<int> pages;
  int creations = 0;
  bool createAnswer = true;
  bool failCodes = false;
  QList<qint64> transfers;
  // A function, so a test can make the transfer return false or throw.
  std::function<bool()> transferAnswer = [] { return true; };
  int userRefreshes = 0;
  std::shared_ptr<Completion<bool>> pageGate;  // holds page requests above 1 when set
  std::shared_ptr<Completion<bool>> hold;      // holds code creations and transfers when set

  InviteController::Source source() {
    InviteController::Source s;
    s.codes = [this]() -> QCoro::Task<InviteCodes> {
      ++codesCalls;
      if (failCodes) throw ApiException(QStringLiteral("codes down"));
      co_return InviteCodes(codes);  // a copy: QCoro moves from what it returns
    };
    // Ten records a page: with a total of 25, page 3 runs from 20 to 24 and holds five. Amounts
    // are 100 + i cents, so the very first record is worth 1.00.
    s.details = [this](int page) -> QCoro::Task<ListPage<InviteRecord>> {
      pages << page;
      if (page > 1 && pageGate) co_await *pageGate;
      if (failingPages.count(page)) throw ApiException(QStringLiteral("page down"));
      ListPage<InviteRecord> out;
      for (int i = (page - 1) * 10; i < std::min(total, page * 10); ++i) {
        InviteRecord r;
        r.getAmount = 100 + i;
        r.inviteCode = QStringLiteral("C%1").arg(i);
        out.items << r;
      }
      out.total = sendTotal ? total : out.items.size();
      co_return out;
    };
    s.createCode = [this]() -> QCoro::Task<bool> {
      // Counted before the hold is awaited, so creations tells how many requests were started and
      // not how many were answered.
      ++creations;
      if (hold) co_await *hold;
      co_return createAnswer;
    };
    s.transfer = [this](qint64 cents) -> QCoro::Task<bool> {
      transfers << cents;
      if (hold) co_await *hold;
      co_return transferAnswer();
    };
    s.refreshUserInfo = [this]() -> QCoro::Task<void> {
      ++userRefreshes;
      co_return;
    };
    return s;
  }
};

// The requests in service capture that member by address. It is declared before the controller,
// and TearDown() drops the controller first, so no request outlives its data.
class InviteTest : public ReferralFixture {
 protected:
  FakeInvites service;
  std::unique_ptr<InviteController> controller;

  void SetUp() override {
    ReferralFixture::SetUp();
    InviteCode code;
    code.id = 7;
    code.code = "VOSKDEMO";
    code.regCount = 3;
    code.paidCount = 1;
    code.commissionSum = 1050;
    service.codes.codes = {code};
    // The last two figures matter most below: a base rate of 30 percent and 50000 cents available,
    // shown as 500.00.
    service.codes.stat = InviteStat{9, 3150, 700, 30, 50000};
    controller = std::make_unique<InviteController>(service.source());
  }
  void TearDown() override {
    controller.reset();
    ReferralFixture::TearDown();
  }
  // Filters by type and keeps the order of appearance, so a success toast cannot hide an
  // unexpected error one.
  QStringList toasts(AppToastType type) const {
    QStringList out;
    for (const auto& t : ui.toasts)
      if (t.type == type) out << t.text;
    return out;
  }
};

}  // namespace

TEST(MoneyInput, StrictGrammarExactDecimalsAndHalfAwayFromZero) {
  // No value in cents means the text is refused. Zero is refused as well, so a result is at least
  // one cent.
  struct Case {
    const char* text;
    std::optional<qint64> cents;
  };
  // Rounding comes before the test for zero: 0.005 is half a cent and becomes 1, while 0.004
  // rounds to 0 and is refused. In the same way 12.345 is 1234.5 cents and becomes 1235. Exponents
  // are read, so 2.5e-1 gives 25, but grouping commas, hex and full-width digits are not. The
  // largest amount is 10000000000000, and one cent more is refused.
  const Case cases[] = {
      {"", std::nullopt}, {"   ", std::nullopt}, {"0", std::nullopt}, {"-3", std::nullopt}, {"abc", std::nullopt},
      {"1,000", std::nullopt}, {"NaN", std::nullopt}, {"nan", std::nullopt}, {"Infinity", std::nullopt},
      {"inf", std::nullopt}, {"0x10", std::nullopt}, {"1e", std::nullopt}, {".", std::nullopt}, {"1..2", std::nullopt},
      {"１２", std::nullopt}, {"12.5.1", std::nullopt}, {"1e999999", std::nullopt},
      {" 12.5 ", 1250}, {"1e2", 10000}, {"0.005", 1}, {"0.004", std::nullopt}, {"12.345", 1235}, {".5", 50},
      {"+7", 700}, {"1234.56", 123456}, {"2.5e-1", 25}, {"000123.40", 12340}, {"0.0149", 1}, {"0.0150", 2},
      // Exactly in decimal: 1.005 is 100.5 cents, which rounds away from zero (double math would give 100).
      {"1.005", 101},
      {"10000000000000", 1000000000000000}, {"10000000000000.01", std::nullopt}, {"99999999999999999999", std::nullopt},
  };
  // Read as UTF-8 because of the full-width digits, which must reach the parser as such to show
  // that it refuses them.
  for (const Case& c : cases) EXPECT_EQ(MoneyInput::toCents(QString::fromUtf8(c.text)), c.cents) << c.text;
  // The way back always has two decimals and a leading zero: 5 cents is "0.05".
  EXPECT_EQ(MoneyInput::plain(123456), "1234.56");
  EXPECT_EQ(MoneyInput::plain(5), "0.05");
}

TEST(MoneyInput, TheWithdrawalFieldKeepsDigitsOneDotAndTwoDecimals) {
  struct Case {
    const char* old;
    const char* typed;
    const char* kept;
  };
  // The old text is what the field falls back on: from "1.23", typing a third decimal keeps
  // "1.23", and a second dot after "1.2" keeps "1.2". A lone dot becomes "0.", and clearing the
  // field is allowed.
  const Case cases[] = {{"1.2", "1.23", "1.23"}, {"1.23", "1.234", "1.23"}, {"1.2", "1.2.", "1.2"}, {"", ".", "0."},
                        {"12", "", ""},         {"5", "57", "57"},          {"", "a1b2.c3d", "12.3"}, {"", "1,000.5", "1000.5"}};
  // Two steps as in the field: digitsAndDot() first strips the rest, so "a1b2.c3d" becomes "12.3",
  // and formatAmountInput() then judges the stripped text against the old one.
  for (const Case& c : cases)
    EXPECT_EQ(MoneyInput::formatAmountInput(c.old, MoneyInput::digitsAndDot(QString::fromUtf8(c.typed))), QString::fromUtf8(c.kept))
        << c.typed;
}

TEST_F(InviteTest, PagesOfTenUntilTheTotalAndAFailingPageIsTriedAgain) {
  service.failingPages = {2};
  runTask(controller->load());
  EXPECT_EQ(controller->status(), PageState::loaded);
  EXPECT_EQ(controller->codes().size(), 1);
  EXPECT_EQ(controller->available(), 50000);
  EXPECT_EQ(controller->records().size(), 10);
  EXPECT_TRUE(controller->hasMore());
  runTask(controller->loadMoreRecords());
  EXPECT_EQ(controller->records().size(), 10);
  // The page number moves on only after success; had it become 2 here, the retry would ask for
  // page 3 and ten records would be lost.
  EXPECT_EQ(controller->page(), 1);
  EXPECT_EQ(toasts(AppToastType::error), QStringList{"page down"});
  service.failingPages.clear();
  runTask(controller->loadMoreRecords());
  runTask(controller->loadMoreRecords());
  runTask(controller->loadMoreRecords());  // nothing more: no request
  EXPECT_EQ(controller->records().size(), 25);
  EXPECT_FALSE(controller->hasMore());
  // The second 2 is the retry. Pages of 10, 10 and 5 reach the total of 25, so the last call sends
  // nothing.
  EXPECT_EQ(service.pages, (QList<int>{1, 2, 2, 3}));
  // The rows show money and the code the commission came through.
  EXPECT_EQ(controller->recordsModel()[0].toMap()["amountText"].toString(), "+1.00");
}

TEST_F(InviteTest, AMissingTotalEndsPagingAfterTheFirstPage) {
  service.sendTotal = false;
  runTask(controller->load());
  // The total equals the ten records already loaded, so the list counts as complete although the
  // service has 25.
  EXPECT_EQ(controller->total(), 10);
  EXPECT_FALSE(controller->hasMore());
}

TEST_F(InviteTest, AFailedFirstLoadShowsTheErrorAndAFailedReloadOnlyAToast) {
  service.failCodes = true;
  runTask(controller->load());
  EXPECT_EQ(controller->status(), PageState::error);
  EXPECT_EQ(controller->error(), "codes down");
  // The codes are requested first and the records only after they arrive, so a failure there
  // leaves the page list empty.
  EXPECT_EQ(service.pages, QList<int>{}) << "no records request after the codes failed";
  service.failCodes = false;
  runTask(controller->load());
  EXPECT_EQ(controller->status(), PageState::loaded);
}

TEST_F(InviteTest, ANextPageThatStartedBeforeAReloadIsDropped) {
  runTask(controller->load());
  service.pageGate = std::make_shared<Completion<bool>>();
  // The probe starts the task and leaves it waiting at the gate, where runTask() would wait for
  // its end. The gate holds pages above 1 only, so the reload below can fetch its page 1
  // meanwhile.
  TaskProbe<void> more(controller->loadMoreRecords());
  pumpEvents();
  ASSERT_FALSE(more.done());
  service.total = 3;  // the service's list shrank meanwhile
  runTask(controller->load());
  // The reload replaces the ten earlier records instead of adding to them.
  EXPECT_EQ(controller->records().size(), 3);
  service.pageGate->complete(true);
  pumpEvents();
  ASSERT_TRUE(more.done());
  EXPECT_EQ(controller->records().size(), 3) << "the stale page 2 was appended";
  EXPECT_FALSE(controller->loadingMore());
}

TEST_F(InviteTest, CreatingACodeOnceAtATimeAndARefusalIsAnError) {
  runTask(controller->load());
  service.hold = std::make_shared<Completion<bool>>();
  TaskProbe<void> first(controller->createCode());
  // Started while the first is held. It finds the creation running and ends without a request,
  // hence a single creation below.
  TaskProbe<void> second(controller->createCode());
  EXPECT_TRUE(controller->creatingCode());
  service.hold->complete(true);
  pumpEvents();
  // Without this the next creation would still await the old gate; removing it makes the later
  // answers immediate.
  service.hold.reset();
  EXPECT_EQ(service.creations, 1);
  // One request came from load() and one from the reload that fetches the new code. The refused
  // creation further down adds none.
  EXPECT_EQ(service.codesCalls, 2);
  EXPECT_FALSE(controller->creatingCode());
  service.createAnswer = false;
  runTask(controller->createCode());
  EXPECT_EQ(toasts(AppToastType::error), QStringList{"error.generic"});
  EXPECT_EQ(service.codesCalls, 2);
}

TEST_F(InviteTest, OffersFollowTheStatisticsUserAndSite) {
  runTask(controller->load());
  auto promoter = std::make_shared<UserInfo>();
  promoter->isPromoter = 1;
  promoter->promoterPlanId = 2;
  promoter->planBenefitCommissionRate = 10;
  // The rate is the base plus the promoter's bonus: 30 and 10 give 40, and 95 and 10 are cut to
  // 100. A transfer needs one available cent; a withdrawal also needs withdrawals to be open and
  // at least one method.
  struct Case {
    const char* name;
    qint64 base, available;
    std::shared_ptr<UserInfo> user;
    bool closed;
    bool methods;
    qint64 rate;
    bool bonusShown, transfer, withdraw;
  };
  // The two copies differ from the promoter in one field each, so a lost bonus can be put down to
  // that field: a zero rate in one, no plan in the other.
  auto zeroBonus = std::make_shared<UserInfo>(*promoter);
  zeroBonus->planBenefitCommissionRate = 0;
  auto noPlan = std::make_shared<UserInfo>(*promoter);
  noPlan->promoterPlanId.reset();
  const std::vector<Case> cases = {
      {"nothing available", 30, 0, nullptr, false, true, 30, false, false, false},
      {"one cent, withdrawals closed", 30, 1, nullptr, true, true, 30, false, true, false},
      {"one cent, no methods", 30, 1, nullptr, false, false, 30, false, true, false},
      {"promoter with a bonus", 30, 500, promoter, false, true, 40, true, true, true},
      {"capped at 100", 95, 500, promoter, false, true, 100, true, true, true},
      {"promoter without bonus", 30, 500, zeroBonus, false, true, 30, false, true, true},
      {"no membership plan", 30, 500, noPlan, false, true, 30, false, true, true},
  };
  for (const Case& c : cases) {
    // Base rate and available amount come with the codes, so they need a reload. User and site are
    // handed over afterwards, and the offers must follow them without another load.
    service.codes.stat = InviteStat{0, 0, 0, c.base, c.available};
    runTask(controller->load());
    controller->setUser(c.user);
    auto site = std::make_shared<SiteConfig>();
    site->withdrawClose = c.closed;
    if (c.methods) site->withdrawMethods = {WithdrawMethod{"alipay", "Alipay"}};
    controller->setSite(site);
    EXPECT_EQ(controller->effectiveRate(), c.rate) << c.name;
    EXPECT_EQ(controller->bonusShown(), c.bonusShown) << c.name;
    EXPECT_EQ(controller->transferOffered(), c.transfer) << c.name;
    EXPECT_EQ(controller->withdrawOffered(), c.withdraw) << c.name;
  }
  // Partner plans: offered only when the plans tab has some; build plans need one that builds.
  EXPECT_FALSE(controller->partnerPlansOffered());
  Plan member;
  member.kind = PlanKind::partner;
  controller->setPartnerPlans(QList<Plan>{member});
  EXPECT_TRUE(controller->partnerPlansOffered());
  EXPECT_FALSE(controller->buildPlansOffered());
  // The same partner plan as before with one flag turned on, so that flag alone decides whether
  // build plans are offered.
  member.inviteBuildEnabled = true;
  controller->setPartnerPlans(QList<Plan>{member});
  EXPECT_TRUE(controller->buildPlansOffered());
}

TEST_F(InviteTest, TransferChecksTheAmountMovesOnceAndShowsTheNewFigureAtOnce) {
  runTask(controller->load());
  TransferForm form(controller.get());
  QSignalSpy done(&form, &TransferForm::done);
  // One cent over the 500.00 available. Too much and unreadable are told apart by their messages,
  // and neither sends a transfer.
  form.setAmountText("500.01");
  runTask(form.submitTask());
  EXPECT_EQ(form.error(), "invite.transfer.exceed");
  form.setAmountText("abc");
  EXPECT_EQ(form.error(), "") << "an edit clears the error";
  runTask(form.submitTask());
  EXPECT_EQ(form.error(), "invite.transfer.invalid");
  form.fillMax();
  EXPECT_EQ(form.amountText(), "500.00");
  EXPECT_EQ(form.error(), "");
  // The available figure drops before the reload (which the service answers with its own).
  service.codes.stat.available = 123;
  // -1 means nothing seen yet. Only the first statChanged is kept, which is the lowered figure
  // from before the reload.
  qint64 seenDuring = -1;
  QObject::connect(controller.get(), &InviteController::statChanged, controller.get(), [&] {
    if (seenDuring < 0) seenDuring = controller->available();
  });
  service.hold = std::make_shared<Completion<bool>>();
  TaskProbe<void> submit(form.submitTask());
  // Goes straight to the controller, past the form's own busy flag, to show that the controller
  // itself allows one transfer at a time.
  TaskProbe<bool> twice(controller->transfer(100));
  EXPECT_TRUE(form.busy());
  service.hold->complete(true);
  pumpEvents();
  ASSERT_TRUE(submit.done());
  EXPECT_FALSE(twice.get()) << "a second transfer while one runs";
  EXPECT_EQ(service.transfers, QList<qint64>{50000});
  // 50000 less the 50000 moved is 0, shown at once; the 123 below is the service's own figure
  // after the reload.
  EXPECT_EQ(seenDuring, 0);
  EXPECT_EQ(controller->available(), 123);
  EXPECT_EQ(service.userRefreshes, 1);
  EXPECT_EQ(done.count(), 1);
  EXPECT_EQ(toasts(AppToastType::success), QStringList{"invite.transfer.done"});
}

TEST_F(InviteTest, ARefusedOrFailedTransferKeepsTheFigureAndTheSheet) {
  runTask(controller->load());
  TransferForm form(controller.get());
  QSignalSpy done(&form, &TransferForm::done);
  // A plain false and an exception have to end alike: figure kept, text kept, one error toast and
  // no done signal, which would close the sheet.
  for (const auto& answer : std::vector<std::function<bool()>>{[] { return false; },
                                                             []() -> bool { throw ApiException(QStringLiteral("T(refused)")); }}) {
    ui.toasts.clear();
    service.transferAnswer = answer;
    form.setAmountText("5");
    runTask(form.submitTask());
    EXPECT_EQ(controller->available(), 50000);
    EXPECT_FALSE(controller->transferring());
    EXPECT_EQ(done.count(), 0);
    EXPECT_EQ(form.amountText(), "5");
    EXPECT_EQ(toasts(AppToastType::error).size(), 1);
  }
}

TEST_F(InviteTest, WithdrawalChecksLiveAndSubmitsTheMethodsValue) {
  WithdrawForm::Dependencies deps;
  auto site = std::make_shared<SiteConfig>();
  site->withdrawLimitCents = 10000;
  site->withdrawMethods = {WithdrawMethod{"alipay", "Alipay"}, WithdrawMethod{"usdt", "usdt"}};
  deps.site = site;
  // The form asks for this through a closure that captures it by reference, so changing the
  // variable changes what the later forms see. An empty optional stands for a missing user record.
  std::optional<qint64> balance = 20000;
  deps.commissionBalance = [&] { return balance; };
  QList<QStringList> sent;
  deps.withdraw = [&](QString method, QString account, qint64 cents) -> QCoro::Task<bool> {
    sent << QStringList{method, account, QString::number(cents)};
    co_return true;
  };
  int refreshes = 0;
  deps.refreshAfter = [&]() -> QCoro::Task<void> {
    ++refreshes;
    co_return;
  };
  // The 1 is the amount the sheet was opened with. It has no effect while the balance closure
  // gives a value: fillMax() below yields 200.00.
  WithdrawForm form(deps, 1);
  QSignalSpy done(&form, &WithdrawForm::done);
  EXPECT_EQ(form.selectedMethod(), "alipay");
  // 9999 cents against a minimum of 10000, judged while typing. The upper bound is the balance:
  // 200.01 is one cent over it.
  form.setAmountText("99.99");
  EXPECT_EQ(form.amountError(), "withdraw.amount.belowMin|limit=100.00");
  form.setAmountText("200.01");
  EXPECT_EQ(form.amountError(), "withdraw.exceed");
  form.setAmountText("200.015");
  EXPECT_EQ(form.amountText(), "200.01") << "a third decimal is not taken";
  form.setAmountText("");
  EXPECT_EQ(form.amountError(), "") << "empty shows nothing until submit";
  form.setAccountText("   ");
  // Submitting checks both fields together and sends nothing while either fails. An account of
  // blanks counts as empty.
  runTask(form.submitTask());
  EXPECT_EQ(form.amountError(), "withdraw.amount.invalid");
  EXPECT_EQ(form.accountError(), "withdraw.account.required");
  form.setAccountText(" me@pay ");
  EXPECT_EQ(form.accountError(), "");
  form.fillMax();
  EXPECT_EQ(form.amountText(), "200.00");
  form.selectMethod("usdt");
  runTask(form.submitTask());
  // A single request, with the method's value and not its label, the account without its outer
  // blanks and the amount in cents.
  EXPECT_EQ(sent, (QList<QStringList>{QStringList{"usdt", "me@pay", "20000"}}));
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(done.count(), 1);
  EXPECT_TRUE(form.submitting()) << "stays set while the sheet goes";
  EXPECT_EQ(toasts(AppToastType::success), QStringList{"withdraw.done"});
  // Below the minimum the form takes nothing; without a user record the opened amount counts.
  balance = 9999;
  WithdrawForm low(deps, 1);
  // The balance of 9999 is one cent short of the minimum, so fillMax() and selectMethod() leave
  // the form as it was.
  EXPECT_TRUE(low.belowMinimum());
  low.fillMax();
  low.selectMethod("usdt");
  EXPECT_EQ(low.amountText(), "");
  EXPECT_EQ(low.selectedMethod(), "alipay");
  balance.reset();
  WithdrawForm opened(deps, 15000);
  EXPECT_EQ(opened.balance(), 15000);
}

namespace {
// A site with one withdrawal method and a commission of 500.00.
WithdrawForm::Dependencies oneMethodWithdrawal() {
  // withdraw and refreshAfter are left for each test to set, since how they answer is what the
  // tests differ in.
  WithdrawForm::Dependencies deps;
  auto site = std::make_shared<SiteConfig>();
  site->withdrawMethods = {WithdrawMethod{"alipay", "Alipay"}};
  deps.site = site;
  deps.commissionBalance = [] { return std::optional<qint64>(50000); };
  return deps;
}
}  // namespace

TEST_F(InviteTest, AWithdrawalWhoseSheetClosesMidRequestStillRefreshes) {
  WithdrawForm::Dependencies deps = oneMethodWithdrawal();
  AsyncResult<bool> answer;
  // The closure holds a copy of answer, yet set() on the test's own object still completes it,
  // since copies share one state.
  deps.withdraw = [answer](QString, QString, qint64) -> QCoro::Task<bool> { co_return co_await answer; };
  int refreshes = 0;
  // Only the form's dependencies hold this: it tells whether the refresh's closure outlives the form.
  auto held = std::make_shared<int>(0);
  std::weak_ptr<int> heldByRefresh = held;
  // Moving held into the closure leaves the test with the weak pointer alone. An own strong
  // reference here would keep it alive and make the check below pass in any case.
  deps.refreshAfter = [&refreshes, held = std::move(held)]() -> QCoro::Task<void> {
    ++refreshes;
    co_return;
  };
  // The dependencies are moved in, so no second copy of the refresh closure stays behind in the
  // test.
  auto form = std::make_unique<WithdrawForm>(std::move(deps), 0);
  form->setAmountText("150");
  form->setAccountText("acct");
  // The task runs up to the pending answer. It is kept in a variable so that it can go on after
  // the form is gone.
  QCoro::Task<void> submitting = form->submitTask();
  // The user closes the sheet while the request is on its way: the form goes.
  form.reset();
  EXPECT_FALSE(heldByRefresh.expired()) << "the refresh went with the form";
  answer.set(true);
  pumpEvents();
  // The money has moved even though the sheet is gone, so the figures elsewhere still need the
  // refresh.
  EXPECT_EQ(refreshes, 1);
  EXPECT_TRUE(ui.toasts.empty()) << "nothing is said for a sheet that is gone";
}

TEST_F(InviteTest, AFailedWithdrawalKeepsTheFormForAnotherTry) {
  WithdrawForm::Dependencies deps = oneMethodWithdrawal();
  bool accept = false;
  deps.withdraw = [&](QString, QString, qint64) -> QCoro::Task<bool> { co_return accept; };
  WithdrawForm form(deps, 0);
  form.setAmountText("150");
  form.setAccountText("acct");
  runTask(form.submitTask());
  // The opposite of a successful withdrawal, where the flag stays set: here it drops so that the
  // button works again, with the text still in place.
  EXPECT_FALSE(form.submitting());
  EXPECT_EQ(form.amountText(), "150");
  EXPECT_EQ(toasts(AppToastType::error), QStringList{"error.generic"});
}

TEST_F(InviteTest, OpeningTheWithdrawalNeedsOpenWithdrawalsAndMethods) {
  auto site = std::make_shared<SiteConfig>();
  // A default site has no withdrawal methods, so open() answers false with a toast and shows no
  // sheet.
  EXPECT_FALSE(runTask(WithdrawForm::open(500, site)));
  EXPECT_TRUE(ui.sheets.empty());
  EXPECT_EQ(toasts(AppToastType::error), QStringList{"withdraw.unavailable"});
  site->withdrawMethods = {WithdrawMethod{"alipay", "Alipay"}};
  // Queued before the call, because open() waits for the sheet's result and returns it.
  ui.answerSheet(true);
  EXPECT_TRUE(runTask(WithdrawForm::open(500, site)));
  ASSERT_EQ(ui.sheets.size(), 1u);
  EXPECT_EQ(ui.sheets[0].options.title, "withdraw.title");
  EXPECT_EQ(ui.sheets[0].properties["available"].toLongLong(), 500);
}

TEST_F(InviteTest, SharedLinksCarryTheCodeAndKeepEverythingElse) {
  struct Case {
    const char* site;
    const char* link;
  };
  // An existing code is replaced where it stands, and the repeated x keeps both values in order.
  // Without a code one is appended, after the outer blanks are cut. The address with the unclosed
  // bracket cannot be parsed and comes back unchanged.
  const Case cases[] = {
      {"https://vosk.test/r?ref=7&code=OLD&x=1&x=2", "https://vosk.test/r?ref=7&code=ABC1&x=1&x=2"},
      {"  https://vosk.test  ", "https://vosk.test?code=ABC1"},
      {"", ""},
      {"http://[::1", "http://[::1"},
  };
  for (const Case& c : cases) EXPECT_EQ(InviteShare::linkWithCode(c.site, "ABC1"), QString::fromUtf8(c.link)) << c.site;
  InviteShare::shareCode("ABC1", "");
  InviteShare::copyCode("ABC1");
  // Sharing goes through the clipboard too, but with the whole sentence where copying puts the
  // bare code; each has its own toast.
  EXPECT_EQ(clipboard, (QStringList{"invite.code.shareText|app=brand.shareName|code=ABC1|url=", "ABC1"}));
  EXPECT_EQ(toasts(AppToastType::success), (QStringList{"invite.code.shareCopied", "invite.code.copied"}));
}
