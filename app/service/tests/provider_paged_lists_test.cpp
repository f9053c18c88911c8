// The paged list repositories against the local provider: page bodies, totals, the fallback
// total, and what a bad page does.
#include "app/service/device/device_repository.h"
#include "app/service/data/invite_repository.h"
#include "app/service/data/ledger_repository.h"
#include "app/service/data/order_repository.h"
#include "app/service/data/plan_api.h"
#include "app/service/tests/data_fixture.h"

namespace vosk::test {
namespace {

using nlohmann::json;

// Walks the ledger, order and invite lists page by page over the simulator's seeded data, then
// alters single replies to see how totals and elements are read. The repositories share the
// fixture's API client, and faults are injected by path just before the call they are meant for.
// The paged lists are strict about their elements, while the unpaged invite codes and devices turn
// data of the wrong shape into an empty result.
class PagedListsTest : public DataFixture {
 protected:
  // What a list screen does with the pages: page 1 replaces, later pages append, and there
  // are more while the shown count is below the last total.
  template <typename Fetch>
  std::pair<std::size_t, int> loadAll(Fetch fetch) {
    std::size_t shown = 0;
    qint64 total = 0;
    int pages = 0;
    // Page 1 is needed before a total is known, so the check comes last. With 25 entries the shown
    // count goes 10, 20, 25 and the loop ends after page 3. The limit of 50 pages stops a list
    // whose total is never reached.
    do {
      auto page = runTask(fetch(pages + 1));
      ++pages;
      shown = pages == 1 ? page.items.size() : shown + page.items.size();
      total = page.total;
    } while (qint64(shown) < total && pages < 50);
    // The second number is how many pages were requested, so a needless extra request shows up as
    // well as a missing entry.
    return {shown, pages};
  }
};

TEST_F(PagedListsTest, EveryPagedListWalksToItsTotal) {
  LedgerRepository ledgers(&stack->api());
  OrderRepository orders(&stack->api());
  InviteRepository invites(&stack->api());
  EXPECT_EQ(loadAll([&](int p) { return ledgers.balancePage(p); }), std::make_pair(std::size_t(25), 3));
  EXPECT_EQ(loadAll([&](int p) { return ledgers.commissionPage(p); }), std::make_pair(std::size_t(12), 2));
  // Thirty entries fill exactly three pages. 30 is not below the total of 30, so no empty fourth
  // page is asked for.
  EXPECT_EQ(loadAll([&](int p) { return ledgers.trafficPage(p); }), std::make_pair(std::size_t(30), 3));
  EXPECT_EQ(loadAll([&](int p) { return orders.fetchPage(p); }), std::make_pair(std::size_t(12), 2));
  EXPECT_EQ(loadAll([&](int p) { return invites.details(p); }), std::make_pair(std::size_t(13), 2));
  const auto bodies = server.requestsTo(QString::fromLatin1(LedgerRepository::kBalancePath));
  ASSERT_EQ(bodies.size(), 3);
  // Index 1 is the second request. Pages are numbered from 1, and the page size goes along with
  // each.
  EXPECT_EQ(bodies[1].json(), json({{"current", 2}, {"page_size", 10}}));
}

TEST_F(PagedListsTest, TheTotalRules) {
  LedgerRepository ledgers(&stack->api());
  const QString path = QString::fromLatin1(LedgerRepository::kBalancePath);
  // Each rewrite alters one reply, which otherwise holds ten items and a total of 25. A numeric
  // total is used even when it disagrees with the items, as with object data: no items, but still
  // 25. A total that is text or absent is replaced by the number of items in the page, which ends
  // the list there.
  struct Case {
    const char* name;
    std::function<void(json&)> rewrite;
    std::size_t items;
    qint64 total;
  } cases[] = {
      {"null data, no total", [](json& b) { b["data"] = nullptr; b.erase("total"); }, 0, 0},
      {"object data is no items", [](json& b) { b["data"] = json::object(); }, 0, 25},
      {"decimal total is truncated", [](json& b) { b["total"] = 11.8; }, 10, 11},
      {"text total falls back to the count", [](json& b) { b["total"] = "25"; }, 10, 10},
      {"missing total falls back to the count", [](json& b) { b.erase("total"); }, 10, 10},
      {"ten items and total ten end the list", [](json& b) { b["total"] = 10; }, 10, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Fault f;
    f.rewrite = c.rewrite;
    // The fault serves one request, so each case needs its own.
    server.injectFault(path, f);
    const auto page = runTask(ledgers.balancePage(1));
    EXPECT_EQ(page.items.size(), c.items);
    EXPECT_EQ(page.total, c.total);
  }
}

TEST_F(PagedListsTest, ABadElementFailsThePageAndNamesItsIndex) {
  OrderRepository orders(&stack->api());
  const QString path = QString::fromLatin1(OrderRepository::kFetchPath);
  sim::Fault notAnObject;
  // Replaces the fourth element. The page fails as a whole instead of coming back one item short.
  notAnObject.rewrite = [](json& b) { b["data"][3] = "oops"; };
  server.injectFault(path, notAnObject);
  try {
    runTask(orders.fetchPage(1));
    FAIL() << "a page with a non-object element was accepted";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("data[3]"), std::string::npos) << e.what();
  }
  // A number where text is expected fails the page too, just as an element of the wrong kind does.
  server.injectFault(path, sim::Fault::wrongType("trade_no", 12345));
  EXPECT_THROW(runTask(orders.fetchPage(1)), std::exception);
  // A failed request fails the call; nothing is retried.
  sim::Fault down;
  down.httpStatus = 502;
  server.injectFault(path, down);
  EXPECT_THROW(runTask(orders.fetchPage(1)), std::exception);
  // Three calls made three requests, one for each fault.
  EXPECT_EQ(server.countRequests(path), 3);
}

TEST_F(PagedListsTest, UnpagedLists) {
  InviteRepository invites(&stack->api());
  const InviteCodes codes = runTask(invites.codes());
  ASSERT_EQ(codes.codes.size(), 2u);
  EXPECT_EQ(codes.codes[0].code, "VOSKDEMO");
  EXPECT_EQ(codes.stat.available, 23680);

  // An array where an object belongs gives no codes and zeroed figures, not an exception.
  server.injectFault(QString::fromLatin1(InviteRepository::kCodesPath), sim::Fault::malformedData(json::array({1, 2})));
  const InviteCodes none = runTask(invites.codes());
  EXPECT_TRUE(none.codes.empty());
  EXPECT_EQ(none.stat.invited, 0);
  EXPECT_EQ(none.stat.available, 0);

  DeviceRepository devices(&stack->api());
  const auto list = runTask(devices.list());
  ASSERT_EQ(list.size(), 1u);
  // The one device listed is the one the client registered for itself.
  EXPECT_EQ(list[0].deviceId, deviceId());
  // Here an object stands where the list belongs, and the result is again empty.
  server.injectFault(QString::fromLatin1(DeviceRepository::kListPath), sim::Fault::malformedData(json::object()));
  EXPECT_TRUE(runTask(devices.list()).empty());

  PlanApi plans(&stack->api());
  const Json body = runTask(plans.fetch(QStringLiteral("direct")));
  // The plans come back as the unparsed reply body, so the caller still finds them under "data".
  EXPECT_EQ(body["data"].size(), 9u);
  EXPECT_EQ(server.requestsTo(QString::fromLatin1(PlanApi::kFetchPath)).last().json(), json({{"channel", "direct"}}));
}

}  // namespace
}  // namespace vosk::test
