// The checkout page's own steps: what each kind of checkout answer leads to, the status worker
// that hands a paid order to the watcher exactly once, and the cancellation.
#include <gtest/gtest.h>

#include "app/store/checkout_controller.h"
#include "app/store/checkout_screen.h"
#include "app/store/order_routes.h"
#include "app/store/payment_guard.h"
#include "app/store/payment_watcher.h"
#include "fake_order_repository.h"
#include "test_support/fake_clock.h"
#include "test_support/fake_ui_host.h"
#include "test_support/task_runner.h"

using namespace vosk;
using namespace vosk::test;

namespace {

// Puts a real controller and a real screen over the scripted repository. What the screen does to
// the outside is caught in three places: the launched addresses in `opened`, the status reports in
// `marks`, and toasts, sheets and routes in `ui`.
class CheckoutScreenTest : public ::testing::Test {
 protected:
  FakeClock clock;
  FakeClock::Scope clockScope{clock};
  FakeUiHost ui;
  FakeUiHost::Scope uiScope{ui};
  FakeOrderRepository repo;
  // The watcher gets a repository of its own, so its requests neither use up the controller's
  // scripted checks nor add to its counters.
  FakeOrderRepository watcherRepo;
  PaymentWatcher watcher{&watcherRepo, PaymentWatcher::Hooks{}};
  // The screen holds a raw pointer to the controller and is declared after it, so it is destroyed
  // first.
  std::unique_ptr<CheckoutController> controller;
  std::unique_ptr<CheckoutScreen> screen;
  QStringList opened;
  QStringList marks;

  void SetUp() override {
    PaymentGuard::setEnvironmentForTest(PaymentGuard::Environment{});
    // Each address is recorded before the answer is given. A launch that fails therefore still
    // shows up in `opened`, as the "unreachable" case expects.
    PaymentLink::setLauncher([this](const QString& url) {
      opened << url;
      return !url.contains("unreachable");
    });
    // The checkout lies on top of the shell, so leaving it after a cancellation has a route to
    // return to.
    ui.routes = {"/shell", "/orders/checkout/T1"};
    repo.detailReply = {{"trade_no", "T1"}, {"status", 0}, {"total_amount", 1000}, {"type", 1}};
    repo.methodsReply = {paymentMethod(1), paymentMethod(2)};
    CheckoutController::Dependencies deps;
    deps.repository = &repo;
    deps.tradeNo = "T1";
    controller = std::make_unique<CheckoutController>(deps);
    CheckoutScreen::Hooks hooks;
    hooks.watcher = [this] { return &watcher; };
    // Writes a report as trade number, status, and "at" or "-" for whether a paid time came with
    // it, such as "T1 1 at".
    hooks.markStatus = [this](const QString& t, qint64 s, std::optional<qint64> at) {
      marks << QStringLiteral("%1 %2 %3").arg(t).arg(s).arg(at ? "at" : "-");
    };
    screen = std::make_unique<CheckoutScreen>(controller.get(), &repo, hooks);
    // The controller starts after the screen has been built on it, so the screen is there to see
    // the load's changes.
    controller->start();
    pumpEvents();
  }
  // The launcher and the guard's environment are static and would outlive the fixture. The
  // launcher also captures it.
  void TearDown() override {
    PaymentLink::setLauncher({});
    PaymentGuard::setEnvironmentForTest(std::nullopt);
  }
};

}  // namespace

// Pays once per kind of answer and looks at the three possible outcomes: a toast, a launch and the
// QR sheet. Data that is empty or no text leads to the "missing" toast before anything opens, and
// an unknown type to the generic error.
TEST_F(CheckoutScreenTest, EachKindOfAnswerLeadsWhereItShould) {
  struct Case {
    int type;
    Json data;
    QString toast;    // empty: none
    bool opens;       // handed to the system's handler
    bool sheet;       // the QR sheet
  } cases[] = {
      {0, "qr text", {}, false, true},
      {1, "https://pay.example.test/1", {}, true, false},
      {2, "alipays://platformapi/startapp?x=1", {}, true, false},
      {1, "https://unreachable.example.test", "orderCheckout.launch.failed", true, false},
      {1, "", "orderCheckout.qr.missing", false, false},
      {0, 42, "orderCheckout.qr.missing", false, false},
      {9, "x", "error.generic", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data.dump());
    // The selected method stays the same from case to case. A payment kept from the previous case
    // would be reused, and the new reply would not be asked for.
    controller->clearCheckoutCache();
    ui.toasts.clear();
    ui.sheets.clear();
    opened.clear();
    repo.checkoutReply = checkoutResult(c.type, c.data);
    // A probe and not `runTask`, because in the QR case the task waits until the sheet is closed.
    TaskProbe<void> pay(screen->payTask());
    pumpEvents();
    EXPECT_EQ(ui.toasts.empty() ? QString() : ui.toasts.back().text, c.toast);
    EXPECT_EQ(!opened.isEmpty(), c.opens);
    EXPECT_EQ(!ui.sheets.empty(), c.sheet);
    if (c.sheet) {
      EXPECT_EQ(ui.sheets[0].componentUrl, CheckoutScreen::kQrSheetUrl);
      EXPECT_EQ(ui.sheets[0].properties["payload"].toString(), "qr text");
      EXPECT_TRUE(screen->qrOpen());
      // Closing the sheet is what lets the waiting pay task run to its end. Only then is
      // `qrOpen()` false again.
      ui.completeSheet(QVariant());
      pumpEvents();
    }
    EXPECT_TRUE(pay.done());
    EXPECT_FALSE(screen->qrOpen());
  }
}

// One poll finds the order paid and sets off the whole hand-off: the controller's poll stops, the
// list is told the status with a paid time, one toast appears and the watcher takes over the trade
// number.
TEST_F(CheckoutScreenTest, APaidOrderIsHandedToTheWatcherOnce) {
  // The check and the detail both have to say 1: the check brings the change to light, and the
  // reload then reads the detail.
  repo.checks = {qint64(1)};
  repo.detailReply["status"] = 1;
  clock.advance(CheckoutController::kPollMs);
  EXPECT_TRUE(screen->handedOff());
  EXPECT_TRUE(controller->stopped());
  EXPECT_EQ(marks, QStringList{"T1 1 at"});
  EXPECT_EQ(ui.toastTexts(), QStringList{"orderCheckout.paid"});
  EXPECT_EQ(watcher.tradeNo(), QString("T1"));
  // The sequence is compared instead of the trade number, which would look the same if the watcher
  // were started again for T1.
  const quint64 sequence = watcher.sequence();
  // A later change to 3 does not start the watcher again.
  repo.detailReply["status"] = 3;
  runTask(controller->refreshDetail());
  EXPECT_EQ(watcher.sequence(), sequence);
  EXPECT_EQ(ui.toastTexts().size(), 1);
  // The page shows its final body at status 3 with the same "paid" title. The step from 1 to 3
  // changes what is displayed but not who follows the order.
  EXPECT_EQ(screen->body(), "final");
  EXPECT_EQ(screen->terminal()["titleKey"].toString(), "orderCheckout.terminal.paid.title");
}

// Runs the cancellation twice with the user agreeing both times, so the only difference is the
// service's answer.
TEST_F(CheckoutScreenTest, CancelingAsksFirstAndKeepsTheDialogOpenWhenTheServiceSaysNo) {
  repo.cancelReply = false;
  // The answer is given in advance, because the task asks for the confirmation while it runs.
  ui.answerConfirm(true);
  runTask(screen->confirmCancelTask());
  EXPECT_EQ(controller->status(), 0);
  EXPECT_TRUE(marks.isEmpty());
  // After a refusal the user stays on the checkout, with the order still open and nothing reported
  // to the list.
  EXPECT_EQ(ui.routes.last(), "/orders/checkout/T1");
  ASSERT_EQ(ui.confirms.size(), 1u);
  EXPECT_TRUE(ui.confirms[0].destructive);

  repo.cancelReply = true;
  ui.answerConfirm(true);
  runTask(screen->confirmCancelTask());
  EXPECT_EQ(controller->status(), 2);
  // The "-" shows that no paid time is passed for a canceled order.
  EXPECT_EQ(marks, QStringList{"T1 2 -"});
  EXPECT_EQ(ui.toasts.back().text, "orderCheckout.canceled");
  EXPECT_EQ(ui.routes.last(), "/shell");
  // Status 2 ends the order without the watcher, which takes over paid orders.
  EXPECT_FALSE(screen->handedOff());
}

// The label follows the payment kept for the selected method. It turns to "reopen" once method 1
// has one, and back to "pay" on method 2, which has none.
TEST_F(CheckoutScreenTest, ThePayBarFollowsTheControllersState) {
  EXPECT_EQ(screen->payLabel(), "orderCheckout.pay");
  EXPECT_TRUE(screen->payEnabled());
  repo.checkoutReply = checkoutResult(1, "https://pay.example.test/1");
  runTask(screen->payTask());
  EXPECT_EQ(screen->payLabel(), "orderCheckout.reopen");
  controller->selectMethod(2);
  EXPECT_EQ(screen->payLabel(), "orderCheckout.pay");
}

// The store channel pays from the balance: what it lacks, and whether the pay bar takes a tap.
TEST(CheckoutBalance, TheShortfallAndThePayBarFollowTheBalance) {
  // This test has no fixture, so it sets up its own host. The controller and the screen are built
  // anew for each case.
  FakeUiHost ui;
  FakeUiHost::Scope uiScope{ui};
  // The shortfall is the total minus the balance and does not go below 0: 800 - 500 = 300, and 900
  // against 800 lacks nothing. A negative balance counts as 0, so -200 lacks 800 and not 1000.
  struct Case {
    qint64 balance, total;
    bool sufficient;
    qint64 shortfall;
  } cases[] = {
      {500, 800, false, 300}, {800, 800, true, 0}, {900, 800, true, 0}, {0, 800, false, 800}, {-200, 800, false, 800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.balance);
    const CheckoutScreen::BalanceView view = CheckoutScreen::balanceView(c.total, c.balance);
    EXPECT_EQ(view.sufficient, c.sufficient);
    EXPECT_EQ(view.shortfall, c.shortfall);

    FakeOrderRepository repo;
    repo.detailReply = {{"trade_no", "T1"}, {"status", 0}, {"total_amount", c.total}, {"type", 1}};
    repo.methodsReply = {paymentMethod(1)};
    // The reply is a shortfall even where the balance suffices. Here it only serves to tell the
    // controller the balance.
    repo.balanceReply = std::optional<BalancePayShortfall>(BalancePayShortfall{c.balance});
    CheckoutController::Dependencies deps;
    deps.repository = &repo;
    deps.tradeNo = "T1";
    // This answer puts the controller in the store channel, where the pay bar looks at the balance
    // instead of the chosen method.
    deps.storeChannel = [] { return true; };
    CheckoutController controller(deps);
    controller.start();
    pumpEvents();
    CheckoutScreen screen(&controller, &repo);
    // A method is chosen, but in this channel only the balance decides.
    EXPECT_FALSE(screen.payEnabled());
    // The balance is unknown until this call brings it, so the pay bar can only open up
    // afterwards.
    runTask(controller.balancePay());
    EXPECT_EQ(screen.payEnabled(), c.sufficient);
    EXPECT_EQ(screen.balanceView().value("shortfall").toLongLong(), c.shortfall);
  }
}
