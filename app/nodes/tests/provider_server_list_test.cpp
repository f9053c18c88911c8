// The server list controller against the local provider: the fetch with the core's key, its
// retries and sharing, the selection across fetches and restarts, the nodes version, the merge
// of optimized copies and the grouping by country in probe order.
#include "app/foundation/state_error.h"
#include "app/nodes/optimized_node_set.h"
#include "app/nodes/tests/server_list_fixture.h"

#include <gmock/gmock.h>

using namespace vosk;
using namespace vosk::test;

namespace {

// The demo list: ids 1…36, nine countries per round (JP SG DE US GB HK KR NL CA); the second
// round's US (13) and NL (17) nodes sit behind "cloudflare".
constexpr qint64 kUsCdnNode = 13;
constexpr qint64 kNlCdnNode = 17;

OptimizedNodeEntry entry(qint64 source, const char* ip, const char* provider = "cloudflare") {
  OptimizedNodeEntry e;
  e.sourceNodeId = source;
  e.providerKey = provider;
  e.ip = ip;
  e.speedMbps = 90.0;
  return e;
}

OptimizedNodeSet set(const char* country, std::optional<OptimizedNodeEntry> v4, std::optional<OptimizedNodeEntry> v6) {
  OptimizedNodeSet s;
  s.country = country;
  s.v4 = std::move(v4);
  s.v6 = std::move(v6);
  s.testedAtMs = 1'767'225'600'000;
  return s;
}

class ServerListTest : public ServerListFixture {
 protected:
  // The fetch failed and waits `ms` before its next attempt.
  bool pauseArmed(qint64 ms) {
    const qint64 due = clock.monotonicMs() + ms;
    return detail::spinUntil([&] { return clock.hasTimerDueAt(due); }, 5000);
  }
  qint64 firstIndexOf(const QString& code) const {
    const auto& list = controller->nodes();
    for (qsizetype i = 0; i < list.size(); ++i)
      if (ServerNode::countryCode(list[i]) == code) return i;
    return -1;
  }
};

TEST_F(ServerListTest, FetchesWithTheCoresKeyAndKeepsTheSelectionAcrossFetchesAndRestarts) {
  deviceCountry = "JP";
  runTask(controller->refresh());
  EXPECT_EQ(server.requestsTo(kNodes)[0].plainBody, R"({"core_key_id":"sim-seal-key-1","country":"JP","client_stack":"v4"})");
  ASSERT_EQ(controller->nodes().size(), 36);
  EXPECT_EQ(selectedId(), 1);  // nothing stored: the first node
  EXPECT_FALSE(controller->loading());
  EXPECT_FALSE(storage->contains(ServerListController::kSelectedKey));

  controller->select(controller->nodes()[4]);
  runTask(storage->flushed());
  EXPECT_EQ(storage->readInt(ServerListController::kSelectedKey, -1), 5);

  // A restart: a new controller over the same store selects the stored node again.
  controller = makeController();
  runTask(controller->refresh());
  EXPECT_EQ(selectedId(), 5);

  // The node leaves the list: the first node stands in, the stored id stays for its return.
  nlohmann::json saved = providerNodes()[4];
  providerNodes().erase(4);
  runTask(controller->refresh());
  EXPECT_EQ(selectedId(), 1);
  EXPECT_EQ(storage->readInt(ServerListController::kSelectedKey, -1), 5);
  providerNodes().push_back(saved);
  runTask(controller->refresh());
  EXPECT_EQ(selectedId(), 5);

  // The sign-out forgets everything, the stored choice included.
  controller->recordLatency(5, 40);
  controller->reset();
  runTask(storage->flushed());
  EXPECT_TRUE(controller->nodes().isEmpty());
  EXPECT_FALSE(controller->selectedNode());
  EXPECT_TRUE(controller->latencies().isEmpty());
  EXPECT_FALSE(storage->contains(ServerListController::kSelectedKey));
}

TEST_F(ServerListTest, CallersShareTheRunningFetchAndStartFetchAlwaysAsks) {
  TaskProbe<void> first(controller->refresh());
  TaskProbe<void> second(controller->refresh());
  ASSERT_TRUE(detail::spinUntil([&] { return first.done() && second.done(); }, 10000));
  first.get();
  second.get();
  EXPECT_EQ(count(kNodes), 1);
  EXPECT_EQ(channel.calls, 1);  // the key is read once and kept

  runTask(controller->refresh());  // the shared fetch has ended: a new one
  EXPECT_EQ(count(kNodes), 2);

  TaskProbe<void> third(controller->refresh());
  TaskProbe<void> pushed(controller->startFetch());
  ASSERT_TRUE(detail::spinUntil([&] { return third.done() && pushed.done(); }, 10000));
  EXPECT_EQ(count(kNodes), 4);
}

TEST_F(ServerListTest, RetriesPassingFailuresAndFailsAtOnceOnOthers) {
  runTask(controller->refresh());
  const QList<qint64> before = ids();

  sim::Fault busy;
  busy.httpStatus = 503;
  busy.errorCode = "service_unavailable";
  busy.times = 2;
  server.injectFault(kNodes, busy);
  TaskProbe<void> retried(controller->refresh());
  EXPECT_TRUE(controller->loading());
  ASSERT_TRUE(pauseArmed(800));
  clock.advance(800);
  ASSERT_TRUE(pauseArmed(2000));
  clock.advance(2000);
  ASSERT_TRUE(detail::spinUntil([&] { return retried.done(); }, 10000));
  retried.get();
  EXPECT_EQ(count(kNodes), 4);
  EXPECT_FALSE(controller->loading());

  sim::Fault broken;
  broken.httpStatus = 500;
  broken.errorCode = "internal_error";
  server.injectFault(kNodes, broken);
  TaskProbe<void> failed(controller->refresh());
  ASSERT_TRUE(detail::spinUntil([&] { return failed.done(); }, 10000));
  EXPECT_TRUE(failed.failed());
  EXPECT_EQ(count(kNodes), 5);
  EXPECT_EQ(ids(), before);  // the previous list stays
  EXPECT_FALSE(controller->loading());
}

TEST_F(ServerListTest, ASignOutDuringTheRetryPauseEndsTheFetchWithoutAnEffect) {
  sim::Fault busy;
  busy.httpStatus = 503;
  busy.errorCode = "service_unavailable";
  server.injectFault(kNodes, busy);
  TaskProbe<void> fetch(controller->refresh());
  ASSERT_TRUE(pauseArmed(800));
  controller->reset();
  clock.advance(800);
  ASSERT_TRUE(detail::spinUntil([&] { return fetch.done(); }, 10000));
  EXPECT_TRUE(fetch.failed());
  EXPECT_EQ(count(kNodes), 1);
  EXPECT_TRUE(controller->nodes().isEmpty());
  EXPECT_FALSE(controller->loading());
}

TEST_F(ServerListTest, WithoutTheCoresKeyTheFetchFails) {
  channel.fail = true;
  try {
    runTask(controller->refresh());
    FAIL() << "the fetch succeeded without a key";
  } catch (const StateError& e) {
    EXPECT_EQ(e.message(), "no_seal_key");
  }
  EXPECT_EQ(count(kNodes), 0);
  EXPECT_FALSE(controller->loading());
}

TEST_F(ServerListTest, FetchesAgainOnlyForANewNodesVersionOrAnEmptyList) {
  EXPECT_FALSE(runTask(controller->refreshIfNodesChanged(std::nullopt)));
  EXPECT_FALSE(runTask(controller->refreshIfNodesChanged(QString())));
  EXPECT_EQ(count(kNodes), 0);
  EXPECT_TRUE(runTask(controller->refreshIfNodesChanged(QString("2"))));
  EXPECT_EQ(controller->nodesVersion(), "2");
  EXPECT_FALSE(runTask(controller->refreshIfNodesChanged(QString("2"))));
  EXPECT_EQ(count(kNodes), 1);
  EXPECT_TRUE(runTask(controller->refreshIfNodesChanged(QString("3"))));
  EXPECT_EQ(count(kNodes), 2);

  runTask(controller->syncNodesVersion(std::nullopt));  // always fetches, stores even none
  EXPECT_EQ(count(kNodes), 3);
  EXPECT_EQ(controller->nodesVersion(), std::nullopt);

  // A failed fetch leaves the version as it was.
  runTask(controller->syncNodesVersion(QString("4")));
  server.injectFault(kNodes, sim::Fault::malformedData());
  EXPECT_ANY_THROW(runTask(controller->refreshIfNodesChanged(QString("5"))));
  EXPECT_EQ(controller->nodesVersion(), "4");
}

TEST_F(ServerListTest, ActivationWindowLastsTwoMinutes) {
  EXPECT_FALSE(controller->isActivating());
  controller->setActivatedAt(clock.nowMs());
  clock.advance(119'000);
  EXPECT_TRUE(controller->isActivating());
  clock.advance(1'000);
  EXPECT_FALSE(controller->isActivating());
}

TEST_F(ServerListTest, GroupsByCountryInFirstSeenOrderAndProbeRank) {
  runTask(controller->refresh());
  // JP: 1, 10, 19, 28.
  controller->recordFailure(1);
  controller->recordLatency(19, 80);
  controller->recordLatency(28, 40);
  const auto groups = controller->nodesByCountry();
  QStringList codes;
  for (const auto& g : groups) codes << g.code;
  EXPECT_EQ(codes, QStringList({"JP", "SG", "DE", "US", "GB", "HK", "KR", "NL", "CA"}));
  QList<qint64> jp;
  for (const ServerNode& n : groups[0].nodes) jp << n.id;
  EXPECT_EQ(jp, QList<qint64>({28, 19, 10, 1}));
  EXPECT_EQ(controller->probeRank(controller->nodes()[0]), 2);

  QList<qint64> unsorted;
  const auto plain = controller->nodesByCountry(false);
  for (const ServerNode& n : plain[0].nodes) unsorted << n.id;
  EXPECT_EQ(unsorted, QList<qint64>({1, 10, 19, 28}));

  // A later success clears the failure mark; a later failure drops the latency.
  controller->recordLatency(1, 10);
  EXPECT_FALSE(controller->failedIds().contains(1));
  controller->recordFailure(28);
  EXPECT_FALSE(controller->latencyOf(28));
}

TEST_F(ServerListTest, MergesOptimizedCopiesBeforeTheirCountryByTheNetworkStack) {
  prober->setStackForTest(NetworkStack::dual);
  cdn->putEntry("US", set("US", entry(kUsCdnNode, "104.16.0.7"), entry(kUsCdnNode, "2606:4700::7")));
  cdn->putEntry("BR", set("BR", entry(kNlCdnNode, "104.16.0.9"), std::nullopt));
  runTask(controller->refresh());

  const qint64 usV4 = OptimizedNodeSet::nodeId("US", false), usV6 = OptimizedNodeSet::nodeId("US", true);
  const qint64 brV4 = OptimizedNodeSet::nodeId("BR", false);
  EXPECT_EQ(usV4 % 2, -1);
  EXPECT_EQ(usV6 % 2, 0);
  const QList<qint64> list = ids();
  ASSERT_EQ(list.size(), 39);
  EXPECT_EQ(list[0], brV4);  // no BR node: at the start
  const qsizetype us = list.indexOf(4);  // the first US node
  ASSERT_GE(us, 2);
  EXPECT_EQ(list[us - 2], usV4);
  EXPECT_EQ(list[us - 1], usV6);
  const ServerNode& copy = controller->nodes()[us - 2];
  EXPECT_EQ(copy.name, "T(nodes.optimize.displayName.v4)");
  EXPECT_EQ(copy.addressOverride, "104.16.0.7");
  EXPECT_EQ(copy.sourceNodeId, kUsCdnNode);
  EXPECT_TRUE(copy.isSealed());

  // IPv6 only: the one family that passes, under the one-family name.
  prober->setStackForTest(NetworkStack::v6Only);
  const QList<ServerNode> v6 = controller->optimizedCopies(*cdn->entryFor("US"), controller->nodes());
  ASSERT_EQ(v6.size(), 1);
  EXPECT_EQ(v6[0].id, usV6);
  EXPECT_EQ(v6[0].name, "T(nodes.optimize.displayName)");
  EXPECT_TRUE(v6[0].ingressV6);

  // A source node without a sealed payload yields nothing.
  QList<ServerNode> unsealed = controller->nodes();
  for (ServerNode& n : unsealed)
    if (n.id == kUsCdnNode) n.sealed.reset();
  EXPECT_TRUE(controller->optimizedCopies(*cdn->entryFor("US"), unsealed).isEmpty());
}

TEST_F(ServerListTest, AStackChangeReinjectsCopiesAndMovesTheSelectionWithinTheCountry) {
  prober->setStackForTest(NetworkStack::dual);
  cdn->putEntry("US", set("US", entry(kUsCdnNode, "104.16.0.7"), entry(kUsCdnNode, "2606:4700::7")));
  runTask(controller->refresh());
  const qint64 usV4 = OptimizedNodeSet::nodeId("US", false), usV6 = OptimizedNodeSet::nodeId("US", true);
  ASSERT_TRUE(controller->selectNodeById(usV6));

  prober->setStackForTest(NetworkStack::v4Only);
  EXPECT_FALSE(controller->hasNode(usV6));
  EXPECT_EQ(selectedId(), usV4);
  EXPECT_EQ(controller->selectedNode()->name, "T(nodes.optimize.displayName)");

  // No copy passes now: the plain source node takes over.
  cdn->dropFamily("US", false);
  ASSERT_TRUE(controller->selectNodeById(usV4));
  prober->setStackForTest(NetworkStack::dual);  // only the v6 family is left
  prober->setStackForTest(NetworkStack::v4Only);
  EXPECT_EQ(selectedId(), kUsCdnNode);

  // After the optimizer's run for a country, its copies replace the old ones.
  prober->setStackForTest(NetworkStack::dual);
  controller->injectOptimized(set("US", entry(kUsCdnNode, "104.16.0.8"), std::nullopt));
  EXPECT_EQ(std::count_if(controller->nodes().begin(), controller->nodes().end(),
                          [](const ServerNode& n) { return n.id < 0; }),
            1);
  EXPECT_EQ(controller->nodes()[firstIndexOf("US")].addressOverride, "104.16.0.8");
}

TEST_F(ServerListTest, MergeOfHandMadeListsPlacesEachCountrysCopiesLikeOneAtATime) {
  // Sources listed under another code than their set's country: those copies go first.
  QList<ServerNode> list;
  for (const auto& [id, country] : std::vector<std::pair<qint64, const char*>>{{1, "JP"}, {2, "US"}, {3, "JP"}}) {
    ServerNode n;
    n.id = id;
    n.country = country;
    n.sealed = nlohmann::json{{"v", 1}, {"e", "x"}, {"c", "y"}};
    n.cdnProvider = "cf";
    list << n;
  }
  cdn->putEntry("JP", set("JP", entry(3, "1.0.0.3", "cf"), std::nullopt));
  cdn->putEntry("DE", set("DE", entry(1, "1.0.0.1", "cf"), std::nullopt));
  cdn->putEntry("FR", set("FR", entry(2, "1.0.0.2", "cf"), std::nullopt));
  QList<qint64> merged;
  for (const ServerNode& n : controller->mergeOptimized(list)) merged << n.id;
  // Map order DE, FR, JP: DE at the start, FR before it, JP before the first JP node.
  EXPECT_EQ(merged, QList<qint64>({OptimizedNodeSet::nodeId("FR", false), OptimizedNodeSet::nodeId("DE", false),
                                   OptimizedNodeSet::nodeId("JP", false), 1, 2, 3}));
}

}  // namespace

#include "app/service/data/user_api.h"
#include "app/service/data/user_repository.h"
#include "app/service/data/user_service.h"
#include "sim/provider/routes/node_routes.h"

namespace {

TEST_F(ServerListTest, ANewNodesVersionAtTheServiceBringsTheChangedList) {
  UserApi userApi(&stack->api());
  UserRepository repository(&userApi);
  UserService users(&repository);
  ASSERT_TRUE(runTask(users.refresh(true)));
  EXPECT_TRUE(runTask(controller->refreshIfNodesChanged(users.subscription()->nodesVersion)));
  EXPECT_FALSE(runTask(controller->refreshIfNodesChanged(users.subscription()->nodesVersion)));
  ASSERT_EQ(controller->nodes().size(), 36);

  sim::NodeRoutes::changeNodes(server, [](nlohmann::json& nodes) { nodes.erase(nodes.begin()); });
  ASSERT_TRUE(runTask(users.refresh(true)));
  EXPECT_EQ(users.subscription()->nodesVersion, "2");
  EXPECT_TRUE(runTask(controller->refreshIfNodesChanged(users.subscription()->nodesVersion)));
  EXPECT_EQ(controller->nodes().size(), 35);
  EXPECT_EQ(count(kNodes), 2);
}

}  // namespace

#include "app/foundation/diagnostics_service.h"

namespace {

// Records the automatic failure reports instead of uploading them.
class RecordingDiagnostics : public DiagnosticsService {
 public:
  using DiagnosticsService::DiagnosticsService;
  struct Report {
    Extras extras;
    QString trigger;
    std::optional<QString> reason;
  };
  std::vector<Report> reports;
  QCoro::Task<void> reportFailure(CoreLogs, Extras extras, QString trigger, std::optional<QString> reason,
                                  std::optional<QString>) override {
    reports.push_back({std::move(extras), std::move(trigger), std::move(reason)});
    co_return;
  }
};

TEST_F(ServerListTest, AFailedFetchIsReportedWithItsKindAndStatus) {
  RecordingDiagnostics diagnostics(storage.get(), nullptr);
  ServiceRegistry::instance().putExternal<DiagnosticsService>(&diagnostics);
  sim::Fault broken;
  broken.httpStatus = 500;
  broken.errorCode = "internal_error";
  server.injectFault(kNodes, broken);
  EXPECT_ANY_THROW(runTask(controller->refresh()));
  ServiceRegistry::instance().remove<DiagnosticsService>();
  ASSERT_EQ(diagnostics.reports.size(), 1u);
  EXPECT_EQ(diagnostics.reports[0].trigger, "node_fetch_failed");
  EXPECT_TRUE(diagnostics.reports[0].reason && !diagnostics.reports[0].reason->isEmpty());
  QStringList keys;
  for (const auto& [k, v] : diagnostics.reports[0].extras) keys << k;
  EXPECT_EQ(keys, QStringList({"error_kind", "status"}));
  EXPECT_EQ(diagnostics.reports[0].extras[1].second, "500");

  // A fetch that outlived a sign-out reports nothing.
  ServiceRegistry::instance().putExternal<DiagnosticsService>(&diagnostics);
  server.injectFault(kNodes, broken);
  TaskProbe<void> late(controller->refresh());
  controller->reset();
  ASSERT_TRUE(detail::spinUntil([&] { return late.done(); }, 10000));
  ServiceRegistry::instance().remove<DiagnosticsService>();
  EXPECT_EQ(diagnostics.reports.size(), 1u);
}

}  // namespace
