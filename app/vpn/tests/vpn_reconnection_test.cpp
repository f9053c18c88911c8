// The reactions that end or renew a running connection by themselves: the automatic disconnect
// (grace, deferral while traffic flows, only the freshly loaded record decides), stack changes
// (debounce, quiet time, plan change, preference reset, node switch) and the optimized-node
// failover, on the fake clock over the fake host.
#include <gtest/gtest.h>

#include "app/vpn/tests/vpn_reaction_fixture.h"
#include "app/vpn/vpn_reconnection.h"
#include "runner/core/tests/plugin_harness.h"

namespace vosk::test {
namespace {

Subscription subscription(qint64 expiredAtSec, qint64 used = 0, qint64 allowance = 0) {
  Subscription s;
  s.expiredAt = expiredAtSec;
  s.u = used;
  s.transferEnable = allowance;
  return s;
}

class ReconnectionTest : public ReactionFixture {
 protected:
  ReconnectionTest() { nodes_.selected = 42; }
  VpnReconnection& reconnection() { return reactions_->reconnection(); }
  qint64 nowSec() const { return clock_.nowMs() / 1000; }
  // The subscription record changes to `value`; the refresh then loads `refreshed`.
  void subscriptionBecomes(const Subscription& value, std::optional<Subscription> refreshed) {
    subscription_ = std::make_shared<const Subscription>(value);
    refreshed_ = refreshed;
    reconnection().onSubscription();
    pumpEvents();
  }
  // The bridge is asked to stop, and the host confirms it.
  bool stopped() {
    if (!waitFor([&] { return host_.count("stop") > 0; })) return false;
    host_.sendStatus("stopped");
    clock_.advance(600);
    return waitFor([&] { return controller_->status() == VpnStatus::disconnected; });
  }
  void networkBecomes(NetworkStack stack) {
    prober_.next = stack;
    runTask(prober_.probe());
    pumpEvents();
  }
  // Connected past the quiet time to the selected node 42, which only IPv6 reaches, when the
  // network loses IPv6.
  void connectedToAnIpv6NodeWhenIpv6Goes() {
    nodes_.list[0].ingressV4 = false;
    nodes_.list[0].ingressV6 = true;
    networkBecomes(NetworkStack::dual);
    make();
    connectFully();
    clock_.advance(11'000);
    networkBecomes(NetworkStack::v4Only);
  }
};

TEST_F(ReconnectionTest, AnExpiredSubscriptionDisconnectsAfterTheGraceOnceTheRefreshConfirmsIt) {
  make();
  connectFully();
  // Inside the 60 s grace: nothing, not even a refresh.
  subscriptionBecomes(subscription(nowSec() - 30), std::nullopt);
  EXPECT_EQ(subscriptionRefreshes_, 0);
  // Past it: the refresh loads a new record that is still expired.
  subscriptionBecomes(subscription(nowSec() - 61), subscription(nowSec() - 61));
  EXPECT_EQ(subscriptionRefreshes_, 1);
  ASSERT_TRUE(stopped());
  EXPECT_EQ(toasts(), QStringList{"vpn.auto_disconnect.expired"});
  EXPECT_TRUE(reporter_.reports.filter("session_drop").isEmpty()) << "our own disconnect";
}

TEST_F(ReconnectionTest, OnlyTheRecordOfTheLatestRefreshDecides) {
  make();
  connectFully();
  // The refresh failed (the record stays): deferred.
  subscriptionBecomes(subscription(nowSec() - 3600), std::nullopt);
  EXPECT_EQ(subscriptionRefreshes_, 1);
  // The user just renewed: the refreshed record is not expired, the connection stays.
  subscriptionBecomes(subscription(nowSec() - 3600), subscription(nowSec() + 30 * 86400));
  EXPECT_EQ(subscriptionRefreshes_, 2);
  clock_.advance(1'000);
  pumpEvents();
  EXPECT_EQ(host_.count("stop"), 0);
  EXPECT_EQ(controller_->status(), VpnStatus::connected);
  EXPECT_TRUE(toasts().isEmpty());
}

TEST_F(ReconnectionTest, DepletedTrafficDisconnectsButNotWhileTrafficArrives) {
  make();
  connectFully();
  EXPECT_FALSE(VpnReconnection::depleted(subscription(0, 10, 0))) << "no allowance: never depleted";
  host_.sendTraffic(vosk::testing::Map({{"down", EncodableValue(int32_t{500})}, {"downSpeed", EncodableValue(int32_t{50})}}));
  pumpEvents();
  clock_.advance(10'000);
  subscriptionBecomes(subscription(0, 100, 100), subscription(0, 100, 100));
  EXPECT_EQ(subscriptionRefreshes_, 0) << "traffic 10 s ago: deferred";
  clock_.advance(21'000);  // 31 s without traffic
  subscriptionBecomes(subscription(0, 100, 100), subscription(0, 100, 100));
  ASSERT_TRUE(stopped());
  EXPECT_EQ(toasts(), QStringList{"vpn.auto_disconnect.depleted"});
}

TEST_F(ReconnectionTest, AGainedAddressFamilyReplansAfterTheDebounceAndTheQuietTime) {
  nodes_.list[0].ipv6 = true;
  nodes_.list[0].ingressV6 = true;
  auto& c = make();
  networkBecomes(NetworkStack::v4Only);  // the first probe after start-up
  connectFully();
  EXPECT_EQ(c.currentPlan(), (StackPlan{CoreStack::dual, false}));

  // Within 10 s of the connect: the list refresh only, no reconnect.
  networkBecomes(NetworkStack::dual);
  EXPECT_EQ(nodes_.refreshes, 1) << "a gained family refreshes the list at once";
  clock_.advance(5'000);
  pumpEvents();
  clock_.advance(600);
  pumpEvents();
  EXPECT_EQ(host_.count("stop"), 0);

  // Later: a burst of changes acts once, 5 s after the last, then 600 ms later.
  clock_.advance(10'000);
  networkBecomes(NetworkStack::v4Only);
  clock_.advance(2'000);
  networkBecomes(NetworkStack::dual);
  clock_.advance(4'999);
  pumpEvents();
  EXPECT_EQ(host_.count("stop"), 0);
  clock_.advance(1);
  pumpEvents();
  clock_.advance(600);
  ASSERT_TRUE(waitFor([&] { return host_.count("stop") == 1; }));
  host_.sendStatus("stopped");
  clock_.advance(600);
  ASSERT_TRUE(waitFor([&] { return host_.pending("start") > 0; }));
  EXPECT_EQ(vosk::testing::StringAt(std::get<EncodableMap>(host_.last("start")->arguments).at(EncodableValue("userSettings")), "ipStack"),
            "dual");
  EXPECT_TRUE(std::get<bool>(std::get<EncodableMap>(std::get<EncodableMap>(host_.last("start")->arguments)
                                                         .at(EncodableValue("userSettings")))
                                 .at(EncodableValue("ipv6"))));
  EXPECT_TRUE(reporter_.reports.filter("drop").isEmpty()) << reporter_.reports.join(',').toStdString();
}

TEST_F(ReconnectionTest, APreferenceTheNetworkCannotCarryFallsBackToAuto) {
  runTask(settings_->setIpStack(VpnIpStack::v6));
  networkBecomes(NetworkStack::dual);
  make();
  networkBecomes(NetworkStack::v4Only);
  pumpEvents();
  EXPECT_EQ(settings_->ipStack(), VpnIpStack::auto_);
  EXPECT_EQ(storage_->readString(QStringLiteral("vpn.ip_stack")), "auto");
}

TEST_F(ReconnectionTest, ANodeUnreachableOnTheNewStackIsSwitchedOrKept) {
  connectedToAnIpv6NodeWhenIpv6Goes();
  clock_.advance(5'000);
  pumpEvents();
  clock_.advance(600);
  pumpEvents();
  EXPECT_EQ(nodes_.selects, QList<qint64>{43});
  EXPECT_EQ(toasts(), QStringList{"vpn.stack_switch.fallback"});
  ASSERT_TRUE(waitFor([&] { return host_.count("stop") == 1; })) << "the new node is connected";
}

TEST_F(ReconnectionTest, WithoutAReachableNodeTheSessionIsKept) {
  nodes_.list = {makeNode(42)};
  connectedToAnIpv6NodeWhenIpv6Goes();
  clock_.advance(5'600);
  pumpEvents();
  EXPECT_EQ(toasts(), QStringList{"vpn.stack_switch.unreachable"});
  EXPECT_EQ(host_.count("stop"), 0);
  EXPECT_EQ(controller_->status(), VpnStatus::connected);
}

TEST_F(ReconnectionTest, AFailedOptimizedCopyGivesWayToAnotherCopyOrThePlainNode) {
  ServerNode copyA = makeNode(-1, QStringLiteral("JP"));
  copyA.sourceNodeId = 42;
  copyA.addressOverride = QStringLiteral("203.0.113.9");
  ServerNode copyB = makeNode(-2, QStringLiteral("JP"));
  copyB.sourceNodeId = 42;
  nodes_.list = {makeNode(42, QStringLiteral("JP")), copyA, copyB};
  nodes_.selected = -1;
  // The optimizer forgets the failed address: the list comes back without that copy.
  nodes_.afterReinject = QList<ServerNode>{makeNode(42, QStringLiteral("JP")), copyB};
  make();
  reactions_->reconnection().optimizedNodeFailover();
  EXPECT_EQ(nodes_.reinjects, 1);
  EXPECT_EQ(nodes_.selects, QList<qint64>{-2});
  ASSERT_TRUE(waitFor([&] { return host_.count("stop") == 1; })) << "and connected";
  EXPECT_TRUE(toasts().isEmpty());

  // No copy left: the plain node, and the user told.
  nodes_.list = {makeNode(42, QStringLiteral("JP")), copyA};
  nodes_.afterReinject = QList<ServerNode>{makeNode(42, QStringLiteral("JP")), copyA};
  nodes_.afterReinject->last().sealed.reset();
  nodes_.selects.clear();
  nodes_.selected = -1;
  reactions_->reconnection().optimizedNodeFailover();
  EXPECT_EQ(nodes_.selects, QList<qint64>{42});
  EXPECT_EQ(toasts(), QStringList{"vpn.optimized_node_failed"});
}

}  // namespace
}  // namespace vosk::test
