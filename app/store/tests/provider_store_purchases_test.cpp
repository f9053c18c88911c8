// Store purchases over the scriptable purchase kit, verified by the local provider: the
// catalogue and its products, purchases that arrive before the catalogue, consumable and
// subscription purchases with their verification, refused and rejected transactions, the
// App Store's silent cancel, a duplicate pending purchase, restores in batches, the change
// classification and the checkout top-up's offer. The desktop build registers none of it.
#include <QSignalSpy>

#include "app/service/data/plan_api.h"
#include "app/service/tests/service_fixture.h"
#include "app/shell/home/plan_catalog.h"
#include "app/store/store_purchases.h"
#include "scriptable_purchase_kit.h"
#include "sim/provider/routes/store_routes.h"
#include "test_support/fake_ui_host.h"

using namespace vosk;
using namespace vosk::test;
using nlohmann::json;

namespace {

// Stands in for the app's plan catalogue: plans() returns whatever list a test has set, and load()
// finishes at once without a request. The change classification takes the current plan's prices
// from here.
struct ListedPlans final : PlanCatalog {
  QList<Plan> list;
  QList<Plan> plans() const override { return list; }
  QCoro::Task<void> load() override { co_return; }
};

// Runs the real StorePurchases between a scripted purchase kit and the local provider. A test
// scripts the kit, starts a purchase or restore, then checks the recorded events, the kit's
// completed transactions and the provider's account. Timed steps move only with the fixture's
// clock, while replies and queued work need the event loop to spin.
class StorePurchasesTest : public ServiceFixture {
 protected:
  ScriptablePurchaseKit kit;
  // Declared before the store, which is given a raw pointer to it, so it is destroyed after the
  // store.
  std::unique_ptr<StoreApi> api;
  std::unique_ptr<StorePurchases> store;
  ListedPlans plans;
  int refreshes = 0;
  bool failRefresh = false;
  // Empty until the store first calls its hook, so "not reported yet" stays distinct from false.
  std::optional<bool> sellsNothing;
  // Each purchase event since SetUp, oldest first. Nothing clears it, so tests compare against
  // running totals.
  QList<QPair<QString, PurchaseResult>> events;

  void SetUp() override {
    ServiceFixture::SetUp();
    signIn("tok-demo");
    api = std::make_unique<StoreApi>(&stack->api());
    // The provider's catalogue also lists vosk.topup.6800. Leaving it out here gives the tests a
    // product that the service offers but the store cannot sell.
    for (const char* id : {"vosk.topup.500", "vosk.topup.1000", "vosk.topup.3000", "vosk.basic.month", "vosk.standard.year"})
      kit.add(id, QString("$%1").arg(id), 1);
    StorePurchases::Hooks hooks;
    // The attempt is counted before the possible throw, so a failed refresh counts as well.
    hooks.refreshUser = [this]() -> QCoro::Task<void> {
      ++refreshes;
      if (failRefresh) throw std::runtime_error("offline");
      co_return;
    };
    // The kit receives this token with a purchase; the consumable test finds it again in
    // kit.tokens.
    hooks.accountToken = [] { return std::optional<QString>("uuid-1"); };
    hooks.isStoreChannel = [] { return true; };
    hooks.setSellsNothing = [this](bool v) { sellsNothing = v; };
    hooks.plans = &plans;
    store = std::make_unique<StorePurchases>(&kit, api.get(), hooks);
    // Connected before setUp() runs, so that no event from the store's start onward is missed.
    QObject::connect(store.get(), &StorePurchases::purchaseEvent, [this](const QString& id, PurchaseResult r) { events.append({id, r}); });
    runTask(store->setUp());
  }
  json& demoUser() { return server.store("accounts")["users"][0]; }
  void load() { runTask(store->loadCatalog()); }
  // Lets queued work (detached update handling, replies) run.
  void settle() {
    // The condition is never true, so the loop spins for its whole limit. Checks that something
    // did not happen need this, as they have no state to wait for.
    detail::spinUntil([&] { return false; }, 50);
  }
  // Waits for n events in total since SetUp, not for n new ones: a test that already has two
  // passes 3 to wait for the next. Returns false if the limit passes first.
  bool waitEvents(int n) {
    return detail::spinUntil([&] { return events.size() >= n; }, 10000);
  }
  // The bodies of all verification requests so far, so an unchanged size shows that a transaction
  // was not sent to the service.
  QList<json> verifies() {
    QList<json> out;
    for (const auto& r : server.requestsTo(QString::fromLatin1(sim::StoreRoutes::kVerifyPath))) out << r.json();
    return out;
  }
};

}  // namespace

TEST_F(StorePurchasesTest, TheCatalogueMapsTheStoresProductsToPlansAndPeriods) {
  load();
  EXPECT_TRUE(store->catalogLoaded());
  EXPECT_EQ(sellsNothing, false);
  EXPECT_EQ(store->consumableProducts().size(), 3);  // 6800 is not sold by this store
  EXPECT_EQ(store->subscriptionProducts().size(), 2);
  // A product is looked up by plan id and period together; a pair without a product, such as plan
  // 2 by the quarter below, gives an empty optional.
  EXPECT_EQ(store->productFor(1, "month_price"), QString("vosk.basic.month"));
  EXPECT_EQ(store->productFor(2, "year_price"), QString("vosk.standard.year"));
  EXPECT_FALSE(store->productFor(2, "quarter_price"));
  QStringList offered;
  for (const auto& m : store->offeredConsumables()) offered << m.productId;
  // The offer follows the service's list, so it includes 6800 although consumableProducts() above
  // holds only the three the store knows.
  EXPECT_EQ(offered, (QStringList{"vosk.topup.500", "vosk.topup.1000", "vosk.topup.3000", "vosk.topup.6800"}));

  // A store that knows none of the ids sells nothing: purchases go direct.
  kit.products.clear();
  load();
  EXPECT_EQ(sellsNothing, true);
  // A failed catalogue request keeps what was there.
  kit.add("vosk.topup.500", "$1");
  // This load sets the state that must survive the failure below: four entries from the service,
  // one product known to the store, and sellsNothing back to false.
  load();
  // A list where the catalogue object belongs makes the next load fail.
  server.injectFault(QString::fromLatin1(sim::StoreRoutes::kProductsPath), sim::Fault::malformedData(json::array({1})));
  load();
  EXPECT_EQ(store->consumableMeta().size(), 4);
  EXPECT_EQ(store->consumableProducts().size(), 1);
  EXPECT_EQ(sellsNothing, false);
}

TEST_F(StorePurchasesTest, TheTopUpOffersWholePositiveAmountsSmallestFirst) {
  // Only whole numbers above zero qualify: 0, -5, 2.5 and the text "900" are dropped, and the
  // remaining 500 and 200 are sorted to give "a", then "c".
  server.injectFault(QString::fromLatin1(sim::StoreRoutes::kProductsPath),
                     sim::Fault::malformedData(json{{"consumables",
                                                     json::array({{{"product_id", "c"}, {"amount", 500}},
                                                                  {{"product_id", "zero"}, {"amount", 0}},
                                                                  {{"product_id", "neg"}, {"amount", -5}},
                                                                  {{"product_id", "frac"}, {"amount", 2.5}},
                                                                  {{"product_id", "text"}, {"amount", "900"}},
                                                                  {{"product_id", "a"}, {"amount", 200}}})}}));
  load();
  QStringList offered;
  for (const auto& m : store->offeredConsumables()) offered << m.productId;
  EXPECT_EQ(offered, (QStringList{"a", "c"}));
  // Wider space gives more columns, but never fewer than two in these cases: 100 and 300 both give
  // 2, 500 gives 3 and 900 gives 4.
  for (auto [width, columns] : {std::pair{300.0, 2}, {500.0, 3}, {900.0, 4}, {100.0, 2}})
    EXPECT_EQ(StorePurchases::topUpColumns(width), columns) << width;
}

TEST_F(StorePurchasesTest, APurchaseBeforeTheCatalogueIsVerifiedAfterIt) {
  demoUser()["balance"] = 0;
  // No catalogue is loaded yet, so the store has to hold this transaction. Sending it early or
  // dropping it would lose the order checked below.
  kit.deliver({record("vosk.topup.1000", PurchaseStatus::purchased, "early")});
  settle();
  EXPECT_TRUE(verifies().isEmpty());
  load();
  ASSERT_TRUE(waitEvents(1));
  EXPECT_EQ(events[0], qMakePair(QString("vosk.topup.1000"), PurchaseResult::success));
  EXPECT_EQ(demoUser()["balance"], 1000);
  // The held transaction is finished once, after the provider has credited 1000 to the empty
  // balance.
  ASSERT_EQ(kit.completed.size(), 1);
  EXPECT_EQ(verifies().first(), json({{"platform", "apple"}, {"product_id", "vosk.topup.1000"}, {"transaction_id", "early"},
                                      {"signed_transaction", "ok"}}));
  // Restored records that need no finishing are not handled outside a restore.
  kit.deliver({record("vosk.topup.500", PurchaseStatus::restored, "old", "ok", false)});
  settle();
  // Still one request: the restored record caused no second verification.
  EXPECT_EQ(verifies().size(), 1);
}

TEST_F(StorePurchasesTest, AConsumableIsBoughtVerifiedAndFinished) {
  load();
  demoUser()["balance"] = 100;
  // The script for the next purchase: the kit delivers these records as its answer to the buy
  // call.
  kit.onBuy = {record("vosk.topup.3000", PurchaseStatus::purchased, "txn-9")};
  EXPECT_TRUE(runTask(store->buyConsumable("vosk.topup.3000")));
  ASSERT_TRUE(waitEvents(1));
  EXPECT_EQ(events.last().second, PurchaseResult::success);
  // The starting 100 plus the 3000 of the product, credited by the provider during verification.
  EXPECT_EQ(demoUser()["balance"], 3100);
  EXPECT_EQ(kit.tokens, QStringList{"uuid-1"});
  EXPECT_FALSE(store->busy());
  EXPECT_EQ(kit.completed.size(), 1);
  EXPECT_EQ(refreshes, 1);

  // Unknown to the store, or while another runs: an error event, nothing bought.
  EXPECT_FALSE(runTask(store->buyConsumable("vosk.topup.6800")));
  EXPECT_EQ(events.last(), qMakePair(QString("vosk.topup.6800"), PurchaseResult::error));
  EXPECT_EQ(kit.bought.size(), 1);

  // A failed refresh does not undo the purchase; it is marked stale.
  failRefresh = true;
  kit.onBuy = {record("vosk.topup.500", PurchaseStatus::purchased, "txn-10")};
  runTask(store->buyConsumable("vosk.topup.500"));
  ASSERT_TRUE(waitEvents(3));
  EXPECT_EQ(events.last().second, PurchaseResult::success);
  // The purchase is still reported as a success, and the stale mark records that the account data
  // shown may lag behind it.
  EXPECT_TRUE(store->refreshStale());
}

TEST_F(StorePurchasesTest, RefusedVerificationsByCode) {
  load();
  // The proof text selects the provider's answer. "finished" tells whether the refused transaction
  // is completed with the kit: a rejected one is, while one refused because a subscription is
  // already active stays open.
  struct Case {
    const char* proof;
    std::optional<QString> code;
    bool finished;
    const char* message;
  } cases[] = {
      {"rejected", QString("STORE_TXN_REJECTED"), true, "plans.store.txnRejected"},
      {"active", QString("STORE_SUB_ALREADY_ACTIVE"), false, "plans.store.alreadyActive"},
  };
  for (const Case& c : cases) {
    // The completed list grows across the cases, so each case compares against its own starting
    // size.
    const int before = int(kit.completed.size());
    kit.onBuy = {record("vosk.basic.month", PurchaseStatus::purchased, c.proof, c.proof)};
    runTask(store->buy("vosk.basic.month", std::nullopt));
    // Waits for the purchase to end rather than for an event count, because an error event from
    // the case before would already be in the list.
    ASSERT_TRUE(detail::spinUntil([&] { return !store->busy(); }, 10000)) << c.proof;
    EXPECT_EQ(events.last().second, PurchaseResult::error) << c.proof;
    EXPECT_EQ(store->lastErrorCode(), c.code) << c.proof;
    EXPECT_EQ(kit.completed.size() - before, c.finished ? 1 : 0) << c.proof;
    EXPECT_STREQ(StorePurchases::messageFor(store->lastErrorCode()), c.message);
  }
  // A product the service does not know.
  kit.add("vosk.ghost", "$9");
  // Arrives without a buy call. The kit knows the product but the service does not, and the error
  // code left by the last case differs from the one awaited, so the wait cannot pass early.
  kit.deliver({record("vosk.ghost", PurchaseStatus::purchased, "g")});
  ASSERT_TRUE(detail::spinUntil([&] { return store->lastErrorCode() == QString("STORE_PRODUCT_MISCONFIGURED"); }, 10000));
  // Codes with their own text map to it; a missing code falls back to the general failure text.
  for (auto [code, key] : {std::pair<std::optional<QString>, const char*>{QString("STORE_SUB_BOUND_OTHER_ACCOUNT"), "plans.store.boundOtherAccount"},
                           {QString("STORE_PARTNER_FORBIDDEN"), "plans.store.partnerForbidden"},
                           {QString("STORE_PRODUCT_MISCONFIGURED"), "plans.store.productMisconfigured"},
                           {QString(""), "plans.store.purchaseFailed"},
                           {std::nullopt, "plans.store.purchaseFailed"}})
    EXPECT_STREQ(StorePurchases::messageFor(code), key);
}

TEST_F(StorePurchasesTest, PendingSilentAndDuplicatePurchases) {
  load();
  // Ask-to-buy: deferred and left open; approved later, it is verified.
  kit.onBuy = {record("vosk.topup.500", PurchaseStatus::pending, "ask")};
  runTask(store->buyConsumable("vosk.topup.500"));
  // No wait is needed: the deferred event is out by the time the buy task ends. Nothing is
  // completed, since the payment has not been approved.
  EXPECT_EQ(events.last().second, PurchaseResult::deferred);
  EXPECT_TRUE(kit.completed.isEmpty());
  // The same transaction id comes back as purchased with no purchase running, and is verified like
  // any other update.
  kit.deliver({record("vosk.topup.500", PurchaseStatus::purchased, "ask")});
  ASSERT_TRUE(waitEvents(2));
  EXPECT_EQ(events.last().second, PurchaseResult::success);

  // The App Store's sheet closed without an update: canceled after 2 s.
  auto silent = TaskProbe<bool>(store->buyConsumable("vosk.topup.1000"));
  // At 1900 ms the wait is still open; the further 200 ms brings it to 2100, past the limit of
  // 2000.
  clock.advance(1900);
  EXPECT_TRUE(store->busy());
  clock.advance(200);
  ASSERT_TRUE(detail::spinUntil([&] { return silent.done(); }, 5000));
  EXPECT_EQ(events.last(), qMakePair(QString("vosk.topup.1000"), PurchaseResult::canceled));
  EXPECT_FALSE(store->busy());

  // The same product already pending: retried, and given up after 15 s.
  kit.buyError = QString::fromLatin1(PurchaseKitError::kDuplicateProduct);
  // True although the kit reported a duplicate: the store stays busy and keeps watching. Only the
  // end of the watch time turns it into an error event.
  EXPECT_TRUE(runTask(store->buyConsumable("vosk.topup.3000")));
  EXPECT_TRUE(store->busy());
  clock.advance(StorePurchases::kDuplicateWatchMs);
  ASSERT_TRUE(detail::spinUntil([&] { return !store->busy(); }, 5000));
  EXPECT_EQ(events.last(), qMakePair(QString("vosk.topup.3000"), PurchaseResult::error));

  // Any other store error ends the purchase and reaches the caller.
  kit.buyError = QString("billing_unavailable");
  // Here the exception leaves the call itself, and busy is already cleared when it does, so
  // another purchase can start.
  EXPECT_THROW(runTask(store->buyConsumable("vosk.topup.500")), PurchaseKitError);
  EXPECT_FALSE(store->busy());
}

TEST_F(StorePurchasesTest, BuyWithResultTellsTheOutcome) {
  load();
  kit.onBuy = {record("vosk.standard.year", PurchaseStatus::purchased, "s1")};
  // The first argument is the kind of change, as classifyChange() gives it: true means it takes
  // effect at renewal, which leads to the "change queued" alert instead of a plain success.
  auto success = TaskProbe<void>(store->buyWithResult(true, "vosk.standard.year"));
  ASSERT_TRUE(detail::spinUntil([&] { return !ui.alerts.empty(); }, 10000));
  EXPECT_EQ(ui.alerts.back().title, "T(plans.store.changeQueued.title)");
  // The alert has to be answered before the task is waited for, as nobody else closes it.
  ui.completeAlert();
  ASSERT_TRUE(detail::spinUntil([&] { return success.done(); }, 5000));
  EXPECT_EQ(demoUser()["plan_id"], 2);

  // Not sold by the store: the error toast at once.
  runTask(store->buyWithResult(std::nullopt, "vosk.pro.year"));
  EXPECT_EQ(ui.toastTexts().last(), "T(plans.store.purchaseFailed)");
}

TEST_F(StorePurchasesTest, RestoresBatchesAndVerifiesOneByOne) {
  load();
  QList<PurchaseRecord> restored;
  // The last argument marks these as needing no finishing, which sends them to the restore request
  // as a batch. The record added after the loop needs finishing and is verified alone.
  for (int i = 0; i < 25; ++i) restored << record("vosk.basic.month", PurchaseStatus::restored, QString("r%1").arg(i), "sig", false);
  restored << record("vosk.topup.500", PurchaseStatus::restored, "single", "ok", true);
  kit.onRestore = restored;
  auto probe = TaskProbe<int>(store->restore());
  EXPECT_TRUE(store->restoring());
  // The restore gathers delivered records for this long before it handles them, so without the
  // advance the probe would never finish.
  clock.advance(StorePurchases::kRestoreCollectMs);
  ASSERT_TRUE(detail::spinUntil([&] { return probe.done(); }, 10000));
  EXPECT_EQ(probe.get(), 21);  // 20 of the batch and the one verified
  const auto batches = server.requestsTo(QString::fromLatin1(sim::StoreRoutes::kRestorePath));
  ASSERT_EQ(batches.size(), 1);
  // Of the 25 records, 20 are sent in a single request and the other five are not sent at all.
  EXPECT_EQ(batches[0].json()["transactions"].size(), 20u);
  EXPECT_EQ(kit.completed.size(), 1);  // the batch is not finished
  EXPECT_FALSE(store->restoring());

  // Every verification failing: the restore fails with the last error.
  kit.onRestore = {record("vosk.basic.month", PurchaseStatus::restored, "x", "active", true)};
  auto failing = TaskProbe<int>(store->restore());
  clock.advance(StorePurchases::kRestoreCollectMs);
  ASSERT_TRUE(detail::spinUntil([&] { return failing.done(); }, 10000));
  EXPECT_TRUE(failing.failed());
  EXPECT_EQ(StorePurchases::errorCodeOf(failing.error()), QString("STORE_SUB_ALREADY_ACTIVE"));

  // Nothing to restore.
  auto nothing = TaskProbe<int>(store->restore());
  clock.advance(StorePurchases::kRestoreCollectMs);
  ASSERT_TRUE(detail::spinUntil([&] { return nothing.done(); }, 5000));
  // An empty restore is a result of 0, not a failure, unlike the one above where everything found
  // was refused.
  EXPECT_EQ(nothing.get(), 0);
}

TEST_F(StorePurchasesTest, ChangesAreClassifiedByLevelThenPrice) {
  // Plans 2 and 3 carry a group level, where the lower number is the higher tier. The other
  // entries have none, so their changes cannot be decided by level.
  server.injectFault(QString::fromLatin1(sim::StoreRoutes::kProductsPath),
                     sim::Fault::malformedData(json{{"subscriptions",
                                                     json::array({{{"product_id", "lvl2.m"}, {"plan_id", 2}, {"period", "month_price"}, {"group_level", 2}},
                                                                  {{"product_id", "lvl2.y"}, {"plan_id", 2}, {"period", "year_price"}, {"group_level", 2}},
                                                                  {{"product_id", "lvl1.m"}, {"plan_id", 3}, {"period", "month_price"}, {"group_level", 1}},
                                                                  {{"product_id", "p1.m"}, {"plan_id", 1}, {"period", "month_price"}},
                                                                  {{"product_id", "p1.q"}, {"plan_id", 1}, {"period", "quarter_price"}},
                                                                  {{"product_id", "p4.m"}, {"plan_id", 4}, {"period", "month_price"}},
                                                                  {{"product_id", "p5.y"}, {"plan_id", 5}, {"period", "year_price"}}})}}));
  load();
  // Prices for the plans without a level. Plans 2 and 3 can be missing because the level decides
  // for them, while plan 9 is missing so that one case has a current plan without a known price.
  plans.list = {Plan::fromJson(json{{"id", 1}, {"month_price", 1500}, {"quarter_price", 3900}}),
                Plan::fromJson(json{{"id", 4}, {"month_price", 1000}}),
                Plan::fromJson(json{{"id", 5}, {"year_price", 24000}})};
  const auto sub = [](const char* product, qint64 planId, const char* period) {
    return StoreSubscriptionInfo{"apple", product, planId, period, true, std::nullopt};
  };
  // In "deferred", false is a change that applies at once, true one that waits for renewal, and
  // empty means there is no change to classify or no basis for it. For example, going from plan 1
  // at 1500 a month to plan 4 at 1000 is cheaper, so it waits.
  struct Case {
    const char* name;
    std::optional<StoreSubscriptionInfo> current;
    qint64 plan;
    const char* period;
    const char* product;
    std::optional<bool> deferred;
  } cases[] = {
      {"no store subscription", std::nullopt, 3, "month_price", "lvl1.m", std::nullopt},
      {"the same product", sub("lvl2.m", 2, "month_price"), 2, "month_price", "lvl2.m", std::nullopt},
      {"lower level: upgrade now", sub("lvl2.m", 2, "month_price"), 3, "month_price", "lvl1.m", false},
      {"higher level: at renewal", sub("lvl1.m", 3, "month_price"), 2, "month_price", "lvl2.m", true},
      {"same level, other period", sub("lvl2.m", 2, "month_price"), 2, "year_price", "lvl2.y", true},
      {"same plan, other period", sub("p1.m", 1, "month_price"), 1, "quarter_price", "p1.q", true},
      {"cheaper plan, same period", sub("p1.m", 1, "month_price"), 4, "month_price", "p4.m", true},
      {"dearer monthly", sub("p4.m", 4, "month_price"), 1, "month_price", "p1.m", false},
      {"cheaper per month: at renewal", sub("p1.m", 1, "month_price"), 5, "year_price", "p5.y", true},
      {"current plan not sold", sub("p1.m", 9, "month_price"), 4, "month_price", "p4.m", std::nullopt},
  };
  for (const Case& c : cases) {
    // Set anew for each case, also to empty, so that no subscription carries over from the case
    // before.
    store->setStoreSubscription(c.current);
    const Plan target = Plan::fromJson(json{{"id", c.plan}, {"month_price", 1000}, {"year_price", 24000}});
    EXPECT_EQ(store->classifyChange(target, c.period, c.product), c.deferred) << c.name;
  }
}

// The end time is in seconds but the current time in milliseconds, so both must be brought to one
// unit. Started days count in full: one second ahead gives 1, exactly 86400 seconds still gives 1,
// and 86401 gives 2. A missing, present or past time gives 0, never a negative number.
TEST(StorePurchasesRules, DaysUntil) {
  const qint64 nowMs = 1'800'000'000'000;
  struct Case {
    std::optional<qint64> at;
    qint64 days;
  } cases[] = {{std::nullopt, 0}, {1'800'000'000, 0}, {1'799'999'000, 0}, {1'800'000'001, 1}, {1'800'086'400, 1}, {1'800'086'401, 2}};
  for (const Case& c : cases) EXPECT_EQ(StorePurchases::daysUntil(c.at, nowMs), c.days) << c.at.value_or(-1);
}
