// The checkout controller over a scripted order repository on a fake clock: the load and the
// choice of method, the 2 s poll and everything that ends it, the reuse and storage of started
// payments, the free order, the double tap and the balance payment.
#include <gtest/gtest.h>

#include "app/foundation/local_storage.h"
#include "app/foundation/session_controller.h"
#include "app/store/checkout_controller.h"
#include "app/store/payment_guard.h"
#include "fake_order_repository.h"
#include "test_support/fake_clock.h"
#include "test_support/fake_ui_host.h"
#include "test_support/memory_secret_store.h"
#include "test_support/task_runner.h"
#include "test_support/temp_app_dirs.h"

using namespace vosk;
using namespace vosk::test;

namespace {

// The trade number that `make()` gives each controller here. It is also the key under which this
// order's payments sit in the stored cache map.
constexpr const char* kTrade = "T100";

class CheckoutControllerTest : public ::testing::Test {
 protected:
  // Members are built from top to bottom and destroyed in reverse. The clock and the fake host
  // therefore come before the scopes that refer to them, and `secrets` comes before the session
  // that takes its address. Keep this order when adding members.
  FakeClock clock;
  FakeClock::Scope clockScope{clock};
  FakeUiHost ui;
  FakeUiHost::Scope uiScope{ui};
  TempAppDirs dirs;
  // A pointer, because storage can only be opened by running a task, which happens in `SetUp` once
  // `dirs` exists.
  std::unique_ptr<LocalStorage> storage;
  MemorySecretStore secrets;
  SessionController session{&secrets};
  FakeOrderRepository repo;
  // Counts how often the payment guard asks about a VPN. The double-tap test uses it to see
  // whether a refused tap got as far as the guard.
  int guardRuns = 0;

  // Leaves a signed-in account, an open order and two methods. Tests change the repository's
  // replies before calling `started()`, because the load reads them at that moment.
  void SetUp() override {
    storage = runTask(LocalStorage::open(dirs.support()));
    session.setAuthData("token-A");
    session.setLoggedIn(true);
    PaymentGuard::Environment env;
    // Answers "no VPN", so the guard does not hold up a payment, and counts the question. The
    // lambda captures the fixture, which is why `TearDown` has to remove it.
    env.vpnActive = [this] {
      ++guardRuns;
      return false;
    };
    PaymentGuard::setEnvironmentForTest(env);
    // An unpaid order (status 0) of 10.00, in cents.
    repo.detailReply = {{"trade_no", kTrade}, {"status", 0}, {"total_amount", 1000}, {"type", 1}};
    // Method 1 does not allow client caching and method 2 does. The storage tests rest on this
    // difference: a payment started with 1 stays in memory, one started with 2 is also written to
    // storage.
    repo.methodsReply = {paymentMethod(1), paymentMethod(2, true)};
  }
  // The environment is set through a static function and would outlive the fixture. Left in place,
  // its lambda would point at a destroyed object in the next test.
  void TearDown() override { PaymentGuard::setEnvironmentForTest(std::nullopt); }

  // Builds a controller without loading anything. With `withSession` false the session pointer is
  // null, so the controller has no account to compare against.
  std::unique_ptr<CheckoutController> make(bool withSession = true) {
    CheckoutController::Dependencies deps;
    deps.repository = &repo;
    deps.storage = storage.get();
    deps.tradeNo = kTrade;
    deps.session = withSession ? &session : nullptr;
    return std::make_unique<CheckoutController>(deps);
  }
  // `start()` only sets the load going. Pumping the events lets it finish, so callers get a
  // controller with its order, methods and choice in place, or with the load's failure already
  // reported.
  std::unique_ptr<CheckoutController> started(bool withSession = true) {
    auto c = make(withSession);
    c->start();
    pumpEvents();
    return c;
  }
  // One poll period passes.
  void tick() { clock.advance(CheckoutController::kPollMs); }
};

}  // namespace

// The load asks for the detail, then for the methods with the order's amount, and picks the first
// method. The first check comes a full period later, not with the load.
TEST_F(CheckoutControllerTest, LoadsTheOrderAndItsMethodsThenPollsEveryTwoSeconds) {
  // The last scripted check is repeated, so this single 0 answers each poll of the test.
  repo.checks = {qint64(0)};
  auto c = started();
  EXPECT_EQ(c->status(), 0);
  EXPECT_EQ(c->selectedMethodId(), 1);
  EXPECT_FALSE(c->hasCachedResult());
  EXPECT_EQ(repo.methodAmounts, QList<std::optional<qint64>>{1000});
  EXPECT_EQ(repo.calls["check"], 0);
  // Steps to 1 ms before the period ends and then over it, which pins the period to exactly 2000
  // ms. A poll that began at once or ran a little faster would fail here.
  clock.advance(1999);
  EXPECT_EQ(repo.calls["check"], 0);
  clock.advance(1);
  EXPECT_EQ(repo.calls["check"], 1);
  // Two more periods give 1 + 2 = 3 requests, so the poll arms itself again after an answer that
  // brings no change.
  tick();
  tick();
  EXPECT_EQ(repo.calls["check"], 3);
  EXPECT_TRUE(c->pollArmed());
}

TEST_F(CheckoutControllerTest, AnOrderAlreadyFinalArmsNoPoll) {
  // The status is text here. It still has to be read as 3, otherwise the order would count as open
  // and be polled.
  repo.detailReply["status"] = "3";
  auto c = started();
  EXPECT_EQ(c->status(), 3);
  EXPECT_FALSE(c->pollArmed());
  tick();
  EXPECT_EQ(repo.calls["check"], 0);
}

TEST_F(CheckoutControllerTest, AFailedLoadStartsNoPollAndSaysWhy) {
  // Only the methods fail. The detail before them succeeds, so the controller is left half loaded:
  // it has an order but must not poll, and its loading flag has to be cleared all the same.
  repo.methodsError = httpFailure(502);
  auto c = started();
  EXPECT_TRUE(c->hasOrder());  // the order came before the methods failed
  EXPECT_FALSE(c->pollArmed());
  EXPECT_FALSE(c->loading());
  ASSERT_FALSE(ui.toasts.empty());
  EXPECT_EQ(ui.toasts.back().type, AppToastType::error);
}

// Tells apart the two ways a poll ends. A final status just disarms it, while repeated HTTP
// failures also set `stopped()`. Each case runs more periods than the script strictly needs where
// it must show that nothing more is asked.
TEST_F(CheckoutControllerTest, WhatEndsThePoll) {
  struct Case {
    const char* name;
    std::deque<std::variant<qint64, std::exception_ptr>> checks;
    int polls;            // polls that run
    int requests;         // of which ask the service
    bool stopped;         // ended for good
    bool armed;           // still polling afterwards
  } cases[] = {
      {"a final status", {qint64(0), qint64(2)}, 3, 2, false, false},
      {"three HTTP failures in a row", {httpFailure(), httpFailure(), httpFailure()}, 4, 3, true, false},
      {"two failures, a success, two more", {httpFailure(), httpFailure(), qint64(0), httpFailure(), httpFailure(), qint64(0)}, 6, 6, false, true},
      {"network failures never end it", {networkFailure()}, 6, 6, false, true},
  };
  // In the first case the answers are 0 and 2, and the third period asks nothing: 3 polls, 2
  // requests. In the third case the success at poll 3 resets the failure count. Without that
  // reset, poll 4 would be the third failure and end the poll. In the last case the single network
  // failure stays in the queue and answers all six polls.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // The repository is shared by the cases, so its counters start afresh. The controller belongs
    // to one round and is destroyed at its end.
    repo.calls.clear();
    repo.checks = k.checks;
    auto c = started();
    for (int i = 0; i < k.polls; ++i) tick();
    EXPECT_EQ(repo.calls["check"], k.requests);
    EXPECT_EQ(c->stopped(), k.stopped);
    EXPECT_EQ(c->pollArmed(), k.armed);
  }
}

// Follows a stored payment through a cancellation found by the poll: the check differs from the
// known status, the detail is loaded again, and the payments are dropped from memory and storage.
TEST_F(CheckoutControllerTest, ANewStatusReloadsTheOrderAndACanceledOneClearsTheStoredPayments) {
  repo.checkoutReply = checkoutResult(1, "https://pay.example.test/1");
  auto c = started();
  // Method 2 allows client caching. With method 1 nothing would be written and the later check of
  // the storage would prove nothing.
  c->selectMethod(2);
  ASSERT_TRUE(runTask(c->checkout()));
  pumpEvents();
  ASSERT_TRUE(storage->readMap(CheckoutController::kCacheKey).has_value());
  // The check and the detail both say 2. The check only triggers the reload, so a detail still at
  // 0 would contradict it.
  repo.checks = {qint64(2)};
  repo.detailReply["status"] = 2;
  const int detailsBefore = repo.calls["detail"];
  tick();
  EXPECT_EQ(c->status(), 2);
  // Exactly one more detail request: the change is fetched once, not once for the status and again
  // for the clearing.
  EXPECT_EQ(repo.calls["detail"], detailsBefore + 1);
  EXPECT_FALSE(c->pollArmed());
  // A canceled order ends the poll by its status, not by `stopped()`, which stands for a poll
  // given up for another reason.
  EXPECT_FALSE(c->stopped());
  EXPECT_FALSE(c->hasCachedResult());
  // Memory is cleared by now, but the removal from storage may still be under way, so the events
  // are pumped before looking.
  pumpEvents();
  EXPECT_FALSE(storage->readMap(CheckoutController::kCacheKey).has_value());
}

// The controller compares the account with the one it started under before it asks the service.
// The counter therefore stays at 0 although a whole period has passed.
TEST_F(CheckoutControllerTest, AChangedOrSignedOutAccountEndsThePollWithoutARequest) {
  for (bool signOut : {false, true}) {
    SCOPED_TRACE(signOut ? "signed out" : "another account");
    // The previous round changed the session. It has to be back at token-A and signed in before
    // `started()`, because that is the account the controller compares with.
    session.setAuthData("token-A");
    session.setLoggedIn(true);
    repo.calls.clear();
    auto c = started();
    if (signOut)
      session.setLoggedIn(false);
    else
      session.setAuthData("token-B");
    tick();
    EXPECT_EQ(repo.calls["check"], 0);
    EXPECT_TRUE(c->stopped());
  }
  // Without a session at the start the account never counts as changed.
  repo.calls.clear();
  // With a null session there is nothing to compare, so signing out has no effect and the poll
  // makes its request.
  auto c = started(false);
  session.setLoggedIn(false);
  tick();
  EXPECT_EQ(repo.calls["check"], 1);
}

// Follows two payments through memory and storage. A started payment is reused as long as its
// method is selected, and it reaches storage only if the method allows client caching.
TEST_F(CheckoutControllerTest, APaymentIsReusedAndKeptOnlyForMethodsThatAllowIt) {
  auto c = started();
  repo.checkoutReply = checkoutResult(0, "qr://one");
  const auto first = runTask(c->checkout());
  ASSERT_TRUE(first);
  EXPECT_EQ(first->payload(), "qr://one");
  EXPECT_TRUE(c->hasCachedResult());
  EXPECT_FALSE(storage->readMap(CheckoutController::kCacheKey).has_value());  // method 1 keeps it in memory

  // The second checkout returns the payment already started. The service's counter stays at 1, so
  // the user does not get two payments for one order.
  const auto again = runTask(c->checkout());
  ASSERT_TRUE(again);
  EXPECT_EQ(repo.calls["checkout"], 1);  // no second payment at the service

  // `hasCachedResult()` speaks of the selected method only. The payment of method 1 is still held,
  // as the end of the test shows.
  c->selectMethod(2);
  EXPECT_FALSE(c->hasCachedResult());
  repo.checkoutReply = checkoutResult(1, "https://pay.example.test/2");
  runTask(c->checkout());
  pumpEvents();
  const auto stored = storage->readMap(CheckoutController::kCacheKey);
  ASSERT_TRUE(stored);
  // The stored shape is trade number, then method id as text, then type and data. Type 1 is the
  // service's number for a redirect address. Method 1 has no entry, although its payment still
  // runs in memory.
  EXPECT_EQ((*stored)[kTrade], (nlohmann::json{{"2", {{"type", 1}, {"data", "https://pay.example.test/2"}}}}));

  // Reopened, the checkout lands on the method whose payment runs, and offers to reopen it.
  auto reopened = started();
  EXPECT_EQ(reopened->selectedMethodId(), 2);
  EXPECT_TRUE(reopened->hasCachedResult());
  // Back on the first controller, method 1 still has its payment after the detour through method
  // 2. Selecting it a second time must not drop it either.
  c->selectMethod(1);
  c->selectMethod(1);
  EXPECT_TRUE(c->hasCachedResult());
}

TEST_F(CheckoutControllerTest, AStoredCacheIsReadLeniently) {
  // Of this order's entries only 7 survives. The others fail in turn: a key that is no number, a
  // type that means already paid, data that is no text, an entry that is no object, and an address
  // that may not be opened. The payment under "other" belongs to a different order and is left
  // out.
  runTask(storage->write(QString::fromLatin1(CheckoutController::kCacheKey),
                         nlohmann::json{{kTrade,
                                         {{"abc", {{"type", 1}, {"data", "https://x.test"}}},
                                          {"3", {{"type", -1}, {"data", "paid"}}},
                                          {"4", {{"type", 0}, {"data", 42}}},
                                          {"5", "not an object"},
                                          {"6", {{"type", 1}, {"data", "file:///etc/passwd"}}},
                                          {"7", {{"type", 1}, {"data", "https://pay.example.test/7"}}}}},
                                        {"other", {{"1", {{"type", 0}, {"data", "x"}}}}}}));
  // Method 7 has to be among the offered methods, so that its stored payment can decide the choice
  // over method 1, which comes first.
  repo.methodsReply = {paymentMethod(1), paymentMethod(7, true)};
  auto c = started();
  ASSERT_EQ(c->results().size(), 1u);
  EXPECT_EQ(c->results()[0].first, 7);
  EXPECT_EQ(c->results()[0].second.kind, CheckoutKind::redirectUrl);
  EXPECT_EQ(c->selectedMethodId(), 7);
  EXPECT_TRUE(c->hasCachedResult());

  // An array where the map should be counts as an empty cache and does not break the load.
  runTask(storage->write(QString::fromLatin1(CheckoutController::kCacheKey), nlohmann::json::array({1, 2})));
  EXPECT_TRUE(started()->results().empty());
}

TEST_F(CheckoutControllerTest, CancelingOneOrderClearsTheStoredPaymentsOfEveryOrder) {
  // Only another order has a payment stored. Its disappearance shows that a cancellation removes
  // the whole key and not just the entry of the canceled order.
  runTask(storage->write(QString::fromLatin1(CheckoutController::kCacheKey),
                         nlohmann::json{{"OTHER", {{"2", {{"type", 1}, {"data", "https://x.test"}}}}}}));
  auto c = started();
  c->markCanceled();
  pumpEvents();
  EXPECT_EQ(c->status(), 2);
  EXPECT_FALSE(c->pollArmed());
  EXPECT_FALSE(storage->contains(CheckoutController::kCacheKey));
}

// `isFree()` and `totalValid()` are separate on purpose. An amount that cannot be read is invalid,
// not free, so a broken reply cannot turn into an order confirmed without payment.
TEST_F(CheckoutControllerTest, OnlyAnExplicitZeroIsAFreeOrder) {
  struct Case {
    Json total;
    bool free;
    bool valid;
  } cases[] = {{0, true, true},   {"0", true, true},  {1, false, true},        {1000, false, true},
               {nullptr, false, false}, {"abc", false, false}, {-5, false, false}, {Json::array(), false, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.total.dump());
    repo.detailReply["total_amount"] = k.total;
    auto c = started();
    EXPECT_EQ(c->isFree(), k.free);
    EXPECT_EQ(c->totalValid(), k.valid);
  }
  // A missing amount is no free order: nothing is paid.
  repo.detailReply.erase("total_amount");
  // With no method to choose and no readable amount, checkout has nothing to pay with and returns
  // before it asks the service.
  repo.methodsReply = {};
  repo.calls.clear();
  auto missing = started();
  EXPECT_EQ(repo.methodAmounts.last(), std::nullopt);
  EXPECT_FALSE(runTask(missing->checkout()).has_value());
  EXPECT_EQ(repo.calls["checkout"], 0);

  // A free order confirms with method 0, also when a method was preselected; the service paid it.
  repo.detailReply["total_amount"] = 0;
  repo.methodsReply = {paymentMethod(1)};
  repo.checkoutReply = checkoutResult(-1, true);
  auto free = started();
  ASSERT_EQ(free->selectedMethodId(), 1);
  // Set only after the load, so the controller starts at status 0 and meets 1 when it reads the
  // order again after the payment.
  repo.detailReply["status"] = 1;
  const auto paid = runTask(free->checkout());
  ASSERT_TRUE(paid);
  // Method 1 is selected, yet 0 is sent: for a free order the choice is ignored.
  EXPECT_EQ(repo.checkoutMethods.last(), 0);
  EXPECT_EQ(free->status(), 1);
  EXPECT_FALSE(free->pollArmed());
}

TEST_F(CheckoutControllerTest, ASecondTapWhileAPaymentRunsDoesNothing) {
  auto c = started();
  // Holds the first checkout inside the repository, so that `paying()` is still true when the next
  // taps arrive.
  repo.checkoutGate = AsyncResult<void>();
  repo.checkoutReply = checkoutResult(1, "https://pay.example.test/1");
  // The probe keeps the unfinished task alive. `runTask` would wait for an end that only the gate
  // below can bring.
  TaskProbe<std::optional<CheckoutResult>> first(c->checkout());
  pumpEvents();
  ASSERT_TRUE(c->paying());
  const int guardsBefore = guardRuns;
  EXPECT_FALSE(runTask(c->checkout()).has_value());
  EXPECT_FALSE(runTask(c->balancePay()));
  // The running payment is checked for before the guard. In the other order, a second tap could
  // bring up the guard's questions while the first payment is still on its way.
  EXPECT_EQ(guardRuns, guardsBefore);  // not even the VPN check
  EXPECT_EQ(repo.calls["checkout"], 1);
  repo.checkoutGate->set();
  pumpEvents();
  ASSERT_TRUE(first.done());
  EXPECT_FALSE(c->paying());
}

TEST_F(CheckoutControllerTest, PaymentAddressesThatMayNotBeOpenedAreRefused) {
  auto c = started();
  // Method 2 would be stored if the payment were accepted, so the empty storage below shows that
  // the address is refused before anything is kept.
  c->selectMethod(2);
  repo.checkoutReply = checkoutResult(1, "file:///C:/Windows/System32/calc.exe");
  EXPECT_FALSE(runTask(c->checkout()).has_value());
  EXPECT_TRUE(c->results().empty());
  EXPECT_FALSE(storage->contains(CheckoutController::kCacheKey));
  EXPECT_EQ(ui.toasts.back().text, "orderCheckout.launch.failed");

  // An unknown type is not a failure of the request. The caller gets the result and decides what
  // to say, but it is not kept, so the next attempt asks the service again.
  repo.checkoutReply = checkoutResult(7, "whatever");
  const auto unknown = runTask(c->checkout());
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->kind, CheckoutKind::unknown);
  EXPECT_TRUE(c->results().empty());

  // After an error `paying()` has to fall back to false, or each later tap would be taken for a
  // second one.
  repo.checkoutError = httpFailure(400);
  EXPECT_FALSE(runTask(c->checkout()).has_value());
  EXPECT_FALSE(c->paying());
}

TEST_F(CheckoutControllerTest, TheBalancePaymentsThreeAnswers) {
  auto c = started();
  // The shortfall reply carries the balance the service knows, here 3.20. The controller takes
  // that number over and leaves the order unpaid.
  repo.balanceReply = std::optional<BalancePayShortfall>(BalancePayShortfall{320});
  EXPECT_FALSE(runTask(c->balancePay()));
  EXPECT_EQ(c->balance(), 320);
  EXPECT_EQ(c->status(), 0);

  // A reply of the wrong shape arrives as an exception. It must not pass for the empty answer that
  // means paid, and it shows exactly one error.
  repo.balanceReply = std::make_exception_ptr(std::runtime_error("Unexpected order/balancePay response shape"));
  const auto toasts = ui.toasts.size();
  EXPECT_FALSE(runTask(c->balancePay()));
  EXPECT_EQ(c->status(), 0);
  EXPECT_EQ(ui.toasts.size(), toasts + 1);
  EXPECT_EQ(ui.toasts.back().type, AppToastType::error);

  // An empty optional means the balance covered the order. The new status then comes from the
  // detail, which is why its reply changes as well.
  repo.balanceReply = std::optional<BalancePayShortfall>();
  repo.detailReply["status"] = 1;
  EXPECT_TRUE(runTask(c->balancePay()));
  EXPECT_EQ(c->status(), 1);
  EXPECT_TRUE(c->pollArmed());  // the screen's hand-off stops it
}
