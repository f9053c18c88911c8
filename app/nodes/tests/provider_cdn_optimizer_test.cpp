// Optimizer runs against the local provider's ip-ranges and loopback candidates: listeners on
// 127.0.80.x answer the TCP pings (on the ping-port setting) and serve the speed-test downloads;
// the rest of the range is dead. Progress, cancel, the provider cache and hostile range lists.
#include "app/foundation/build_settings.h"
#include "app/foundation/local_storage.h"
#include "app/nodes/cdn_api.h"
#include "app/nodes/cdn_optimizer.h"
#include "app/nodes/cdn_range_policy.h"
#include "app/nodes/cdn_speed_test.h"
#include "app/nodes/tests/loopback_download.h"
#include "app/service/models/server_node.h"
#include "app/service/tests/service_fixture.h"
#include "sim/provider/routes/cdn_routes.h"
#include "test_support/temp_app_dirs.h"

using namespace vosk;
using namespace vosk::test;

namespace {

constexpr const char* kRanges = "/api/v1/app/cdn/ip-ranges";

ServerNode cdnNode(qint64 id, const char* provider = "cloudflare", bool sealed = true) {
  ServerNode n;
  n.id = id;
  n.country = "US";
  n.cdnProvider = provider;
  if (sealed) n.sealed = Json{{"v", 1}, {"e", "e"}, {"c", "c"}};
  return n;
}

class CdnOptimizerTest : public ServiceFixture {
 protected:
  void SetUp() override {
    ServiceFixture::SetUp();
    signIn();
    storage = runTask(LocalStorage::open(dirs.support()));
    api = std::make_unique<CdnApi>(&stack->api());
    optimizer = std::make_unique<CdnOptimizer>(api.get(), storage.get(), &clock);
    // Records the phase at each progress signal, so a phase can appear repeatedly; the tests look
    // only at the first, the last and whether one occurred.
    QObject::connect(optimizer.get(), &CdnOptimizer::progressChanged, optimizer.get(),
                     [this] { phases << optimizer->progressVariant().value("phase").toString(); });
    // The candidates are loopback addresses, which the range policy has to be told to accept.
    BuildSettings::setOverride(QString::fromLatin1(CdnRangePolicy::kAllowLoopbackSetting), true);
  }
  void TearDown() override {
    // Reports go out in the background and use the client and storage, so they must have ended
    // before either is taken down.
    EXPECT_TRUE(detail::spinUntil([&] { return optimizer->pendingReports() == 0; }, 10000));
    optimizer.reset();
    listeners.clear();
    runTask(storage->flushed());
    // Overrides are global to the process, so the loopback permission and the ping port must not
    // reach the next test.
    BuildSettings::clearOverrides();
    ServiceFixture::TearDown();
  }

  // Listeners on 127.0.80.1…count of one shared port, which becomes the ping port; the speed-test
  // address names that port under a made-up host.
  void listen(int count, LoopbackDownload::Mode mode = LoopbackDownload::Mode::full, qint64 bytes = 3'000'000) {
    // Zero lets the system choose a port for the first listener; the others bind that same port on
    // their own addresses, because the optimizer has a single ping port for all candidates.
    quint16 port = 0;
    for (int i = 1; i <= count; ++i) {
      auto l = std::make_unique<LoopbackDownload>(bytes, mode, QHostAddress(QStringLiteral("127.0.80.%1").arg(i)), port);
      ASSERT_TRUE(l->listening()) << i;
      port = l->port();
      listeners.push_back(std::move(l));
    }
    BuildSettings::setOverride(QString::fromLatin1(CdnOptimizer::kPingPortSetting), port);
    providers() = nlohmann::json::array({{{"key", "cloudflare"},
                                          {"cidrs", nlohmann::json::array({"127.0.80.0/29"})},
                                          {"blocked_ips", nlohmann::json::array()},
                                          {"speed_test_url", "http://speed.cdn.test:" + std::to_string(port) + "/down?n=1"}}});
  }
  // A reference into the simulated server's state, so an edit shows in its next ip-ranges reply.
  nlohmann::json& providers() { return sim::CdnRoutes::providers(server); }
  // Counts HTTP requests only; the bare TCP connections of the ping phase do not add to it.
  int requestsServed() const {
    int n = 0;
    for (const auto& l : listeners) n += l->requests();
    return n;
  }
  // Runs to the end and checks that the optimizer is idle again, however the run finished; the
  // phase it stopped in stays readable in progress().
  void run(const QList<ServerNode>& nodes, NetworkStack stack = NetworkStack::v4Only) {
    runTask(optimizer->optimize("US", nodes, stack));
    EXPECT_FALSE(optimizer->running());
    EXPECT_FALSE(optimizer->cancelling());
    EXPECT_FALSE(optimizer->currentCountry());
  }

  TempAppDirs dirs;
  std::unique_ptr<LocalStorage> storage;
  std::unique_ptr<CdnApi> api;
  std::unique_ptr<CdnOptimizer> optimizer;
  std::vector<std::unique_ptr<LoopbackDownload>> listeners;
  QStringList phases;
};

TEST_F(CdnOptimizerTest, FindsAFastLoopbackAddressStoresItAndReportsIt) {
  listen(3);
  // Node 7 has a provider the reply does not list and node 13 is not sealed, which leaves 14 as
  // the source.
  run({cdnNode(7, "other"), cdnNode(13, "cloudflare", false), cdnNode(14)});
  ASSERT_EQ(optimizer->progress().phase, OptimizePhase::done);
  EXPECT_EQ(phases.first(), "fetchingData");
  EXPECT_TRUE(phases.contains("pingTest"));
  EXPECT_TRUE(phases.contains("speedTest"));
  EXPECT_EQ(phases.last(), "done");

  const auto set = optimizer->entryFor("US");
  ASSERT_TRUE(set && set->v4);
  EXPECT_FALSE(set->v6);
  EXPECT_TRUE(set->v4->ip.startsWith("127.0.80."));
  // Only the last octets 1 to 3 have a listener, so a higher one could not have answered a ping.
  EXPECT_LE(set->v4->ip.section('.', 3).toInt(), 3);
  EXPECT_EQ(set->v4->sourceNodeId, 14);  // the first sealed node of the provider
  EXPECT_GT(*set->v4->speedMbps, 0.0);
  EXPECT_EQ(set->testedAtMs, clock.nowMs());
  // One speed test was enough: loopback is far above the 100 Mbps mark.
  EXPECT_EQ(requestsServed(), 1);
  // The connection goes to the candidate's address while the Host header keeps the name from the
  // speed-test address; that name is never resolved.
  for (const auto& l : listeners)
    if (l->requests()) EXPECT_TRUE(l->lastRequest().startsWith("GET /down?n=1 HTTP/1.1\r\nHost: speed.cdn.test\r\n"));

  runTask(storage->flushed());
  EXPECT_TRUE(storage->readMap(QString::fromLatin1(CdnOptimizer::kEntriesKey))->contains("US"));
  // Remembered addresses are kept per provider and family, hence the combined key.
  const auto good = optimizer->goodIpsFor("US").value("cloudflare|v4");
  EXPECT_EQ(good.size(), 3);  // the winner first, then the other answering addresses
  EXPECT_EQ(good.first(), set->v4->ip);
  // Both conditions matter: the client has no report open, and the server has really recorded one.
  ASSERT_TRUE(detail::spinUntil([&] { return optimizer->pendingReports() == 0 && !sim::CdnRoutes::reports(server).empty(); }, 10000));
  const auto& report = sim::CdnRoutes::reports(server).back();
  EXPECT_EQ(report["event"], "success");
  EXPECT_EQ(report["local_stack"], "v4");
  EXPECT_EQ(report["entries"][0]["ip"], set->v4->ip.toStdString());
}

TEST_F(CdnOptimizerTest, EndsEarlyWhereThereIsNothingToTest) {
  listen(1);
  run({cdnNode(1, "other")});  // no provider of the ip-ranges reply
  // The phase is left where the run stopped, which tells an early end without matching providers
  // from one where the pings failed.
  EXPECT_EQ(optimizer->progress().phase, OptimizePhase::fetchingData);
  run({});  // no provider named at all
  EXPECT_EQ(count(kRanges), 1);
  EXPECT_EQ(optimizer->progress().phase, OptimizePhase::fetchingData);

  // The listeners close but the ping-port setting and the ranges remain, so candidates are still
  // tried and each one fails.
  listeners.clear();  // nothing answers
  run({cdnNode(1)});
  EXPECT_EQ(optimizer->progress().phase, OptimizePhase::pingTest);
  EXPECT_FALSE(optimizer->entryFor("US"));
}

TEST_F(CdnOptimizerTest, ReusesTheProviderCacheForAnHourAndFallsBackToIt) {
  listen(1);
  run({cdnNode(1)});
  EXPECT_EQ(count(kRanges), 1);
  // 59 minutes is inside the hour, so the request count stays at 1; 61 minutes, set below, is past
  // it and forces a new request.
  optimizer->setProvidersFetchedAtForTest(clock.monotonicMs() - 59 * 60'000);
  run({cdnNode(1)});
  EXPECT_EQ(count(kRanges), 1);
  optimizer->setProvidersFetchedAtForTest(clock.monotonicMs() - 61 * 60'000);
  sim::Fault down;
  down.errorCode = "internal_error";
  // The refused request still counts, which is why the total becomes 2 although the run works from
  // the earlier reply.
  server.injectFault(kRanges, down);
  run({cdnNode(1)});
  EXPECT_EQ(count(kRanges), 2);
  EXPECT_EQ(optimizer->progress().phase, OptimizePhase::done);  // the old cache served
}

TEST_F(CdnOptimizerTest, BadRangeRepliesNeverLeadOutsideTheAllowedRanges) {
  listen(2);
  const auto port = listeners[0]->port();
  // Malformed, private, enormous, overlapping and duplicate ranges around the usable one.
  providers()[0]["cidrs"] = nlohmann::json::array(
      {"bogus", "10.0.0.0/8", "0.0.0.0/0", "127.0.80.0/29", "127.0.80.0/30", "300.1.1.1/24", "::/0", 42, nullptr, "127.0.80.0/29"});
  // The number in the blocked list is a malformed entry too; it must not stop the valid address
  // beside it from taking effect.
  providers()[0]["blocked_ips"] = nlohmann::json::array({"127.0.80.2", 7});
  run({cdnNode(1)});
  // The usable /29 has 8 addresses, 6 without the network and broadcast ones. The /30 lies inside
  // it and the /29 is repeated, so a total above 6 would mean double counting or a range that
  // should have been dropped.
  EXPECT_LE(optimizer->progress().total, 6);
  const auto set = optimizer->entryFor("US");
  ASSERT_TRUE(set && set->v4);
  EXPECT_EQ(set->v4->ip, "127.0.80.1");  // .2 is blocked
  Q_UNUSED(port);

  // A reply without the providers list fails the run with an empty cache.
  CdnOptimizer fresh(api.get(), storage.get(), &clock);
  sim::Fault malformed = sim::Fault::malformedData(nlohmann::json{{"providers", "none"}});
  server.injectFault(kRanges, malformed);
  runTask(fresh.optimize("US", {cdnNode(1)}, NetworkStack::v4Only));
  EXPECT_EQ(fresh.progress().phase, OptimizePhase::fetchingData);
  EXPECT_FALSE(fresh.running());
}

TEST_F(CdnOptimizerTest, ACancelInThePingPhaseStoresNothing) {
  listen(3);
  // Cancels from inside the progress signal, so the request lands as soon as the ping phase is
  // announced, while run() is still waiting.
  QObject::connect(optimizer.get(), &CdnOptimizer::progressChanged, optimizer.get(), [this] {
    if (optimizer->progress().phase == OptimizePhase::pingTest) optimizer->cancel();
  });
  run({cdnNode(1)});
  EXPECT_EQ(optimizer->progress().phase, OptimizePhase::pingTest);
  EXPECT_FALSE(optimizer->entryFor("US"));
  // No download was started, so the cancel took effect before the speed phase.
  EXPECT_EQ(requestsServed(), 0);
}

TEST_F(CdnOptimizerTest, ACancelDuringADownloadKeepsWhatWasMeasured) {
  // Each server sends 1.5 MB and then holds the connection open.
  listen(2, LoopbackDownload::Mode::partThenSilent, 3'000'000);
  // Started without waiting, so the test can act in mid-download. The fake clock is not advanced
  // here, so the cancel ends the transfer and not a timeout.
  TaskProbe<void> running(optimizer->optimize("US", {cdnNode(1)}, NetworkStack::v4Only));
  EXPECT_TRUE(optimizer->running());
  EXPECT_EQ(optimizer->currentCountry(), "US");
  ASSERT_TRUE(detail::spinUntil([&] { return requestsServed() == 1; }, 10000));
  // A condition that is never true turns this into a plain 100 ms wait that keeps processing
  // events.
  detail::spinUntil([] { return false; }, 100);  // let the bytes arrive
  optimizer->cancel();
  // Cancelling is a state of its own: it holds from the request until the run has wound down, and
  // is false again at the end.
  EXPECT_TRUE(optimizer->cancelling());
  ASSERT_TRUE(detail::spinUntil([&] { return running.done(); }, 10000));
  EXPECT_EQ(requestsServed(), 1);  // no further test after the cancel
  // Unlike a cancel during the pings, this one ends as done and stores an entry, because a
  // measurement had already begun.
  EXPECT_EQ(optimizer->progress().phase, OptimizePhase::done);
  ASSERT_TRUE(optimizer->entryFor("US"));
  EXPECT_FALSE(optimizer->cancelling());
}

TEST_F(CdnOptimizerTest, ASilentOrEndlessDownloadEndsOnTheClock) {
  CdnSpeedTest silentTest(clock);
  LoopbackDownload silent(100, LoopbackDownload::Mode::silent);
  TaskProbe<double> waiting(silentTest.run("127.0.0.1", silent.url(), {}));
  ASSERT_TRUE(detail::spinUntil([&] { return silent.requests() == 1; }, 5000));
  // However long the real wait, the test cannot end by itself; only the advance of the fake clock
  // below fires the check.
  EXPECT_FALSE(waiting.done());
  clock.advance(CdnOptimizer::kSlowCheckMs);  // below 1 MiB after 3 s
  ASSERT_TRUE(detail::spinUntil([&] { return waiting.done(); }, 5000));
  EXPECT_EQ(waiting.get(), 0.0);

  // A body that ends early still measures what arrived.
  LoopbackDownload shortBody(3'000'000, LoopbackDownload::Mode::shortBody);
  CdnSpeedTest shortTest(clock);
  EXPECT_GT(runTask(shortTest.run("127.0.0.1", shortBody.url(), {})), 0.0);

  // Nothing listens, or TLS against a plain server: 0.
  CdnSpeedTest refused(clock);
  // Nothing is expected to listen on port 1, so the connection is refused at once and no clock
  // step is needed.
  EXPECT_EQ(runTask(refused.run("127.0.0.1", "http://127.0.0.1:1/", {})), 0.0);
  // A TLS handshake that never completes gives up after 4 s.
  CdnSpeedTest tls(clock);
  LoopbackDownload plain(100);
  TaskProbe<double> handshake(tls.run("127.0.0.1", QStringLiteral("https://speed.cdn.test:%1/").arg(plain.port()), {}));
  // The timeout must be armed before the clock moves; an earlier advance would pass it by and
  // leave the handshake waiting.
  ASSERT_TRUE(detail::spinUntil([&] { return clock.pendingTimers() > 0 && !handshake.done(); }, 5000));
  detail::spinUntil([] { return false; }, 50);
  clock.advance(CdnOptimizer::kTlsTimeoutMs);
  ASSERT_TRUE(detail::spinUntil([&] { return handshake.done(); }, 5000));
  EXPECT_EQ(handshake.get(), 0.0);
}

TEST(CdnSpeedTestUrl, TargetsPathAndQuery) {
  // Without a path the target becomes "/", and without a port the scheme decides: 80 for http and
  // 443 for https.
  const auto empty = CdnSpeedTest::parseUrl("http://speed.test");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->path, "/");
  EXPECT_EQ(empty->port, 80);
  const auto query = CdnSpeedTest::parseUrl("https://speed.test/__down?bytes=20971520");
  ASSERT_TRUE(query);
  // The query stays part of `path`, which is therefore the complete target for the request line.
  EXPECT_EQ(query->path, "/__down?bytes=20971520");
  EXPECT_EQ(query->port, 443);
  EXPECT_TRUE(query->tls);
  EXPECT_EQ(CdnSpeedTest::parseUrl("http://h:8080/x")->port, 8080);
  EXPECT_FALSE(CdnSpeedTest::parseUrl(""));
  EXPECT_FALSE(CdnSpeedTest::parseUrl("not a url"));
}

}  // namespace
