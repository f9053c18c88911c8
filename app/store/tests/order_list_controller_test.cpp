// The orders list over scripted pages: page 1 replaces, later pages append, has-more follows
// the total, a failed page changes nothing, a page of a replaced list is dropped, the scroll
// rule, and the loaded copy following other screens.
#include <gtest/gtest.h>

#include "app/store/order_list_controller.h"
#include "fake_order_repository.h"
#include "test_support/fake_clock.h"
#include "test_support/fake_ui_host.h"
#include "test_support/task_runner.h"

using namespace vosk;
using namespace vosk::test;

namespace {

// Makes `count` open orders with rising trade numbers: `pageOf(11, 10, 25)` holds T11 to T20.
// `total` is what the service claims for the whole list, independent of how many orders the page
// has.
ListPage<Order> pageOf(int first, int count, qint64 total) {
  ListPage<Order> page;
  for (int i = 0; i < count; ++i) {
    Order o;
    o.tradeNo = QStringLiteral("T%1").arg(first + i);
    o.status = 0;
    page.items.append(o);
  }
  page.total = total;
  return page;
}

class OrderListTest : public ::testing::Test {
 protected:
  FakeUiHost ui;
  FakeUiHost::Scope uiScope{ui};
  FakeOrderRepository repo;
  // Holds the address of `repo`, so it has to be declared after it.
  OrderListController list{&repo};
};

}  // namespace

// The three pages add up to 10 + 10 + 5 = 25, which equals the total. From then on
// `loadMoreTask()` returns without a request.
TEST_F(OrderListTest, PagesAppendUntilTheTotal) {
  repo.pages[1] = pageOf(1, 10, 25);
  repo.pages[2] = pageOf(11, 10, 25);
  repo.pages[3] = pageOf(21, 5, 25);
  runTask(list.loadTask());
  EXPECT_EQ(list.count(), 10);
  EXPECT_TRUE(list.hasMore());
  runTask(list.loadMoreTask());
  runTask(list.loadMoreTask());
  EXPECT_EQ(list.count(), 25);
  EXPECT_EQ(list.page(), 3);
  EXPECT_FALSE(list.hasMore());
  runTask(list.loadMoreTask());
  EXPECT_EQ(repo.calls["fetchPage"], 3);  // none after the end

  // A pull starts again at page 1 and replaces the list.
  repo.pages[1] = pageOf(100, 10, 10);
  runTask(list.loadTask());
  EXPECT_EQ(list.count(), 10);
  EXPECT_EQ(list.orders().first().tradeNo, "T100");
  EXPECT_FALSE(list.hasMore());
}

TEST_F(OrderListTest, AFailedPageKeepsTheListAndMayBeAskedAgain) {
  repo.pages[1] = pageOf(1, 10, 20);
  repo.pages[2] = httpFailure(502);
  runTask(list.loadTask());
  runTask(list.loadMoreTask());
  EXPECT_EQ(list.count(), 10);
  // The page number moves on only after a success. It is still 1 here, so the next attempt asks
  // for page 2 again and leaves no gap in the list.
  EXPECT_EQ(list.page(), 1);
  EXPECT_TRUE(list.hasMore());
  EXPECT_FALSE(list.loadingMore());
  EXPECT_EQ(ui.toasts.back().type, AppToastType::error);
  repo.pages[2] = pageOf(11, 10, 20);
  runTask(list.loadMoreTask());
  EXPECT_EQ(list.count(), 20);
}

// Page 2 is held at its gate while a pull replaces the list. When it finally arrives it belongs to
// the old list, and appending it would mix T11 to T20 into a list that starts at T50.
TEST_F(OrderListTest, APageOfAListThatAPullReplacedIsDropped) {
  repo.pages[1] = pageOf(1, 10, 30);
  runTask(list.loadTask());
  repo.pages[2] = pageOf(11, 10, 30);
  repo.pageGates[2] = AsyncResult<void>();
  // Kept in a probe because the task cannot finish before the gate opens.
  TaskProbe<void> late(list.loadMoreTask());
  pumpEvents();
  ASSERT_TRUE(list.loadingMore());
  list.loadMore();  // a second scroll while the page is on its way asks for nothing
  repo.pages[1] = pageOf(50, 10, 30);
  runTask(list.loadTask());
  repo.pageGates[2].set();
  pumpEvents();
  ASSERT_TRUE(late.done());
  EXPECT_EQ(list.count(), 10);
  EXPECT_EQ(list.orders().first().tradeNo, "T50");
  EXPECT_EQ(list.page(), 1);
  EXPECT_FALSE(list.loadingMore());
  // Page 1, the held page 2 and page 1 again make 3 requests. The second scroll added none.
  EXPECT_EQ(repo.calls["fetchPage"], 3);
}

TEST_F(OrderListTest, TheScrollRuleAndTheEmptyAndFailedFirstLoads) {
  repo.pages[1] = pageOf(1, 10, 20);
  runTask(list.loadTask());
  list.onScrolled(0, 0);  // a list shorter than its view never asks
  // With the same second value of 500, a position of 100 asks for nothing and 260 below asks for
  // the next page, so the limit lies between the two.
  list.onScrolled(100, 500);
  pumpEvents();
  EXPECT_EQ(repo.calls["fetchPage"], 1);
  repo.pages[2] = pageOf(11, 10, 20);
  list.onScrolled(260, 500);
  pumpEvents();
  EXPECT_EQ(repo.calls["fetchPage"], 2);

  // New controllers are used here because both cases concern the very first load. An empty first
  // page is a normal loaded state, while a failed one is an error state that carries its text.
  OrderListController empty(&repo);
  repo.pages[1] = ListPage<Order>{};
  runTask(empty.loadTask());
  EXPECT_EQ(empty.status(), PageState::loaded);
  EXPECT_EQ(empty.count(), 0);

  OrderListController failed(&repo);
  repo.pages[1] = httpFailure(500);
  runTask(failed.loadTask());
  EXPECT_EQ(failed.status(), PageState::error);
  EXPECT_FALSE(failed.error().isEmpty());
}

TEST_F(OrderListTest, MarkingChangesTheFirstLoadedCopyOnly) {
  auto page = pageOf(1, 3, 3);
  // `pageOf` already named the first order T1, so the list now holds that number twice, at
  // positions 0 and 2.
  page.items[2].tradeNo = "T1";
  page.items[0].paidAt = 111;
  repo.pages[1] = page;
  runTask(list.loadTask());
  // Without a time the stored 111 stays. A later call with 222 replaces it, so a caller that does
  // not know the paid time cannot wipe it out.
  list.markStatus("T1", 2);
  EXPECT_EQ(list.orders()[0].status, 2);
  EXPECT_EQ(list.orders()[0].paidAt, 111);
  EXPECT_EQ(list.orders()[2].status, 0);
  list.markStatus("T1", 3, 222);
  EXPECT_EQ(list.orders()[0].paidAt, 222);
  // An unknown trade number changes nothing. Row 0 keeps status 3 from the call before, which
  // reads as completed.
  list.markStatus("nope", 3);
  EXPECT_EQ(list.rows()[0].toMap()["statusKey"].toString(), "orders.status.completed");
}
