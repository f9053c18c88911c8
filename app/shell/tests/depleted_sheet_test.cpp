// The depleted-subscription sheet: which options it offers, when it opens, that every action
// closes it first, and the flows behind the options with their error paths.
#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>

#include "app/service/transport/api_exception.h"
#include "app/shell/home/depleted_options.h"
#include "app/shell/home/subscription_card_model.h"
#include "subscription_fakes.h"
#include "test_support/task_runner.h"

using namespace vosk;
using namespace vosk::test;

namespace {

// Stands in for the sheet's controller: counts dismissals.
std::unique_ptr<QObject> fakeSheet(QQmlEngine& engine) {
  // A plain QML object is enough here, because the sheet is only known to the options as a
  // QObject; the count lives in a property so that C++ can read it by name.
  return qmlObject(engine, "QtObject { property int dismissed: 0; function dismiss() { dismissed++ } }");
}

// An unknown property reads as an invalid QVariant, which toInt() turns into 0, so after a rename
// of the counter the sheet would look as if it had not been dismissed.
int dismissals(QObject* sheet) { return sheet->property("dismissed").toInt(); }

class DepletedSheet : public SubscriptionFixture {
 protected:
  // The engine has to stay above the sheet: the sheet is created from it, and members are
  // destroyed in reverse order, so the QML object goes before its engine.
  QQmlEngine engine;
  std::unique_ptr<QObject> sheet = fakeSheet(engine);

  // A used-up subscription of plan 7, 40 days left, none of the options switched on.
  std::shared_ptr<Subscription> depleted() const {
    // Upload and download are counted apart, so the two halves add up to 100 * kGB of use. A reset
    // price of 0 takes the reset pack off the list; tests set their own price to bring it back.
    auto s = active();
    s->u = 50 * kGB;
    s->d = 50 * kGB;
    s->expiredAt = now() + 40 * kDaySec;
    s->plan->resetPrice = 0;
    return s;
  }
  // Options opened by one test share the fixture's one fake sheet, so its dismissal count runs on
  // from one open() to the next.
  std::unique_ptr<DepletedOptions> open(std::shared_ptr<const Subscription> s) {
    auto options = std::make_unique<DepletedOptions>(std::move(s), ports());
    options->setSheet(sheet.get());
    return options;
  }
};

}  // namespace

TEST_F(DepletedSheet, OffersWhatThePlanAndTheChannelAllow) {
  // After the name come five inputs, then the four expected flags. In the third row a renewal is
  // asked for and a new period allowed, yet the store subscription suppresses both and leaves the
  // reset pack. In the fourth, planRenew 0 overrules the renewal event. The last flag is true in
  // the rows where at least one of the other three is.
  struct Case {
    const char* name;
    bool store;
    qint64 renewEvent, planRenew, resetPrice, allowNewPeriod;
    bool renew, resetPack, newPeriod, others;
  } cases[] = {
      {"nothing: only buy a new plan", false, 0, 1, 0, 0, false, false, false, false},
      {"renew and reset pack", false, 1, 1, 990, 0, true, true, false, true},
      {"store: reset pack then upgrade", true, 1, 1, 990, 1, false, true, false, true},
      {"plan that cannot be renewed", false, 1, 0, 0, 0, false, false, false, false},
      {"new period", false, 0, 1, 0, 1, false, false, true, true},
  };
  for (const Case& c : cases) {
    // The store state and the subscription's fields are set before open(), because the options fix
    // their flags at that moment.
    store.has = c.store;
    auto s = depleted();
    s->renewOrderEventId = c.renewEvent;
    s->plan->renew = c.planRenew;
    s->plan->resetPrice = c.resetPrice;
    s->allowNewPeriod = c.allowNewPeriod;
    auto options = open(s);
    EXPECT_EQ(options->store(), c.store) << c.name;
    EXPECT_EQ(options->renewOffered(), c.renew) << c.name;
    EXPECT_EQ(options->resetPackOffered(), c.resetPack) << c.name;
    EXPECT_EQ(options->newPeriodOffered(), c.newPeriod) << c.name;
    EXPECT_EQ(options->others(), c.others) << c.name;
  }
  // Without a plan record a renewal is still offered when the service asks for it.
  auto noPlan = depleted();
  // With the record gone there is no renew flag to forbid the renewal, so the event id alone
  // decides.
  noPlan->plan.reset();
  noPlan->renewOrderEventId = 1;
  store.has = false;
  EXPECT_TRUE(open(noPlan)->renewOffered());
}

TEST_F(DepletedSheet, NewPeriodIsEnabledOnlyWithMoreThanAPeriodLeft) {
  auto s = depleted();
  s->allowNewPeriod = 1;
  s->resetPeriod = 1;
  // The limit lies between the two times tried: 31 days and 100 seconds is still too short, 32
  // days and 100 seconds is enough. The extra seconds keep both off a whole-day edge.
  s->expiredAt = now() + 31 * kDaySec + 100;
  EXPECT_FALSE(open(s)->newPeriodEnabled());
  s->expiredAt = now() + 32 * kDaySec + 100;
  EXPECT_TRUE(open(s)->newPeriodEnabled());
}

TEST_F(DepletedSheet, TheCardOpensItOnlyWithASubscription) {
  SubscriptionCardModel card;
  card.setPorts(ports());
  card.setInputs(nullptr, nullptr, false);
  card.showDepletedOptions();
  pumpEvents();
  EXPECT_TRUE(ui.sheets.empty());

  endFrame();
  card.setInputs(depleted(), nullptr, false);
  card.showDepletedOptions();
  card.showDepletedOptions();  // a double tap opens one sheet
  // Queued events run before the count is taken, so a second sheet opened late would be caught as
  // well.
  pumpEvents();
  ASSERT_EQ(ui.sheets.size(), 1u);
  EXPECT_EQ(ui.sheets[0].componentUrl, DepletedOptions::kSheetUrl);
  EXPECT_EQ(ui.sheets[0].options.title, en("home.sub.depleted.sheet.title"));
  // The options travel to the sheet as a QObject pointer in its properties. The cast gives null
  // for a missing or different object, and the assertion below stops the test before it is
  // dereferenced.
  auto* options = qobject_cast<DepletedOptions*>(ui.sheets[0].properties.value("options").value<QObject*>());
  ASSERT_NE(options, nullptr);
  EXPECT_FALSE(options->others());
  // Ends the open sheet with no value, and the pump lets whatever waits for it finish while the
  // card still exists.
  ui.completeSheet(QVariant());
  pumpEvents();
}

TEST_F(DepletedSheet, BuyPlanClosesAndSwitchesToThePlansTab) {
  auto options = open(depleted());
  // No events are pumped before the checks: the dismissal and the tab switch both have to happen
  // within this call.
  options->buyPlan();
  EXPECT_EQ(dismissals(sheet.get()), 1);
  EXPECT_EQ(tabs, std::vector<int>{2});
}

TEST_F(DepletedSheet, RenewClosesThenOpensTheRenewalOrTheHint) {
  // Plan 7 is the one depleted() subscribes to, so the renewal finds it in the list at hand.
  plans.list = {plan(7)};
  auto s = depleted();
  s->renewOrderEventId = 1;
  auto options = open(s);
  options->renew();
  pumpEvents();
  EXPECT_EQ(dismissals(sheet.get()), 1);
  EXPECT_EQ(sheets.renewed, std::vector<qint64>{7});

  // Now the plan is missing from the list, which makes the renewal load the plans. afterLoad keeps
  // the list empty after that load too, so the hint is shown in place of the renewal.
  plans.list = {};
  plans.afterLoad = QList<Plan>{};
  open(s)->renew();
  pumpEvents();
  EXPECT_EQ(dismissals(sheet.get()), 2);
  // One load over both renewals shows that the first, which found its plan, did not load at all.
  EXPECT_EQ(plans.loads, 1);
  EXPECT_EQ(ui.toastTexts(), QStringList{en("plans.renew.unavailable")});

  // No plan id: the sheet closes and nothing else happens.
  auto noId = depleted();
  noId->planId = 0;
  open(noId)->renew();
  pumpEvents();
  EXPECT_EQ(dismissals(sheet.get()), 3);
  // One renewal and one toast are left from the steps above; this call adds neither.
  EXPECT_EQ(sheets.renewed.size(), 1u);
  EXPECT_EQ(ui.toasts.size(), 1u);
}

TEST_F(DepletedSheet, ResetPackOpensThePurchaseWithTheDaysLeft) {
  plans.list = {plan(7, 990)};
  auto s = depleted();
  s->expiredAt = now() + 10 * kDaySec - 5;  // rounds up to 10
  open(s)->buyResetPack();
  pumpEvents();
  EXPECT_EQ(dismissals(sheet.get()), 1);
  ASSERT_EQ(sheets.resetPacks.size(), 1u);
  // The pair is the plan id and the days left: 5 seconds short of 10 days still counts as 10.
  EXPECT_EQ(sheets.resetPacks[0], std::make_pair(qint64{7}, qint64{10}));

  // A plan without a reset price leads nowhere.
  plans.list = {plan(7, 0)};
  open(s)->buyResetPack();
  pumpEvents();
  EXPECT_EQ(sheets.resetPacks.size(), 1u);
  // Unlike a renewal whose plan is unavailable, this ends without a hint.
  EXPECT_TRUE(ui.toasts.empty());
}

TEST_F(DepletedSheet, NewPeriodAsksRequestsAndRefreshesOnlyWhenConfirmed) {
  auto s = depleted();
  s->allowNewPeriod = 1;
  // The answer is scripted before the flow starts, since the question is asked while it runs.
  ui.answerConfirm(false);
  open(s)->startNewPeriod();
  pumpEvents();
  EXPECT_EQ(dismissals(sheet.get()), 1);
  ASSERT_EQ(ui.confirms.size(), 1u);
  EXPECT_EQ(ui.confirms[0].title, en("home.sub.depleted.newPeriod.confirm.title"));
  EXPECT_EQ(ui.confirms[0].body, en("home.sub.depleted.newPeriod.confirm.body"));
  EXPECT_EQ(ui.confirms[0].confirmLabel, en("home.sub.depleted.newPeriod.confirm.ok"));
  EXPECT_EQ(newPeriodRequests, 0);
  EXPECT_EQ(refreshes, 0);
  EXPECT_TRUE(ui.toasts.empty());

  ui.answerConfirm(true);
  open(s)->startNewPeriod();
  pumpEvents();
  // The declined round left both counters at 0, so 1 belongs to the confirmed round alone.
  EXPECT_EQ(newPeriodRequests, 1);
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(ui.toastTexts(), QStringList{en("home.sub.depleted.newPeriod.success")});
  EXPECT_EQ(ui.toasts[0].type, AppToastType::success);
}

TEST_F(DepletedSheet, AFailedNewPeriodRequestKeepsTheSubscriptionAsItWas) {
  newPeriodFailure = std::make_exception_ptr(ApiException(QStringLiteral("refused")));
  auto s = depleted();
  s->allowNewPeriod = 1;
  // The confirm action's failure is the dialog's to show; the flow reports no success.
  bool confirmed = true;
  SubscriptionActions::Ports p = ports();
  ui.answerConfirm(true);
  // Runs the flow directly instead of through the sheet, because its result is what is checked
  // here.
  confirmed = runTask(SubscriptionActions::startNewPeriod(p));
  EXPECT_FALSE(confirmed);
  // The request did go out and failed; the refresh comes only after a success.
  EXPECT_EQ(newPeriodRequests, 1);
  EXPECT_EQ(refreshes, 0);
  EXPECT_TRUE(ui.toasts.empty());
}

TEST_F(DepletedSheet, WithAStoreSubscriptionNewPeriodDoesNothingAndTheSheetStays) {
  store.has = true;
  auto s = depleted();
  s->allowNewPeriod = 1;
  auto options = open(s);
  EXPECT_FALSE(options->newPeriodOffered());
  // Called although the option is not offered: the method itself must refuse, before it dismisses
  // the sheet or asks for confirmation.
  options->startNewPeriod();
  pumpEvents();
  EXPECT_EQ(dismissals(sheet.get()), 0);
  EXPECT_TRUE(ui.confirms.empty());
  options->openStoreManagement();
  EXPECT_EQ(store.manages, 1);
}

TEST_F(DepletedSheet, TheFlagsDoNotFollowChangesWhileOpen) {
  auto s = depleted();
  s->renewOrderEventId = 1;
  auto options = open(s);
  // The options hold this same object, so a flag that still reads true must have been worked out
  // when they were opened.
  s->renewOrderEventId = 0;  // a later refresh
  store.has = true;
  EXPECT_TRUE(options->renewOffered());
  EXPECT_FALSE(options->store());
}
