// From a chosen plan to an order: the plan-change rules of the purchase flow (with a scripted
// store side for the app-store builds), the order preview sheet's promotion codes, the
// placement that opens an unpaid order instead of making a second one, and the renewal and
// reset-package sheets.
#include <gtest/gtest.h>

#include "app/foundation/text_lookup.h"
#include "app/service/models/site_config.h"
#include "app/service/models/subscription.h"
#include "app/service/models/user_info.h"
#include "app/store/payment_guard.h"
#include "app/store/plan_checkout_sheet.h"
#include "app/store/plan_purchase_flow.h"
#include "app/store/renew_period_sheet.h"
#include "app/store/store_purchase_port.h"
#include "fake_order_repository.h"
#include "test_support/fake_clock.h"
#include "test_support/fake_frame_clock.h"
#include "test_support/fake_ui_host.h"
#include "test_support/task_runner.h"

using namespace vosk;
using namespace vosk::test;

namespace {

// A plan with month, year, one-time and reset prices in hundredths, so 12900 is 129.00. The
// quarter is left unpriced, which the renewal test relies on. A renew of 0 makes the plan one its
// holder cannot renew.
Plan pack(qint64 id, qint64 renew = 1) {
  Plan p;
  p.id = id;
  p.name = QStringLiteral("Pack %1").arg(id);
  p.renew = renew;
  p.monthPrice = 1500;
  p.yearPrice = 12900;
  p.onetimePrice = 29900;
  p.resetPrice = 990;
  p.transferEnable = 2048;
  p.deviceLimit = 5;
  return p;
}

// Turns the pack into a partner plan whose two benefits can be set separately, so that one can
// rise while the other falls.
Plan partner(qint64 discount, qint64 rate) {
  Plan p = pack(50);
  p.kind = PlanKind::partner;
  p.promoterDiscount = discount;
  p.promoterCommissionRate = rate;
  return p;
}

// Replies from two fields that a test sets: sub is the subscription the store reports, and product
// the answer for whatever plan and period is asked. Both start empty, meaning no subscription and
// no product. Purchases and management requests are merely recorded in calls.
struct FakeStore final : StorePurchasePort {
  std::optional<StoreSubscriptionInfo> sub;
  std::optional<QString> product;
  QStringList calls;
  bool hasSubscription() const override { return sub.has_value(); }
  bool isAutoRenewing() const override { return sub && sub->autoRenew; }
  void openManageSubscriptions() override { const_cast<FakeStore*>(this)->calls << "manage"; }
  std::optional<StoreSubscriptionInfo> storeSubscription() const override { return sub; }
  std::optional<QString> productFor(qint64, const QString&) const override { return product; }
  std::optional<bool> classifyChange(const Plan&, const QString&, const QString&) const override { return true; }
  QCoro::Task<void> buyWithResult(std::optional<bool>, QString productId) override {
    calls << "buy " + productId;
    // The co_return makes this a coroutine that finishes without contacting a store.
    co_return;
  }
};

class PurchaseFlowTest : public ::testing::Test {
 protected:
  FakeClock clock;
  // Each scope is declared right after the fake it installs, so it is destroyed first and the fake
  // is removed while it still exists. The same holds for the UI host below.
  FakeClock::Scope clockScope{clock};
  FakeUiHost ui;
  FakeUiHost::Scope uiScope{ui};
  FakeFrameClock frames;
  FakeOrderRepository repo;
  // The environment hands out these same shared objects, so a test can change the user,
  // subscription or site between runs without building a new one.
  std::shared_ptr<UserInfo> user = std::make_shared<UserInfo>();
  std::shared_ptr<Subscription> subscription = std::make_shared<Subscription>();
  std::shared_ptr<SiteConfig> site = std::make_shared<SiteConfig>();
  QStringList opened;

  void SetUp() override {
    FrameClock::setInstance(&frames);
    // Texts come out as their key followed by each parameter, such as "plans.renew.devices n=5".
    // Tests can thus check both the chosen message and the values given to it, independent of any
    // translation.
    TextLookup::install([](const QString& key, const TextLookup::Params& params) {
      QString out = key;
      for (const auto& [name, value] : params) out += " " + name + "=" + value;
      return out;
    });
    PaymentGuard::setEnvironmentForTest(PaymentGuard::Environment{});
    ui.routes = {"/shell"};
    // The clock counts milliseconds but expiredAt is in seconds, hence the division. The default
    // subscription has 30 days left.
    subscription->expiredAt = clock.nowMs() / 1000 + 30 * 86400;
  }
  void TearDown() override {
    // Outstanding frame work is settled first, while the text lookup and frame clock it may need
    // are still installed. The frame clock is taken out last because the global pointer would
    // otherwise outlive the fixture's object.
    frames.settle();
    PaymentGuard::setEnvironmentForTest(std::nullopt);
    TextLookup::install({});
    FrameClock::setInstance(nullptr);
  }

  // Builds a flow environment without a store, which is the direct-payment case. Passing false
  // leaves the user unset, as if none were loaded.
  PlanPurchaseFlow::Environment env(bool withUser = true) {
    PlanPurchaseFlow::Environment e;
    if (withUser) e.user = user;
    e.subscription = [this] { return subscription; };
    e.site = [this] { return site; };
    e.repository = &repo;
    // Stands in for the preview sheet and writes down how it was called, for example "1 year 12900
    // preview", or "none" at the end when no preview was available. An empty list therefore means
    // that the flow stopped before the sheet.
    e.openSheet = [this](Plan plan, PeriodKey period, qint64 price, QColor, std::optional<OrderPreview> preview) -> QCoro::Task<void> {
      opened << QStringLiteral("%1 %2 %3 %4").arg(plan.id).arg(enumValueName(period)).arg(price).arg(preview ? "preview" : "none");
      co_return;
    };
    return e;
  }
  // Runs the flow; the confirmations are answered in order.
  void run(Plan plan, std::vector<bool> answers = {}, PlanPurchaseFlow::Environment e = {}, PeriodKey period = PeriodKey::year) {
    // Answers are queued before the flow starts, because it asks its questions while runTask is
    // running.
    for (bool a : answers) ui.answerConfirm(a);
    // A missing repository is the sign that the caller passed no environment. One that is passed
    // must have it set, or it would be replaced here together with its store.
    if (!e.repository) e = env();
    // The list price is 12900 whatever the period, so a monthly run also reports that amount.
    runTask(PlanPurchaseFlow::start(std::move(e), QColor(Qt::blue), period, std::move(plan), 12900, {}));
  }
  QStringList confirmBodies() const {
    QStringList out;
    for (const auto& c : ui.confirms) out << c.title + " | " + c.body;
    return out;
  }
};

}  // namespace

// Compares one target plan with different current plans and site settings. A change can be refused
// with a toast, confirmed in a dialog or let through at once, and the sheet must open exactly when
// nothing stopped it.
TEST_F(PurchaseFlowTest, PackChangesFollowTheSiteAndTheCurrentPlan) {
  // The target is pack 1 in each row, so a planId of 1 is a renewal, 2 a change and none a first
  // purchase. A renewal passes even with changes switched off. For lifetime holders the lifetime
  // question replaces the surplus one: "from lifetime" has surplus on, yet asks fromForever.
  struct Case {
    const char* name;
    std::optional<qint64> planId;
    bool lifetime;
    PeriodKey period;
    bool changeEnabled;
    bool surplus;
    std::vector<bool> answers;
    QString confirm;  // empty: none asked
    QString warning;  // empty: none shown
    bool sheet;
  } cases[] = {
      {"no plan yet", std::nullopt, false, PeriodKey::year, true, false, {}, {}, {}, true},
      {"the same plan", 1, false, PeriodKey::year, false, false, {}, {}, {}, true},
      {"changes are off", 2, false, PeriodKey::year, false, false, {}, {}, "plans.change.disabled", false},
      {"surplus credited", 2, false, PeriodKey::year, true, true, {true}, "plans.change.surplusOn", {}, true},
      {"surplus lost, declined", 2, false, PeriodKey::year, true, false, {false}, "plans.change.surplusOff", {}, false},
      {"lifetime to lifetime", 2, true, PeriodKey::forever_, true, false, {true}, "plans.change.foreverToForever", {}, true},
      {"from lifetime", 2, true, PeriodKey::month, true, true, {true}, "plans.change.fromForever", {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui.confirms.clear();
    ui.toasts.clear();
    opened.clear();
    user->planId = c.planId;
    // A subscription without an expiry date is how lifetime is expressed; the others end in one
    // day.
    subscription->expiredAt = c.lifetime ? std::optional<qint64>() : std::optional<qint64>(clock.nowMs() / 1000 + 86400);
    site->planChangeEnable = c.changeEnabled;
    site->surplusEnable = c.surplus;
    run(pack(1), c.answers, env(), c.period);
    EXPECT_EQ(ui.confirms.empty() ? QString() : ui.confirms[0].body, c.confirm);
    EXPECT_EQ(ui.toasts.empty() ? QString() : ui.toasts[0].text, c.warning);
    EXPECT_EQ(!opened.isEmpty(), c.sheet);
  }
}

TEST_F(PurchaseFlowTest, PartnerPlansOfPromotersOnlyImproveWithoutAsking) {
  // The promoter already has a discount of 10 and a rate of 20, and each offer below is measured
  // against both.
  user->isPromoter = 1;
  user->promoterPlanId = 9;
  user->planBenefitDiscount = 10;
  user->planBenefitCommissionRate = 20;
  // Equal on both counts, so nothing would improve and the offer is refused without a question.
  run(partner(10, 20));
  EXPECT_EQ(ui.toasts.back().text, "plans.partner.noUpgrade");
  EXPECT_TRUE(opened.isEmpty());

  // The discount rises from 10 to 15 but the rate falls from 20 to 10. Such a mixed change needs
  // consent, and the dialog has to show all four numbers.
  run(partner(15, 10), {true});
  ASSERT_EQ(ui.confirms.size(), 1u);
  EXPECT_EQ(ui.confirms[0].body, "plans.partner.mixedChange.body curDiscount=10 curRate=20 newDiscount=15 newRate=10");
  EXPECT_EQ(opened.size(), 1);

  run(partner(15, 20));
  EXPECT_EQ(ui.confirms.size(), 1u);  // one rises, none falls: no question
  EXPECT_EQ(opened.size(), 2);
}

TEST_F(PurchaseFlowTest, TheOwnPlanThatCannotBeRenewedAndTheMissingUser) {
  user->planId = 1;
  run(pack(1, 0));
  EXPECT_EQ(ui.toasts.back().text, "plans.renew.notRenewable");
  EXPECT_TRUE(opened.isEmpty());
  // Without a user the flow cannot tell that this is the own plan, so the renewal rule does not
  // apply and the sheet opens.
  run(pack(1, 0), {}, env(false));
  EXPECT_EQ(opened, QStringList{"1 year 12900 preview"});
}

TEST_F(PurchaseFlowTest, APreviewThatFailsOrTakesTooLongOpensTheSheetWithoutOne) {
  // A failed preview must not block the purchase: the error stays inside the flow and the sheet
  // opens with the price that was passed in.
  repo.previewReply = httpFailure(500);
  run(pack(1));
  EXPECT_EQ(opened.last(), "1 year 12900 none");

  // Eight seconds without an answer: the sheet opens with the list price.
  struct Slow final : FakeOrderRepository {
    QCoro::Task<OrderPreview> preview(QString, qint64, std::optional<QString>) override {
      // Nothing completes this result, so the call stays suspended and the time limit alone can
      // end the wait.
      co_await AsyncResult<void>();
      co_return OrderPreview{};
    }
  } slow;
  auto e = env();
  e.repository = &slow;
  // A probe is used instead of runTask because the flow has to stay unfinished while the test
  // moves the clock.
  TaskProbe<void> flow(PlanPurchaseFlow::start(e, QColor(Qt::blue), PeriodKey::month, pack(1), 1500, {}));
  // Checks both sides of the limit: one millisecond before it the flow still waits, and the next
  // one ends it. Events are pumped afterwards so that the resumed coroutine can run to its end.
  clock.advance(PlanPurchaseFlow::kPreviewLimitMs - 1);
  EXPECT_FALSE(flow.done());
  clock.advance(1);
  pumpEvents();
  ASSERT_TRUE(flow.done());
  EXPECT_EQ(opened.last(), "1 month 1500 none");
}

TEST_F(PurchaseFlowTest, StoreSubscriptionsOfAppStoreBuildsPayingDirectly) {
  FakeStore store;
  auto e = env();
  e.store = &store;
  store.sub = StoreSubscriptionInfo{QStringLiteral("google"), QStringLiteral("p"), 1, QStringLiteral("month_price"), true, {}};
  user->planId = 2;
  // The user holds plan 2 while the store bills a subscription, so a change to plan 1 is refused
  // with a pointer to that store. The environment is passed as a copy, which leaves it usable for
  // the second run.
  run(pack(1), {}, e);
  EXPECT_EQ(ui.toasts.back().text, "plans.change.storeManaged store=orders.store.google");
  user->planId = 1;
  // For the same plan the flow asks before adding a direct payment to the running subscription.
  // Declining must leave the sheet closed.
  run(pack(1), {false}, e);
  EXPECT_EQ(ui.confirms.back().body, "plans.store.renewStack.body store=orders.store.google");
  EXPECT_TRUE(opened.isEmpty());
}

TEST_F(PurchaseFlowTest, ThePreviewSheetsPromotionCodes) {
  // The reply is consistent in itself: 12900 - 1290 = 11610.
  OrderPreview withCode = OrderPreview::fromJson(
      {{"original_amount", 12900}, {"total_amount", 11610}, {"coupon_code", "SAVE10"},
       {"adjustments", {{{"type", "coupon"}, {"amount", -1290}, {"label", ""}}}}});
  // Without a preview the sheet falls back to the list price for both subtotal and total.
  PlanCheckoutSheet sheet(&repo, pack(1), PeriodKey::year, 12900, Qt::blue, std::nullopt);
  EXPECT_EQ(sheet.subtotal(), 12900);
  EXPECT_EQ(sheet.total(), 12900);
  // Inputs the sheet must refuse by itself: blank, one character over the limit of 64, a hyphen,
  // an inner space and letters outside ASCII. A blank code gets its own message.
  struct Case {
    QString typed;
    QString error;
  } refused[] = {{"   ", "plans.checkout.promo.empty"},
                 {QString(65, 'A'), "plans.checkout.promo.invalid"},
                 {"SAVE-10", "plans.checkout.promo.invalid"},
                 {"SAVE 10", "plans.checkout.promo.invalid"},
                 {QString::fromUtf8("优惠"), "plans.checkout.promo.invalid"}};
  for (const auto& c : refused) {
    runTask(sheet.applyPromoTask(c.typed));
    EXPECT_EQ(sheet.promoError(), c.error) << c.typed.toStdString();
  }
  // None of the refused codes reached the service, and neither did creating the sheet.
  EXPECT_EQ(repo.calls["preview"], 0);

  repo.previewReply = withCode;
  // Outer spaces are trimmed but the case is kept, so the service receives "save10".
  runTask(sheet.applyPromoTask("  save10 "));
  EXPECT_EQ(repo.previewCoupons.last(), QString("save10"));
  EXPECT_EQ(sheet.coupon(), QString("SAVE10"));  // the service's spelling is what is sent later
  EXPECT_EQ(sheet.total(), 11610);
  EXPECT_EQ(sheet.adjustmentRows().first().toMap()["value"].toString(), "-12.90");
  EXPECT_EQ(ui.toasts.back().text, "plans.checkout.promo.applied");
  EXPECT_FALSE(sheet.promoEditable());

  runTask(sheet.applyPromoTask(QString(64, 'B')));  // ignored while a code is applied
  EXPECT_EQ(repo.calls["preview"], 1);

  // Removing the code starts a new preview without a coupon in the background, so events must be
  // pumped before its request can be checked.
  sheet.removePromo();
  pumpEvents();
  EXPECT_FALSE(sheet.coupon());
  EXPECT_EQ(repo.previewCoupons.last(), std::nullopt);

  repo.previewReply = std::make_exception_ptr(ApiException(QStringLiteral("This promo code is not valid")));
  // Copied before the failing attempt, to show that a refused code leaves the earlier total in
  // place. Reading it requires the preview fetched after the removal.
  const OrderPreview before = *sheet.preview();
  // Exactly 64 letters pass the local check, so this refusal comes from the service and its
  // message is shown as received.
  runTask(sheet.applyPromoTask(QString(64, 'B')));
  EXPECT_EQ(sheet.promoError(), "This promo code is not valid");
  EXPECT_FALSE(sheet.coupon());
  EXPECT_EQ(sheet.total(), before.totalAmount.value_or(12900));
}

TEST_F(PurchaseFlowTest, PlacingAnOrderOpensItsCheckoutOrTheUnpaidOne) {
  PlanCheckoutSheet sheet(&repo, pack(3), PeriodKey::year, 12900, Qt::blue, std::nullopt);
  repo.previewReply = OrderPreview::fromJson({{"total_amount", 100}, {"coupon_code", "SAVE10"}});
  // The code is applied first because the order must carry the coupon the service confirmed.
  runTask(sheet.applyPromoTask("SAVE10"));
  repo.saveReply = QString("T555");
  runTask(sheet.placeOrderTask());
  ASSERT_EQ(repo.saves.size(), 1);
  EXPECT_EQ(repo.saves[0].planId, 3);
  EXPECT_EQ(repo.saves[0].coupon, QString("SAVE10"));
  EXPECT_EQ(repo.saves[0].period, QString("year_price"));
  EXPECT_EQ(ui.routes.last(), "/orders/checkout/T555");
  EXPECT_FALSE(sheet.shown());

  frames.settle();
  Order pending;
  pending.tradeNo = "T111";
  pending.status = 1;
  repo.pending = pending;
  PlanCheckoutSheet second(&repo, pack(3), PeriodKey::year, 12900, Qt::blue, std::nullopt);
  runTask(second.placeOrderTask());
  // The count stays at one: the unpaid order is found before saving, and the user is taken to its
  // details instead of a checkout.
  EXPECT_EQ(repo.saves.size(), 1);
  EXPECT_EQ(ui.routes.last(), "/orders/detail/T111");
  EXPECT_EQ(ui.toasts.back().text, "plans.checkout.pendingExists");

  // A failure keeps the sheet open and usable; an unusable trade number is a failure too.
  frames.settle();
  // With the unpaid order still in place the third sheet would open that one and not reach the
  // save.
  repo.pending.reset();
  // The trade number becomes part of the checkout route, so one with path characters is refused
  // before navigation. The last route is still that of T111.
  repo.saveReply = QString("../login");
  PlanCheckoutSheet third(&repo, pack(3), PeriodKey::year, 12900, Qt::blue, std::nullopt);
  runTask(third.placeOrderTask());
  EXPECT_TRUE(third.shown());
  EXPECT_FALSE(third.placing());
  EXPECT_EQ(ui.routes.last(), "/orders/detail/T111");
  EXPECT_EQ(ui.toasts.back().type, AppToastType::error);
}

TEST_F(PurchaseFlowTest, TheRenewalAndResetSheets) {
  Plan plan = pack(2);
  // Plays the part of the purchase flow: it notes the choice and then calls onProceed, which is
  // what closes the renewal sheet.
  RenewPeriodSheet renew(plan, [this](QColor, PeriodKey period, Plan p, qint64 price, std::function<void()> onProceed) -> QCoro::Task<void> {
    opened << QStringLiteral("%1 %2 %3").arg(p.id).arg(enumValueName(period)).arg(price);
    onProceed();
    co_return;
  });
  EXPECT_EQ(renew.selected(), PeriodKey::year);
  EXPECT_TRUE(renew.compact());
  // The traffic of 2048 GB divides evenly by 1024 and is shown as 2 TB. The 1536 further down does
  // not, so it stays in GB.
  EXPECT_EQ(renew.summary(), "2 TB/plans.renew.perMonth · plans.renew.devices n=5");
  renew.choose(int(PeriodKey::quarter));  // not priced: ignored
  EXPECT_EQ(renew.selected(), PeriodKey::year);
  renew.choose(int(PeriodKey::month));
  runTask(renew.buyTask());
  EXPECT_EQ(opened, QStringList{"2 month 1500"});
  EXPECT_FALSE(renew.shown());  // closed right before the preview sheet

  EXPECT_EQ(RenewPeriodSheet::trafficText(1536), "1536 GB");
  Plan two = pack(3);
  // Without the one-time price just month and year remain as periods to choose, and the layout is
  // no longer compact.
  two.onetimePrice.reset();
  EXPECT_FALSE(RenewPeriodSheet(two).compact());

  // The warning covers 1 to 30 remaining days, both included; 0 and 31 are the values just
  // outside.
  struct Case {
    qint64 days;
    bool warn;
  } days[] = {{0, false}, {1, true}, {30, true}, {31, false}};
  for (const auto& d : days) EXPECT_EQ(ResetPackSheet(&repo, plan, d.days).expiryWarning(), d.warn) << d.days;

  ResetPackSheet reset(&repo, plan, 12);
  repo.saveReply = QString("T777");
  runTask(reset.buyTask());
  // One saved order in total, so the renewal above left ordering to its callback, while the reset
  // sheet places its own.
  ASSERT_EQ(repo.saves.size(), 1);
  EXPECT_EQ(repo.saves[0].period, QString("reset_price"));
  EXPECT_EQ(repo.saves[0].coupon, std::nullopt);
  EXPECT_EQ(ui.routes.last(), "/orders/checkout/T777");
}
