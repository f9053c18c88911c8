// The payment watcher on a fake clock with scripted status checks and recorded hooks: the
// success steps for plans and top-ups, silent endings, newer watches, the back-off and the
// bound, and the sign-out or account change that ends a watch.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/store/payment_watcher.h"
#include "fake_order_repository.h"
#include "test_support/fake_clock.h"
#include "test_support/task_runner.h"

using namespace vosk;
using namespace vosk::test;

namespace {

// Runs a PaymentWatcher whose whole surroundings are members of the fixture. The clock, the
// scripted replies in repo.checks, the account and the user's answer are inputs a test sets, while
// marks, steps and dialogs collect what the hooks were asked to do. A test calls watch(), moves
// the clock or pumps events, then reads those records. The watcher is declared last so that it is
// destroyed first, while the members its hooks reach through this still exist.
class PaymentWatcherTest : public ::testing::Test {
 protected:
  FakeClock clock;
  FakeClock::Scope clockScope{clock};
  FakeOrderRepository repo;
  // The account hook reads this at each call, so a test that changes it in the middle of a watch
  // signs the user out (empty) or switches accounts.
  std::optional<QString> account = QString("token-A");
  struct Mark {
    QString tradeNo;
    qint64 status;
    std::optional<qint64> paidAt;
  };
  std::vector<Mark> marks;
  // Refreshes and navigation go into one list, so comparing it checks their order as well.
  QStringList steps;
  std::vector<PurchaseSuccessDialog::Content> dialogs;
  // What the success dialog returns: true takes the user home, false is a plain OK.
  bool answer = false;
  std::unique_ptr<PaymentWatcher> watcher;

  void SetUp() override {
    PaymentWatcher::Hooks h;
    h.markStatus = [this](const QString& t, qint64 s, std::optional<qint64> at) { marks.push_back({t, s, at}); };
    h.refreshUser = [this]() -> QCoro::Task<void> {
      steps << "refreshUser";
      co_return;
    };
    h.refreshAfterPurchase = [this]() -> QCoro::Task<void> {
      steps << "refreshAfterPurchase";
      co_return;
    };
    h.changeTab = [this](int tab) { steps << QStringLiteral("tab %1").arg(tab); };
    h.backToShell = [this] { steps << "shell"; };
    h.showSuccess = [this](PurchaseSuccessDialog::Content c) -> QCoro::Task<bool> {
      dialogs.push_back(c);
      co_return answer;
    };
    h.account = [this] { return account; };
    watcher = std::make_unique<PaymentWatcher>(&repo, h);
  }
  void second(int n = 1) {
    for (int i = 0; i < n; ++i) clock.advance(PaymentWatcher::kCheckMs);
  }
};

}  // namespace

TEST_F(PaymentWatcherTest, ACompletedOrderCelebratesAtOnce) {
  watcher->watch(3, 1, "T1");
  pumpEvents();
  EXPECT_EQ(repo.calls["check"], 0);
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].title, "purchase.success.title");
  EXPECT_TRUE(dialogs[0].showGoHome);
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0].status, 3);
  // paidAt is in seconds while the clock counts milliseconds. The clock has not moved since
  // watch(), so both sides mean the same instant.
  EXPECT_EQ(marks[0].paidAt, clock.nowMs() / 1000);
  EXPECT_EQ(steps, QStringList{"refreshAfterPurchase"});  // OK leaves the user where they are
  EXPECT_FALSE(watcher->tradeNo());
}

TEST_F(PaymentWatcherTest, ChecksOnceASecondUntilTheServiceCompletesTheOrder) {
  repo.checks = {qint64(1), qint64(1), qint64(3)};
  answer = true;
  watcher->watch(1, 1, "T1");
  second(2);
  EXPECT_EQ(repo.calls["check"], 2);
  EXPECT_TRUE(dialogs.empty());
  second();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(steps, (QStringList{"refreshAfterPurchase", "tab 0", "shell"}));
  second(5);
  EXPECT_EQ(repo.calls["check"], 3);  // finished: no more checks
}

TEST_F(PaymentWatcherTest, ATopUpRefreshesTheBalanceAndGoesBackWithoutSwitchingTabs) {
  answer = true;
  watcher->watch(3, PaymentWatcher::kDepositType, "T9");
  pumpEvents();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].title, "purchase.success.topup.title");
  EXPECT_EQ(dialogs[0].goHomeLabel, "purchase.success.topup.goHome");
  EXPECT_EQ(dialogs[0].okLabel, "common.ok");
  EXPECT_EQ(steps, (QStringList{"refreshUser", "shell"}));
}

TEST_F(PaymentWatcherTest, ACanceledOrDissolvedOrderEndsTheWatchSilently) {
  for (qint64 final : {2, 4}) {
    // The first check reads 1 and the second the final status. The two seconds left over would
    // expose a watch that went on.
    repo.checks = {qint64(1), final};
    watcher->watch(1, 1, "T1");
    second(4);
    EXPECT_TRUE(watcher->finished());
    EXPECT_FALSE(watcher->checkArmed());
  }
  EXPECT_TRUE(dialogs.empty());
  EXPECT_TRUE(marks.empty());
}

TEST_F(PaymentWatcherTest, FailedChecksAreRetriedQuietly) {
  repo.checks = {httpFailure(), networkFailure(), qint64(3)};
  watcher->watch(1, 1, "T1");
  second(3);
  EXPECT_EQ(dialogs.size(), 1u);
}

TEST_F(PaymentWatcherTest, ANewerWatchDiscardsTheOlderOne) {
  repo.checks = {qint64(1)};
  watcher->watch(1, 1, "A");
  clock.advance(500);
  // A's check was due at 1000 ms and B's is due at 1500 ms. The second that follows passes both,
  // so a check of A still armed would show in the count.
  repo.checks = {qint64(3)};
  watcher->watch(1, 1, "B");
  second();
  ASSERT_EQ(dialogs.size(), 1u);
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0].tradeNo, "B");
  EXPECT_EQ(repo.calls["check"], 1);  // A's check never ran
}

TEST_F(PaymentWatcherTest, BacksOffAfterThreeMinutesAndGivesUpAfterThirty) {
  repo.checks = {qint64(1)};
  QSignalSpy ended(watcher.get(), &PaymentWatcher::watchEnded);
  watcher->watch(1, 1, "T1");
  clock.advance(PaymentWatcher::kFastPhaseMs);
  const int fast = repo.calls["check"];
  EXPECT_GE(fast, 170);
  EXPECT_LE(fast, 181);
  clock.advance(60'000);
  EXPECT_EQ(repo.calls["check"] - fast, 6);  // every ten seconds now
  // Four minutes have gone by already, so another whole kGiveUpMs runs well past the bound.
  clock.advance(PaymentWatcher::kGiveUpMs);
  const int total = repo.calls["check"];
  EXPECT_TRUE(watcher->finished());
  EXPECT_FALSE(watcher->checkArmed());
  EXPECT_EQ(ended.count(), 1);
  clock.advance(60'000);
  EXPECT_EQ(repo.calls["check"], total);
  // A new watch starts afresh.
  repo.checks = {qint64(3)};
  // One second is enough only at the quick rate; a back-off carried over from the old watch would
  // need ten.
  watcher->watch(1, 1, "T1");
  second();
  EXPECT_EQ(dialogs.size(), 1u);
}

TEST_F(PaymentWatcherTest, SignOutAndAnotherAccountEndTheWatch) {
  repo.checks = {qint64(1)};
  watcher->watch(1, 1, "T1");
  second();
  watcher->resetForLogout();
  second(3);
  EXPECT_EQ(repo.calls["check"], 1);
  EXPECT_FALSE(watcher->checkArmed());

  watcher->watch(1, 1, "T2");
  // No reset is called here, so the watcher has to notice the change through the account hook. The
  // script now reads 3, and a check that still ran would open the dialog.
  account = QString("token-B");
  repo.checks = {qint64(3)};
  second(2);
  EXPECT_EQ(repo.calls["check"], 1);  // no request for the other account
  EXPECT_TRUE(dialogs.empty());
}

TEST_F(PaymentWatcherTest, ASuccessOfAnAccountThatSignedOutMeanwhileIsNotShown) {
  // Holds the refresh open, so the sign-out below falls between the completed order and its
  // dialog.
  AsyncResult<void> refresh;
  PaymentWatcher::Hooks h;
  h.refreshAfterPurchase = [refresh]() -> QCoro::Task<void> { co_await AsyncResult<void>(refresh); };
  h.showSuccess = [this](PurchaseSuccessDialog::Content c) -> QCoro::Task<bool> {
    dialogs.push_back(c);
    co_return false;
  };
  h.account = [this] { return account; };
  PaymentWatcher slow(&repo, h);
  slow.watch(3, 1, "T1");
  pumpEvents();
  account.reset();
  slow.resetForLogout();
  // Only now can the success steps go on. The events pumped next give a late dialog its chance to
  // appear.
  refresh.set();
  pumpEvents();
  EXPECT_TRUE(dialogs.empty());
}
