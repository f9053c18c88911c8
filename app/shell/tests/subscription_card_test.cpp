// The subscription card: its figures, the form it takes for each subscription, its texts and
// the actions it starts, with fakes for the plans, the store and the purchase sheets.
#include <gtest/gtest.h>

#include "app/foundation/format.h"
#include "app/service/transport/api_exception.h"
#include "app/shell/home/subscription_card_model.h"
#include "app/shell/home/subscription_figures.h"
#include "subscription_fakes.h"

using namespace vosk;
using namespace vosk::test;

namespace {

using Figures = SubscriptionFigures;

// Splits the usage over both counters and gives the second one the remainder, so an odd number
// loses nothing: 75 becomes 37 and 38.
Subscription usage(qint64 used, qint64 quota) {
  Subscription s;
  s.u = used / 2;
  s.d = used - used / 2;
  s.transferEnable = quota;
  return s;
}

// Gives each test its own model, wired to the fixture's fakes. The base SetUp runs first, before
// ports() is asked for them.
class SubscriptionCard : public SubscriptionFixture {
 protected:
  SubscriptionCardModel model;
  void SetUp() override {
    SubscriptionFixture::SetUp();
    model.setPorts(ports());
  }
  // Hands the inputs to the model as the app would. Tests often change a subscription they have
  // already shown and call this again, so that the model takes the new values into account.
  void show(std::shared_ptr<const Subscription> s, std::shared_ptr<const UserInfo> user = nullptr, bool loading = false) {
    model.setInputs(std::move(s), std::move(user), loading);
  }
};

}  // namespace

// The limits belong to the more serious role: 75 of 100 leaves exactly 0.25 and is already
// "warning", 90 of 100 leaves 0.1 and is "danger", while 0.2501 is still "primary".
TEST(SubscriptionFigures, UsageBarAndDepletion) {
  struct Case {
    qint64 used, quota;
    const char* role;
    bool depleted;
  } cases[] = {
      {75, 100, "warning", false},          // exactly a quarter left
      {90, 100, "danger", false},           // exactly a tenth left
      {7499, 10000, "primary", false},      // 0.2501 left
      {100, 100, "danger", true},           // exactly used up
      {150, 100, "danger", true},           // over the quota
      {5, 0, "primary", false},             // unlimited: never depleted
  };
  for (const Case& c : cases) {
    const Subscription s = usage(c.used, c.quota);
    EXPECT_EQ(Figures::barRole(s), QString::fromLatin1(c.role)) << c.used << "/" << c.quota;
    EXPECT_EQ(Figures::depleted(s), c.depleted) << c.used << "/" << c.quota;
  }
  // A quota of 0 means no limit, so the fraction left stays at 1.0 whatever has been used.
  const Subscription unlimited = usage(5, 0);
  EXPECT_FALSE(Figures::limited(unlimited));
  EXPECT_EQ(Figures::remainingFraction(unlimited), 1.0);
  // Counters near the integer limit neither overflow nor wrap into "plenty left".
  Subscription huge;
  huge.u = std::numeric_limits<qint64>::max();
  huge.d = std::numeric_limits<qint64>::max();
  huge.transferEnable = std::numeric_limits<qint64>::max();
  EXPECT_TRUE(Figures::depleted(huge));
  // What is left stops at zero instead of going negative.
  EXPECT_EQ(huge.remainingBytes(), 0);
}

// The expected texts are English, so the locale is set first and put back at the end.
TEST(SubscriptionFigures, ResetLineClockAndCountdown) {
  AppTranslations::instance().setLocale("en_US");
  // A missing day and a negative one read the same, while 0 is a real value meaning today.
  EXPECT_EQ(Figures::resetLine(std::nullopt), "No reset");
  EXPECT_EQ(Figures::resetLine(-1), "No reset");
  EXPECT_EQ(Figures::resetLine(0), "Today");
  EXPECT_EQ(Figures::resetLine(5), "in 5 d");

  // Hours are not carried over into days, and below 3,600 seconds the hour part is dropped.
  EXPECT_EQ(Figures::clock(86'400), "24:00:00");
  EXPECT_EQ(Figures::clock(3'599), "59:59");
  EXPECT_EQ(Figures::clock(3'600), "01:00:00");
  // A time already past shows as zero, without a minus sign.
  EXPECT_EQ(Figures::clock(-5), "00:00");

  // Up to and including 24 hours the countdown is a clock. One second more switches to days,
  // rounded up: 86,401 seconds give 2 days.
  EXPECT_EQ(Figures::countdown(86'400, false), "Expires in 24:00:00");
  EXPECT_EQ(Figures::countdown(3'599, false), "Expires in 59:59");
  EXPECT_EQ(Figures::countdown(86'401, false), "Expires in 2 days");
  EXPECT_EQ(Figures::countdown(86'401, true), "Renewal canceled · expires in 2 days");
  EXPECT_EQ(Figures::countdown(59, true), "Renewal canceled · expires in 00:59");
  // At zero there is no text at all, not a clock standing at 00:00.
  EXPECT_EQ(Figures::countdown(0, false), "");
  AppTranslations::instance().setLocale("zh_CN");
}

// Both rules count days but round in opposite directions: up for the expiry warning, down for a
// new period.
TEST(SubscriptionFigures, ExpiringSoonAndNewPeriodRule) {
  // The time is passed in as a fixed number, so the limits can be tested to the second.
  const qint64 now = 1'767'225'600;
  Subscription s;
  s.expiredAt = now + 3 * 86'400 + 1;  // rounds up to 4 days
  EXPECT_FALSE(Figures::expiringSoon(s, now));
  s.expiredAt = now + 3 * 86'400;
  EXPECT_TRUE(Figures::expiringSoon(s, now));
  s.expiredAt = now + 1;
  EXPECT_TRUE(Figures::expiringSoon(s, now));
  // A subscription without an expiry cannot be close to it.
  s.expiredAt = std::nullopt;
  EXPECT_FALSE(Figures::expiringSoon(s, now));

  // The days left must exceed a limit set by the period: 31 for period 1, 8 for period 7 and 366
  // for period 12. The rows sit on both sides of each limit.
  struct Case {
    qint64 allow;
    std::optional<qint64> period;
    qint64 days;
    bool expected;
  } cases[] = {
      {1, 1, 31, false},  // 30 + 1 is not less than 31
      {1, 1, 32, true},
      {1, 7, 9, true},
      {1, 7, 8, false},
      {1, 12, 367, true},
      {1, 12, 366, false},
      {0, 1, 400, false},              // the service does not allow it
      {1, std::nullopt, 400, false},   // no period length
  };
  for (const Case& c : cases) {
    Subscription n;
    n.allowNewPeriod = c.allow;
    n.resetPeriod = c.period;
    // The extra 100 seconds show the rounding: 31 days and 100 seconds still count as 31, which is
    // not enough for period 1.
    n.expiredAt = now + c.days * 86'400 + 100;  // whole days, rounded down
    EXPECT_EQ(Figures::canStartNewPeriod(n, now), c.expected) << c.days << " days, period " << c.period.value_or(-1);
  }
  // Allowed and with a period length, but with no expiry there are no remaining days to start a
  // new period from.
  Subscription noExpiry;
  noExpiry.allowNewPeriod = 1;
  noExpiry.resetPeriod = 1;
  EXPECT_FALSE(Figures::canStartNewPeriod(noExpiry, now));
}

// The skeleton needs all three conditions: no subscription, no account record and loading. A
// subscription lacking either its plan id or its plan counts as no plan and gives the empty form.
TEST_F(SubscriptionCard, FormsFollowTheInputs) {
  show(nullptr, nullptr, true);
  EXPECT_EQ(model.form(), "skeleton");
  // Once anything is known the first load is over, even while loading goes on.
  show(nullptr, std::make_shared<UserInfo>(), true);
  EXPECT_EQ(model.form(), "empty");
  show(nullptr);
  EXPECT_EQ(model.form(), "empty");
  auto noPlanId = active();
  noPlanId->planId.reset();
  show(noPlanId);
  EXPECT_EQ(model.form(), "empty");
  auto noPlan = active();
  noPlan->plan.reset();
  show(noPlan);
  EXPECT_EQ(model.form(), "empty");
  show(active());
  EXPECT_EQ(model.form(), "active");

  // Connected only now, so the earlier inputs are not counted. At least one signal is required
  // rather than exactly one, which leaves the model free to send more.
  int changes = 0;
  QObject::connect(&model, &SubscriptionCardModel::changed, [&] { ++changes; });
  auto expired = active();
  expired->expiredAt = now() - 10;
  show(expired);
  EXPECT_EQ(model.form(), "expired");
  EXPECT_GE(changes, 1);
  // The expected text is built from the translation with the date filled in, so a change of
  // wording does not break the test.
  EXPECT_EQ(model.expiredBody(), en("home.sub.expired.body").replace("@date", Format::date(now() - 10)));
}

// With no expiry on the subscription, the account's date decides between expired and active and
// fills the expired text. The expiry line and the warning go by the subscription alone.
TEST_F(SubscriptionCard, AnExpiryOnlyOnTheAccountRecordDecidesTheFormButNotTheExpiryText) {
  auto s = active();
  s->expiredAt.reset();
  auto user = std::make_shared<UserInfo>();
  user->expiredAt = now() - kDaySec;
  show(s, user);
  EXPECT_EQ(model.form(), "expired");
  EXPECT_EQ(model.expiredBody(), en("home.sub.expired.body").replace("@date", Format::date(now() - kDaySec)));

  user->expiredAt = now() + kDaySec;  // would warn if it were the plan's own expiry
  show(s, user);
  EXPECT_EQ(model.form(), "active");
  EXPECT_EQ(model.expiryText(), "No expiry");
  EXPECT_FALSE(model.warn());
}

// The date still makes the card expired; a `renew` of 0 changes what its text offers.
TEST_F(SubscriptionCard, ExpiredPlanThatCannotBeRenewedSaysSo) {
  auto s = active();
  s->expiredAt = now() - 10;
  s->plan->renew = 0;
  show(s);
  EXPECT_FALSE(model.renewable());
  EXPECT_EQ(model.expiredBody(), en("home.sub.expired.bodyNoRenew").replace("@date", Format::date(now() - 10)));
}

// The figures belong together: 3 GB used of 100 leaves 97 GB and gives 3%, and with 0.97 left the
// bar is far from its warning limit.
TEST_F(SubscriptionCard, ActiveFiguresAndTexts) {
  show(active());
  EXPECT_EQ(model.planName(), "Pro");
  EXPECT_TRUE(model.limited());
  EXPECT_FALSE(model.depleted());
  EXPECT_EQ(model.remainingText(), Format::bytes(97.0 * kGB));
  EXPECT_EQ(model.remainingOfText(), "/ " + Format::bytes(100.0 * kGB) + " left");
  EXPECT_EQ(model.usedPctText(), "3% used");
  EXPECT_EQ(model.barRole(), "primary");
  EXPECT_EQ(model.expiryText(), Format::date(now() + 30 * kDaySec));
  EXPECT_EQ(model.resetLine(), "in 5 d");
  EXPECT_FALSE(model.warn());
  EXPECT_EQ(model.expiry(), now() + 30 * kDaySec);

  auto unlimited = active();
  // Without a quota, an expiry or a reset day, each line falls back to its own wording, and the
  // texts about a share of the quota become empty.
  unlimited->transferEnable = 0;
  unlimited->expiredAt.reset();
  unlimited->resetDay.reset();
  show(unlimited);
  EXPECT_EQ(model.remainingText(), "Unlimited");
  EXPECT_EQ(model.remainingOfText(), "");
  EXPECT_EQ(model.usedPctText(), "");
  EXPECT_FALSE(model.depleted());
  EXPECT_EQ(model.expiryText(), "No expiry");
  EXPECT_EQ(model.resetLine(), "No reset");

  // The language switches live.
  AppTranslations::instance().setLocale("zh_CN");
  // No inputs are given again after the switch, so the model has to look its text up in the new
  // language by itself.
  EXPECT_EQ(model.remainingText(), AppTranslations::lookup("zh_CN", "home.sub.unlimited"));
}

// The warning needs an expiry within three days, a plan that is not used up and no automatic
// renewal. Each part below breaks one of these.
TEST_F(SubscriptionCard, ExpiringDepletedAndAutoRenewingWarnings) {
  auto s = active();
  s->expiredAt = now() + 3 * kDaySec;
  show(s);
  EXPECT_TRUE(model.warn());
  EXPECT_EQ(model.countdownText(3 * kDaySec), "Expires in 3 days");

  // One second past three days rounds up to four, which is outside the warning.
  s->expiredAt = now() + 3 * kDaySec + 1;
  show(s);
  EXPECT_FALSE(model.warn());

  auto depleted = active();
  depleted->expiredAt = now() + kDaySec;
  // 60 GB and 40 GB together reach the 100 GB quota exactly, which already counts as used up.
  depleted->u = 60 * kGB;
  depleted->d = 40 * kGB;
  show(depleted);
  EXPECT_TRUE(model.depleted());
  EXPECT_FALSE(model.warn());  // the depleted strip says more than the countdown
  EXPECT_EQ(model.barRole(), "danger");

  store.has = true;
  store.autoRenew = true;
  s = active();
  s->expiredAt = now() + kDaySec;
  show(s);
  EXPECT_FALSE(model.warn());  // renews by itself
}

// A store subscription decides the label before the plan does: with one, `renew` makes no
// difference. The plans tab is opened in one case, when there is no store subscription and the
// plan cannot be renewed.
TEST_F(SubscriptionCard, ActionLabelFollowsTheStoreAndThePlan) {
  struct Case {
    bool storeSub, autoRenew;
    qint64 renew;
    const char* label;
    bool opensPlans;
  } cases[] = {
      {false, false, 1, "home.sub.renew", false},
      {false, false, 0, "home.sub.expired.browse", true},
      {true, false, 1, "home.sub.resubscribe", false},
      {true, false, 0, "home.sub.resubscribe", false},
      {true, true, 1, "home.sub.manage", false},
  };
  for (const Case& c : cases) {
    // The fake store is set before the inputs are shown, so the model sees the two together.
    store.has = c.storeSub;
    store.autoRenew = c.autoRenew;
    auto s = active();
    s->plan->renew = c.renew;
    show(s);
    EXPECT_EQ(model.actionLabel(), en(c.label)) << c.label;
    EXPECT_EQ(model.actionOpensPlans(), c.opensPlans) << c.label;
  }
}

// The list starts with another plan, so the sheet must be chosen by the subscription's plan id, 7,
// and not by position. As the plan is in the list, no reload is made.
TEST_F(SubscriptionCard, RenewOpensTheRenewalSheetOfTheCurrentPlan) {
  plans.list = {plan(3), plan(7)};
  show(active());
  model.runAction();
  pumpEvents();
  EXPECT_EQ(sheets.renewed, std::vector<qint64>{7});
  EXPECT_EQ(plans.loads, 0);
  EXPECT_TRUE(ui.toasts.empty());
}

// The second tap is dropped, not kept for later: after the frame ends, one more tap brings the
// total to two sheets, not three.
TEST_F(SubscriptionCard, TwoTapsInOneFrameOpenOneSheet) {
  plans.list = {plan(7)};
  show(active());
  model.renew();
  model.renew();
  pumpEvents();
  EXPECT_EQ(sheets.renewed.size(), 1u);
  endFrame();
  model.renew();
  pumpEvents();
  EXPECT_EQ(sheets.renewed.size(), 2u);
}

// `afterLoad` is the list the fake holds once it has been loaded. In the first half the reload
// brings plan 7 and the renewal goes on. In the second it is still missing, and the user gets a
// hint instead of a sheet.
TEST_F(SubscriptionCard, AStalePlanListIsReloadedOnceAndAWithdrawnPlanGivesTheHint) {
  plans.list = {plan(3)};
  plans.afterLoad = QList<Plan>{plan(3), plan(7)};
  show(active());
  model.renew();
  pumpEvents();
  EXPECT_EQ(plans.loads, 1);
  EXPECT_EQ(sheets.renewed, std::vector<qint64>{7});
  EXPECT_TRUE(ui.toasts.empty());

  // Without a new frame the next renew would be dropped as a second tap.
  endFrame();
  plans.list = {plan(3)};
  plans.afterLoad = QList<Plan>{plan(3)};
  model.renew();
  pumpEvents();
  // The counts run over both halves: one reload for each renew, and still the single sheet from
  // the first.
  EXPECT_EQ(plans.loads, 2);
  EXPECT_EQ(sheets.renewed.size(), 1u);
  ASSERT_EQ(ui.toasts.size(), 1u);
  EXPECT_EQ(ui.toasts[0].type, AppToastType::info);
  EXPECT_EQ(ui.toasts[0].text, en("plans.renew.unavailable"));
}

// A missing id, zero and a negative one are all treated as no plan, and the renewal stops before
// the plan list is loaded.
TEST_F(SubscriptionCard, NoPlanIdMeansNothingHappens) {
  for (std::optional<qint64> id : {std::optional<qint64>(), std::optional<qint64>(0), std::optional<qint64>(-3)}) {
    auto s = active();
    s->planId = id;
    show(s);
    model.renew();
    pumpEvents();
    // Ends the frame so that the next id is really tried and not turned away as a repeated tap.
    endFrame();
  }
  show(nullptr);
  model.renew();
  pumpEvents();
  EXPECT_TRUE(sheets.renewed.empty());
  EXPECT_EQ(plans.loads, 0);
  EXPECT_TRUE(ui.toasts.empty());
}

// With no list to look in, a missing plan proves nothing, so the renewal ends without a sheet and
// without the hint.
TEST_F(SubscriptionCard, WithoutAPlanListNothingClaimsThePlanWasWithdrawn) {
  SubscriptionActions::Ports p = ports();
  p.plans = nullptr;
  model.setPorts(p);
  show(active());
  model.renew();
  pumpEvents();
  EXPECT_TRUE(sheets.renewed.empty());
  EXPECT_TRUE(ui.toasts.empty());
}

// Plan 7 is in the list and could be renewed with a sheet, so this shows that the store goes
// first.
TEST_F(SubscriptionCard, AnyStoreSubscriptionRenewsInTheStore) {
  store.has = true;  // not renewing automatically: "Resubscribe"
  plans.list = {plan(7)};
  show(active());
  model.runAction();
  pumpEvents();
  EXPECT_EQ(store.manages, 1);
  EXPECT_TRUE(sheets.renewed.empty());
}

// Index 2 is the plans tab. The switch is checked without pumping events, so it has to happen
// within the call.
TEST_F(SubscriptionCard, BrowsePlansSwitchesToThePlansTab) {
  auto s = active();
  s->plan->renew = 0;
  show(s);
  model.runAction();
  EXPECT_EQ(tabs, std::vector<int>{2});
  EXPECT_TRUE(sheets.renewed.empty());
}

// The refusal does two things: it shows a toast and leads to the plans tab. Once `renew` is 1 the
// same call opens the sheet, although the plan is still expired.
TEST_F(SubscriptionCard, ShortCardRefusesAPlanThatCannotBeRenewed) {
  plans.list = {plan(7)};
  auto s = active();
  s->expiredAt = now() - 10;
  s->plan->renew = 0;
  show(s);
  model.renewShort();
  pumpEvents();
  EXPECT_EQ(tabs, std::vector<int>{2});
  ASSERT_EQ(ui.toasts.size(), 1u);
  EXPECT_EQ(ui.toasts[0].text, en("plans.renew.notRenewable"));
  EXPECT_TRUE(sheets.renewed.empty());

  endFrame();
  s->plan->renew = 1;
  show(s);
  model.renewShort();
  pumpEvents();
  EXPECT_EQ(sheets.renewed, std::vector<qint64>{7});
}

// The exception's own text must not reach the user; the toast has the error type and a general
// sentence.
TEST_F(SubscriptionCard, AFailingSheetShowsTheSharedErrorToastNotTheRawError) {
  plans.list = {plan(7)};
  sheets.failure = std::make_exception_ptr(ApiException(QStringLiteral("raw server text 500")));
  show(active());
  model.renew();
  pumpEvents();
  ASSERT_EQ(ui.toasts.size(), 1u);
  EXPECT_EQ(ui.toasts[0].type, AppToastType::error);
  EXPECT_EQ(ui.toasts[0].text, "Something went wrong");
}

// Uses a model of its own that gets neither ports nor inputs, so its form comes from its starting
// state.
TEST_F(SubscriptionCard, FollowsTheUserServiceWhenCreatedWithoutInputs) {
  // Without a registered user service the card is the empty form, not a skeleton for ever.
  SubscriptionCardModel fresh;
  EXPECT_EQ(fresh.form(), "empty");
}
