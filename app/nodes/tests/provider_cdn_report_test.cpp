// Reports of the optimizer through the real client stack to the local provider: sealed, signed,
// and never a failure of the caller when the service refuses them.
#include "app/foundation/local_storage.h"
#include "app/nodes/cdn_api.h"
#include "app/nodes/cdn_optimizer.h"
#include "app/service/tests/service_fixture.h"
#include "test_support/temp_app_dirs.h"

#include <QTest>

using namespace vosk;
using namespace vosk::test;

namespace {

constexpr const char* kReport = "/api/v1/app/cdn/report";

class CdnReportTest : public ServiceFixture {
 protected:
  void SetUp() override {
    ServiceFixture::SetUp();
    server.route(QString::fromLatin1(kReport), [](sim::RouteContext&) { return sim::RouteReply::data(nullptr); });
    storage = runTask(LocalStorage::open(dirs.support()));
    api = std::make_unique<CdnApi>(&stack->api());
    optimizer = std::make_unique<CdnOptimizer>(api.get(), storage.get(), &clock);
  }
  void TearDown() override {
    EXPECT_TRUE(QTest::qWaitFor([&] { return optimizer->pendingReports() == 0; }, 10000));
    optimizer.reset();
    runTask(storage->flushed());
    ServiceFixture::TearDown();
  }
  // Lets the background reports reach the server and their replies come back (socket I/O,
  // bounded), so that no request outlives the fixture's client.
  void waitForReports(int n) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return count(kReport) >= n && optimizer->pendingReports() == 0; }, 10000));
  }

  TempAppDirs dirs;
  std::unique_ptr<LocalStorage> storage;
  std::unique_ptr<CdnApi> api;
  std::unique_ptr<CdnOptimizer> optimizer;
};

}  // namespace

TEST_F(CdnReportTest, FailureReportArrivesSealedWithItsBody) {
  signIn();
  optimizer->reportFailure("JP", "104.16.3.4", false, "cf");
  waitForReports(1);
  ASSERT_EQ(count(kReport), 1);
  EXPECT_EQ(server.requestsTo(kReport)[0].plainBody,
            R"({"country":"JP","event":"connect_failed","vpn_active":false,"entries":[{"family":"v4","provider":"cf","ip":"104.16.3.4"}]})");
}

TEST_F(CdnReportTest, ARefusedReportIsSwallowed) {
  signIn();
  sim::Fault fault;
  fault.errorCode = "internal_error";
  server.injectFault(kReport, fault);
  optimizer->reportSuccess("SG", NetworkStack::dual, CdnPingResult{{"104.16.3.5", "cf", false}, 12}, std::nullopt, 20, 0);
  waitForReports(1);
  EXPECT_EQ(count(kReport), 1);
  // The throttle of failure reports is per address: a second address still goes out.
  server.clearFaults();
  optimizer->reportFailure("SG", "104.16.3.5", false, "cf");
  optimizer->reportFailure("SG", "104.16.3.5", false, "cf");
  optimizer->reportFailure("SG", "104.16.3.6", false, "cf");
  waitForReports(3);
  EXPECT_EQ(optimizer->pendingReports(), 0);
  EXPECT_EQ(count(kReport), 3);
}
