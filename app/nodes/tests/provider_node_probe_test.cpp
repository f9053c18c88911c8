// The node probes: latency and speed of the provider's nodes measured through the host's own
// VpnPlugin driving the stand-in core (real TCP connects to loopback listeners, a download from
// a loopback URL), and the reading of every reply shape from a scripted channel.
#include "app/nodes/latency_level.h"
#include "app/nodes/node_ping_service.h"
#include "app/nodes/node_speed_service.h"
#include "app/nodes/tests/scripted_probe_channel.h"
#include "app/nodes/tests/server_list_fixture.h"
#include "app/vpn/host_probe_channel.h"
#include "app/vpn/tests/vpn_test_hosts.h"
#include "runner/core/tests/plugin_harness.h"
#include "app/nodes/tests/loopback_download.h"

#include <QHostAddress>
#include <QTcpServer>
#include <deque>

using namespace vosk;
using namespace vosk::test;

namespace {

// Takes any JSON value rather than a number, so that strings and fractions can be sent as `ms`
// too.
Json entryMs(Json ms) { return Json{{"ms", std::move(ms)}, {"error", ""}}; }

// Tests the reading of replies without a core: the scripted channel returns whatever a test puts
// into it, and the results are read from the server list's controller.
class NodeProbeTest : public ServerListFixture {
 protected:
  void SetUp() override {
    ServerListFixture::SetUp();
    runTask(controller->refresh());
    NodePingService::Dependencies deps;
    deps.servers = controller.get();
    deps.channel = &scripted;
    // The member is read on each call, so a test can change the base configuration after the
    // service is built.
    deps.baseConfig = [this] { return baseConfig; };
    ping = std::make_unique<NodePingService>(std::move(deps));
  }
  ServerNode node(qint64 id) const {
    for (const ServerNode& n : controller->nodes())
      if (n.id == id) return n;
    // The failure is recorded but does not stop the test; the caller goes on with an empty node.
    ADD_FAILURE() << "no node " << id;
    return {};
  }
  // Keeps the order of the ids, which the tests rely on because reply entries belong to nodes by
  // position.
  QList<ServerNode> nodes(std::initializer_list<qint64> ids) const {
    QList<ServerNode> out;
    for (qint64 id : ids) out << node(id);
    return out;
  }

  ScriptedProbeChannel scripted;
  std::optional<QString> baseConfig;
  std::unique_ptr<NodePingService> ping;
};

TEST(LatencyLevelTest, GradesByTheBoundaries) {
  // Each upper bound is inclusive: 200 is still good and 400 still medium. A latency of 0 has no
  // grade, even though the ping service accepts it as a measurement.
  const std::pair<std::optional<int>, LatencyLevel> cases[] = {
      {std::nullopt, LatencyLevel::unknown}, {0, LatencyLevel::unknown}, {1, LatencyLevel::good},
      {200, LatencyLevel::good},             {201, LatencyLevel::medium}, {400, LatencyLevel::medium},
      {401, LatencyLevel::poor}};
  for (const auto& [ms, level] : cases) EXPECT_EQ(latencyLevelOf(ms), level) << (ms ? *ms : -1);
}

TEST_F(NodeProbeTest, ReadsEveryReplyEntryIntoTheServerList) {
  // Summed over two rounds: (raw + 1) / 2.
  scripted.pingReply = Json::array({entryMs(0), entryMs(1), entryMs(399), entryMs(401), entryMs(801), entryMs(-1),
                                    entryMs(12.9), entryMs("12"), entryMs(1e300), Json{{"error", "dial tcp: refused"}}});
  // Eleven nodes are asked but the reply has ten entries, so the last node has none.
  const QList<ServerNode> list = nodes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
  controller->recordLatency(6, 50);  // a failure drops an older latency
  const QList<std::optional<int>> r = runTask(ping->pingBatch(list));
  // Worked through: 399 gives 400 / 2 = 200, 401 gives 201 and 801 gives 401. The fraction 12.9 is
  // cut to 12 before halving, which makes 6. The -1 would come out as 0 by the same formula, so
  // the sign has to be checked first. A string, a number too large for an integer and a missing
  // `ms` are failures.
  const QList<std::optional<int>> expected = {0, 1, 200, 201, 401, std::nullopt, 6, std::nullopt, std::nullopt,
                                              std::nullopt, std::nullopt};  // 11: beyond the reply's end
  EXPECT_EQ(r, expected);
  EXPECT_EQ(controller->latencyOf(1), 0);  // 0 counts as measured
  EXPECT_EQ(controller->probeRank(node(1)), 0);
  for (qint64 id : {6, 8, 9, 10, 11}) EXPECT_TRUE(controller->failedIds().contains(id)) << id;
  EXPECT_FALSE(controller->latencyOf(6));
  // Nodes that failed must leave the set of running probes as well.
  EXPECT_TRUE(ping->pinging().isEmpty());

  // Replies of the wrong shape: every node failed, nothing thrown.
  for (const Json& bad : {Json("not a list"), Json(nullptr), Json::object(), Json::array({1, "x", nullptr})}) {
    // The last shape is a list whose entries are not objects, so each entry has to be checked, not
    // only the list.
    scripted.pingReply = bad;
    EXPECT_EQ(runTask(ping->pingBatch(nodes({12, 13}))), (QList<std::optional<int>>{std::nullopt, std::nullopt}));
    EXPECT_TRUE(controller->failedIds().contains(12));
  }

  // A failed call changes nothing: earlier results stay.
  scripted.failPing = true;
  // The caller gets no value in either case, but a call that failed says nothing about the node.
  // Node 2 keeps its 1 ms and is not marked as failed.
  EXPECT_EQ(runTask(ping->pingOne(node(2))), std::nullopt);
  EXPECT_EQ(controller->latencyOf(2), 1);
  EXPECT_FALSE(controller->failedIds().contains(2));

  // Not sealed: no call at all.
  ServerNode plain = node(3);
  // `node` returns a copy, so the list's own node 3 stays sealed.
  plain.sealed.reset();
  const int calls = scripted.pingCalls;
  EXPECT_EQ(runTask(ping->pingOne(plain)), std::nullopt);
  EXPECT_EQ(scripted.pingCalls, calls);
}

TEST_F(NodeProbeTest, RunsAtMostTheAskedNumberOfProbesAndStopsOnCancel) {
  // Runs a whole `pingAll` with replies released by hand. At most one probe is let go per round of
  // the event loop, so the calls in flight can pile up to the limit and `maxInFlight` shows the
  // real peak.
  const auto runHeld = [&](QList<ServerNode> list, int concurrency, std::function<bool()> cancel = {}) {
    scripted.maxInFlight = 0;
    QList<std::pair<int, int>> progress;
    // The coroutine refers to locals of this helper; that holds because the loop below does not
    // leave before the task is done.
    TaskProbe<void> all(ping->pingAll(list, concurrency, cancel, [&](int d, int t) { progress << std::pair{d, t}; }));
    while (!all.done()) {
      if (!scripted.held.empty()) scripted.releaseOne(Json::array({entryMs(40)}));
      pumpEvents();
    }
    return progress;
  };
  QList<ServerNode> ten;
  for (qint64 id = 1; id <= 10; ++id) ten << node(id);
  EXPECT_EQ(runHeld(ten, 8).size(), 10);
  EXPECT_EQ(scripted.maxInFlight, 8);
  // A limit of 0 is raised to one. Taken literally, no probe would ever start and the task could
  // not end.
  runHeld(ten, 0);
  EXPECT_EQ(scripted.maxInFlight, 1);
  runHeld(ten.mid(0, 3), 8);
  EXPECT_EQ(scripted.maxInFlight, 3);

  QList<ServerNode> unsealed = ten;
  for (ServerNode& n : unsealed) n.sealed.reset();
  // Unsealed nodes are left out altogether and do not count as progress either.
  EXPECT_TRUE(runHeld(unsealed, 8).isEmpty());

  // Cancelled after four: the probes already running end, no new one starts.
  const int calls = scripted.pingCalls;
  int done = 0;
  // With two probes at a time, one other may still be running when the fourth ends. The count
  // therefore stops at 4 or 5, and each probe that was started is also reported.
  TaskProbe<void> cancelled(ping->pingAll(ten, 2, [&] { return done >= 4; }, [&](int d, int) { done = d; }));
  while (!cancelled.done()) {
    if (!scripted.held.empty()) scripted.releaseOne(Json::array({entryMs(40)}));
    pumpEvents();
  }
  EXPECT_GE(done, 4);
  EXPECT_LE(done, 5);
  EXPECT_EQ(scripted.pingCalls - calls, done);
}

TEST_F(NodeProbeTest, BuildsProbeOutboundsAndTheBaseConfiguration) {
  ServerNode n = node(13);
  // A null version falls back to 1 in the outbound, while `e` and `c` are passed on as they are.
  n.sealed = Json{{"v", nullptr}, {"e", "E"}, {"c", "C"}};
  EXPECT_EQ(JsonText::compact(NodePingService::outboundFor(n, "ping-")),
            R"({"type":"sealed","tag":"ping-13","node_id":13,"v":1,"e":"E","c":"C"})");
  ServerNode copy = n;
  // A copy has its own negative id, which goes into the tag, hence the double dash in
  // "speedtest--7". The `node_id` stays that of the source node 13, and the override address is
  // added at the end.
  copy.id = -7;
  copy.sourceNodeId = 13;
  copy.addressOverride = "104.16.0.7";
  EXPECT_EQ(JsonText::compact(NodePingService::outboundFor(copy, "speedtest-")),
            R"({"type":"sealed","tag":"speedtest--7","node_id":13,"v":1,"e":"E","c":"C","address_override":"104.16.0.7"})");

  // Only what a probe needs survives: the DNS servers with `final`, and the route's default
  // resolver. The null `strategy`, the unknown `x` and the rules are dropped, the log is switched
  // off and the outbounds are replaced by a single direct one.
  baseConfig = R"({"log":{"level":"info"},"dns":{"servers":[{"tag":"a"}],"final":"a","strategy":null,"x":1},
                  "route":{"default_domain_resolver":"a","rules":[]},"outbounds":[{"type":"vless"}]})";
  EXPECT_EQ(ping->baseConfigJson(),
            R"({"log":{"disabled":true},"dns":{"servers":[{"tag":"a"}],"final":"a"},"outbounds":[{"type":"direct","tag":"direct"}],"route":{"default_domain_resolver":"a"}})");
  // A base without usable DNS servers gives no configuration at all rather than a partial one, and
  // so does text that is not a JSON object.
  for (const char* bad : {R"({"dns":{"servers":[]}})", R"({"dns":[]})", "{not json", "[]", ""}) {
    baseConfig = QString::fromLatin1(bad);
    EXPECT_EQ(ping->baseConfigJson(), "") << bad;
  }
  baseConfig.reset();
  scripted.pingReply = Json::array({entryMs(10)});
  runTask(ping->pingOne(node(1)));
  EXPECT_EQ(scripted.configs.last(), "");  // still sent, empty
}

TEST_F(NodeProbeTest, SpeedResultsAreTripledAndOnlySuccessesKept) {
  NodeSpeedService speed(&scripted);
  const auto r = runTask(speed.testNode(node(1)));
  ASSERT_TRUE(r);
  // Three times the rate the channel reported, both in the returned result and in the stored one.
  EXPECT_EQ(r->speed, 3'000'000);
  EXPECT_FALSE(r->error);
  EXPECT_EQ(speed.results().value(1).speed, 3'000'000);
  EXPECT_FALSE(speed.testing());

  scripted.speedReply = Json{{"speed_bps", 0}, {"error", "timeout"}};
  const auto zero = runTask(speed.testNode(node(2)));
  // A well-formed reply with speed 0 is returned with its error, but it is not stored.
  EXPECT_EQ(zero->speed, 0);
  EXPECT_EQ(zero->error, "timeout");
  EXPECT_FALSE(speed.results().contains(2));

  // A speed that is text or too large, an error that is not text, and a reply that is no object
  // count as unreadable. They give -1, which keeps them apart from the 0 of a test that ran and
  // failed.
  for (const Json& bad : {Json{{"speed_bps", "1000"}}, Json{{"speed_bps", 5}, {"error", 3}}, Json("text"),
                          Json{{"speed_bps", 1e300}}}) {
    scripted.speedReply = bad;
    const auto broken = runTask(speed.run(node(3), "http://127.0.0.1:1/"));
    EXPECT_EQ(broken.speed, -1) << bad.dump();
    EXPECT_TRUE(broken.error) << bad.dump();
  }
  scripted.speedReply = nullptr;
  EXPECT_EQ(runTask(speed.run(node(3), "u")).error, "null response");

  // One test at a time; a sign-out while it runs keeps its result out.
  scripted.speedReply = "hold";
  TaskProbe<std::optional<NodeSpeedService::SpeedResult>> first(speed.testNode(node(4)));
  EXPECT_EQ(speed.testing(), 4);
  // Refused with no value while node 4 is being tested; the running test goes on.
  EXPECT_FALSE(runTask(speed.testNode(node(5))));
  speed.reset();
  // The reply arrives after the reset. The first call still has to finish, but its result belongs
  // to the earlier session and is not stored.
  scripted.releaseOne(Json{{"speed_bps", 10}});
  ASSERT_TRUE(detail::spinUntil([&] { return first.done(); }, 5000));
  EXPECT_TRUE(speed.results().isEmpty());
  EXPECT_FALSE(speed.testing());
}

// Through the host: the stand-in core connects to the nodes' loopback listeners.
class HostProbeTest : public ServerListFixture {
 protected:
  void SetUp() override {
    ServerListFixture::SetUp();
    vosk::testing::SetEnv("VOSK_SIM_SPEED_STALL_MS", "300");
    // JP nodes 1, 10, 28 listen; 19 is dead (its port was free a moment ago).
    for (qint64 id : {1, 10, 28}) {
      auto server = std::make_unique<QTcpServer>();
      ASSERT_TRUE(server->listen(QHostAddress::LocalHost, 0));
      // Ids start at 1 and the list at 0. The ports have to be in place before the refresh below,
      // which is when the controller reads the nodes.
      providerNodes()[size_t(id - 1)]["port"] = server->serverPort();
      // A listener has to stay alive for its node to answer. Nothing needs to accept: the system
      // completes the handshake for a listening socket by itself.
      listeners.push_back(std::move(server));
    }
    {
      // Listening and closing at once yields a port number that very likely refuses connections.
      // The braces matter, since the socket has to be gone before the probes start.
      QTcpServer gone;
      ASSERT_TRUE(gone.listen(QHostAddress::LocalHost, 0));
      providerNodes()[18]["port"] = gone.serverPort();
    }
    runTask(controller->refresh());
    NodePingService::Dependencies deps;
    deps.servers = controller.get();
    deps.channel = &probes;
    ping = std::make_unique<NodePingService>(std::move(deps));
  }
  void TearDown() override {
    // The environment belongs to the whole process and would otherwise carry the short limit into
    // later tests.
    vosk::testing::SetEnv("VOSK_SIM_SPEED_STALL_MS", "");
    ServerListFixture::TearDown();
  }
  ServerNode node(qint64 id) const {
    for (const ServerNode& n : controller->nodes())
      if (n.id == id) return n;
    return {};
  }

  PluginHost host;
  // Built from `host`, so it has to be declared after it; it is then also destroyed first.
  HostProbeChannel probes{host.app()};
  std::vector<std::unique_ptr<QTcpServer>> listeners;
  std::unique_ptr<NodePingService> ping;
};

TEST_F(HostProbeTest, PingsTheCountrysNodesThroughTheCore) {
  const auto groups = controller->nodesByCountry();
  ASSERT_EQ(groups[0].code, "JP");
  QList<std::pair<int, int>> progress;
  runTask(ping->pingAll(groups[0].nodes, 8, {}, [&](int d, int t) { progress << std::pair{d, t}; }));
  EXPECT_EQ(progress.size(), 4);
  EXPECT_EQ(progress.last(), (std::pair<int, int>{4, 4}));
  for (qint64 id : {1, 10, 28}) {
    ASSERT_TRUE(controller->latencyOf(id)) << id;
    EXPECT_GE(*controller->latencyOf(id), 1);
  }
  EXPECT_TRUE(controller->failedIds().contains(19));
  QList<qint64> order;
  // Grouped again because `groups` was taken before the probes. The node that failed now stands
  // last in its country.
  const auto sorted = controller->nodesByCountry();
  for (const ServerNode& n : sorted[0].nodes) order << n.id;
  EXPECT_EQ(order.last(), 19);

  // An optimized copy dials its override address (nothing listens on 127.0.0.2).
  ServerNode copy = node(1);
  copy.id = -3;
  copy.sourceNodeId = 1;
  copy.addressOverride = "127.0.0.2";
  EXPECT_EQ(runTask(ping->pingOne(copy)), std::nullopt);
  // The same copy answers once the override points to where its port listens. The failure above
  // therefore came from the override address and not from the copy.
  copy.addressOverride = "127.0.0.1";
  EXPECT_TRUE(runTask(ping->pingOne(copy)));
}

TEST_F(HostProbeTest, SpeedTestDownloadsFromALoopbackUrlAndEndsAStalledOne) {
  NodeSpeedService speed(&probes);
  LoopbackDownload http(2'000'000);
  ASSERT_TRUE(http.listening());
  const auto r = runTask(speed.run(node(1), http.url()));
  EXPECT_GT(r.speed, 0);
  // The application counts three times the measured rate, so the result must divide by three
  // whatever the real speed was.
  EXPECT_EQ(r.speed % 3, 0);
  EXPECT_FALSE(r.error);

  // A server that accepts and never answers: the core gives up after its stall limit.
  LoopbackDownload silent(100, LoopbackDownload::Mode::silent);
  // The 20 seconds only cap the test's own wait; the core's much shorter stall limit should end
  // the download long before.
  const auto stalled = runTask(speed.run(node(1), silent.url()), 20'000);
  // A stall is a test that ran and failed: speed 0 with a reason, not the -1 of an unreadable
  // reply.
  EXPECT_EQ(stalled.speed, 0);
  ASSERT_TRUE(stalled.error);
  EXPECT_TRUE(stalled.error->contains("stalled")) << stalled.error->toStdString();
}

}  // namespace
