// The services as the production binding connects them, after a real boot against the local
// provider: the sign-out sweep, the heartbeat's country, the region detection behind a tunnel,
// a forced server switch and the home tab's full refresh.
#include "app/binding/tests/boot_steps_fixture.h"

#include "app/foundation/session_controller.h"
#include "app/nodes/server_list_controller.h"
#include "app/service/data/activity_service.h"
#include "app/service/data/checkin_service.h"
#include "app/service/data/event_service.h"
#include "app/service/data/notice_service.h"
#include "app/service/data/ticket_service.h"
#include "app/service/device/heartbeat_scheduler.h"
#include "app/shell/home/home_controller.h"
#include "app/vpn/tests/vpn_test_hosts.h"
#include "app/vpn/vpn_session_controller.h"
#include "runner/core/tests/plugin_harness.h"
#include "sim/common/sealed_payload.h"
#include "sim/provider/routes/accounts.h"
#include "sim/provider/routes/event_routes.h"

namespace vosk::test {
namespace {

// One token for the provider, the secure store, the session and the pushed events, so that they
// all mean the same account.
constexpr const char* kToken = "tok-bound";

// Boots the bound services against the provider while the VPN side ends at a scripted host. A test
// drives the client through its services, then reads the effects from the provider's request
// counts, the host's recorded calls or the stores.
class BoundServicesTest : public BootStepsTest {
 protected:
  // The client's VPN channels end at a host the test scripts.
  QtChannels channels;
  // Built from the channels' host end, so it must stay declared after them: members are
  // initialized in order of declaration.
  FakeVpnHost vpnHost{channels.host()};

  // Done in the constructor because the messenger has to be in place before SetUp() connects the
  // services. Just two calls are answered by themselves. A "start" stays pending, which lets the
  // tests wait for it and read its arguments.
  BoundServicesTest() {
    hostMessenger = channels.app();
    vpnHost.autoReply("setup", EncodableValue(true));
    // The host names the provider's own default key, so both ends agree on which one is in use.
    vpnHost.autoReply("getSealKeyId", EncodableValue(std::string(sim::kDefaultSealKeyId)));
  }

  template <typename T>
  T& bound() {
    // Throws on a missing service, since the result is a reference and GoogleTest's ASSERT macros
    // can't be used in a function that returns a value.
    T* service = ServiceRegistry::instance().find<T>();
    if (!service) throw std::logic_error("not registered");
    return *service;
  }

  // A remembered sign-in of the demo account, then the boot to the tab shell.
  void bootSignedIn() {
    // The sign-in has three sides that must agree: the provider accepts the token, the secure
    // store remembers it and the running session holds it. The ASSERTs only leave this helper, so
    // callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_TRUE(sim::Accounts::bindDemoToken(server, QString::fromLatin1(kToken)));
    runTask(secure->saveToken(QString::fromLatin1(kToken)));
    auto& session = bound<SessionController>();
    session.setAuthData(QString::fromLatin1(kToken));
    session.setLoggedIn(true);
    bootOnce();
    ASSERT_EQ(ui.replaced, QStringList{"/shell"});
  }
  void bootOnce() {
    BootOrchestrator orchestrator(steps.get());
    boot(orchestrator);
    ASSERT_FALSE(orchestrator.failed()) << orchestrator.errorSummary().toStdString();
    // Lets requests that are still under way finish, so that a count taken afterwards doesn't grow
    // from the boot's own traffic.
    settleExchanges();
  }
  template <typename T>
  void drive(QCoro::Task<T> task) {
    // The probe holds the task while the clock is moved on between requests. Waiting without
    // moving it could hang on a timer of the fake clock.
    TaskProbe<T> probe(std::move(task));
    driveBetweenRequests(clock, [&] { return probe.done(); }, 100);
    ASSERT_TRUE(probe.done());
  }
  void connectVpn() {
    // The status comes from the host, as if the tunnel had just come up. The wait is for the
    // controller to have taken it in, since services ask the controller and not the host.
    vpnHost.sendStatus("connected");
    ASSERT_TRUE(driveBetweenRequests(
        clock, [&] { return bound<VpnSessionController>().status() == VpnStatus::connected; }, 100));
  }
  // Needs a device that has registered, so call it after a boot.
  nlohmann::json lastHeartbeat() const { return server.devices().front().lastHeartbeat; }
};

TEST_F(BoundServicesTest, SignOutResetsEveryPerAccountServiceAndEndsTheEventBatch) {
  ASSERT_NO_FATAL_FAILURE(bootSignedIn());
  drive(bound<NoticeService>().refresh());
  drive(bound<CheckinService>().refresh());
  drive(bound<ActivityService>().refresh());
  drive(bound<TicketService>().refresh());
  ASSERT_TRUE(bound<NoticeService>().loaded());
  ASSERT_TRUE(bound<CheckinService>().loaded());
  ASSERT_TRUE(bound<ActivityService>().loaded());
  // Put straight into the store, so that there is something for the sign-out to wipe.
  runTask(local->write(QString::fromLatin1(TicketService::kSeenKey), QStringLiteral("{\"7\":1700000000000}")));

  // The service signs this device out; the events behind that one belong to the old account.
  sim::EventRoutes::pushToAccount(server, kToken, "device_kicked");
  const long long last = sim::EventRoutes::pushToAccount(server, kToken, "notice_pushed");
  // Taken after the refreshes above, so that any further load must come from the poll.
  const int noticeLoads = server.countRequests(QStringLiteral("/api/v1/app/notice/fetch"));
  drive(bound<EventService>().poll());
  settleExchanges();

  EXPECT_FALSE(bound<SessionController>().loggedIn());
  EXPECT_EQ(server.countRequests(QStringLiteral("/api/v1/app/notice/fetch")), noticeLoads)
      << "the batch went on after the sign-out";
  // The position stays before the second event, which shows that the batch stopped there instead
  // of skipping over it.
  EXPECT_LT(bound<EventService>().sinceId(), last);
  EXPECT_FALSE(bound<NoticeService>().loaded());
  EXPECT_TRUE(bound<NoticeService>().notices().isEmpty());
  EXPECT_FALSE(bound<CheckinService>().loaded());
  EXPECT_FALSE(bound<ActivityService>().loaded());
  EXPECT_TRUE(bound<TicketService>().tickets().isEmpty());
  EXPECT_TRUE(bound<TicketService>().seenMap().isEmpty());
  EXPECT_TRUE(local->readString(QString::fromLatin1(TicketService::kSeenKey)).isEmpty());
}

TEST_F(BoundServicesTest, HeartbeatsCarryTheDeviceCountryAndApplyTheOneTheServiceForces) {
  bootOnce();
  // The boot's own beat, after the region detection (the site saw the client in Japan).
  ASSERT_FALSE(server.devices().isEmpty());
  EXPECT_EQ(lastHeartbeat().value("country", ""), "JP");
  EXPECT_EQ(lastHeartbeat().value("country_source", ""), "ip");

  // A leading space and lower case on purpose: " de" has to arrive as "DE" in the region service
  // and in the store.
  server.setCountryOverride(QStringLiteral(" de"));
  drive(bound<HeartbeatScheduler>().run());
  // The forced country comes back with the answer to this beat, so the beat itself still carried
  // the old one. The next beat is the first to send "DE".
  EXPECT_EQ(lastHeartbeat().value("country", ""), "JP");
  auto& regions = bound<RegionService>();
  // Gives up after five seconds of real time. The result isn't checked here because the
  // expectations below report a country that didn't arrive.
  driveBetweenRequests(clock, [&] { return regions.source() == "override"; }, 100, 10, 5'000);
  EXPECT_EQ(regions.deviceCountry(), std::optional<QString>("DE"));
  EXPECT_EQ(regions.source(), "override");
  EXPECT_EQ(local->readString(QStringLiteral("device.country_override")), "DE");

  drive(bound<HeartbeatScheduler>().run());
  EXPECT_EQ(lastHeartbeat().value("country", ""), "DE");
  EXPECT_EQ(lastHeartbeat().value("country_source", ""), "override");
}

TEST_F(BoundServicesTest, TheBootTrustsTheAddressTheServiceSawOnlyWithoutATunnel) {
  // The site saw the client in Japan: through a tunnel that is the node's country, not ours.
  ASSERT_NO_FATAL_FAILURE(connectVpn());
  bootOnce();
  auto& regions = bound<RegionService>();
  EXPECT_NE(regions.source(), "ip");
  EXPECT_NE(local->readString(QStringLiteral("device.country")), "JP");

  // The second boot waits until the controller has seen the stop. Otherwise it could still count
  // as running through the tunnel and ignore the address again.
  vpnHost.sendStatus("stopped");
  ASSERT_TRUE(driveBetweenRequests(
      clock, [&] { return bound<VpnSessionController>().status() != VpnStatus::connected; }, 100));
  bootOnce();
  EXPECT_EQ(regions.source(), "ip");
  EXPECT_EQ(local->readString(QStringLiteral("device.country")), "JP");
}

TEST_F(BoundServicesTest, AForcedServerSwitchReconnectsToTheNamedNode) {
  ASSERT_NO_FATAL_FAILURE(bootSignedIn());
  auto& servers = bound<ServerListController>();
  drive(servers.refresh());
  // The test switches to the second node, so a list with fewer than two would make at(1) read past
  // its end.
  ASSERT_GE(servers.nodes().size(), 2);
  ASSERT_NO_FATAL_FAILURE(connectVpn());
  const qint64 target = servers.nodes().at(1).id;

  sim::EventRoutes::pushToAccount(server, kToken, "force_switch_server", {{"server_id", target}});
  drive(bound<EventService>().poll());
  // The switch is finished as far as the host can see once a start is waiting. It isn't answered,
  // so the call stays there to be examined.
  ASSERT_TRUE(driveBetweenRequests(clock, [&] { return vpnHost.pending("start") > 0; }, 100))
      << "stops " << vpnHost.count("stop") << ", status " << bound<VpnSessionController>().statusName().toStdString();
  // The old tunnel is stopped once, not once for the event and again for the new connection.
  EXPECT_EQ(vpnHost.count("stop"), 1);
  const auto& start = std::get<EncodableMap>(vpnHost.last("start")->arguments);
  // Checked on both sides: the host is told the target node, and the server list shows it as
  // selected.
  EXPECT_EQ(vosk::testing::IntAt(start.at(EncodableValue("userSettings")), "serverId"), target);
  ASSERT_TRUE(servers.selectedNode());
  EXPECT_EQ(servers.selectedNode()->id, target);
}

TEST_F(BoundServicesTest, TheTunnelRoutesEveryEndpointOfTheServiceAroundItself) {
  ASSERT_NO_FATAL_FAILURE(bootSignedIn());
  drive(bound<ServerListController>().refresh());
  // The connection can't finish before the host answers the start, so it is kept in a probe while
  // the test reads the configuration that was sent.
  TaskProbe<void> connecting(bound<VpnSessionController>().connectGuarded());
  ASSERT_TRUE(driveBetweenRequests(clock, [&] { return vpnHost.pending("start") > 0; }, 100));
  const auto config = nlohmann::json::parse(vosk::testing::StringAt(vpnHost.last("start")->arguments, "configJson"));
  // The rule is expected in first place, so one put further down fails the check even with the
  // right hosts in it.
  const nlohmann::json& direct = config["route"]["rules"][0];
  ASSERT_EQ(direct.value("outbound", ""), "direct") << direct.dump();
  const auto domains = direct.value("domain", std::vector<std::string>{});
  // The built-in endpoint set: the relay host, the two edge hosts (the first is the default).
  for (const char* host : {"relay.voskvpn-infra.example", "edge.voskvpn.example", "edge2.voskvpn.example"})
    EXPECT_NE(std::find(domains.begin(), domains.end(), host), domains.end()) << host << " in " << direct.dump();
  // A /32 covers a single address, so only the provider's own loopback address goes around the
  // tunnel here and not the whole range.
  EXPECT_EQ(direct.value("ip_cidr", std::vector<std::string>{}), std::vector<std::string>{"127.0.0.1/32"})
      << "the API base's address";
  // Answers the call that was held open, so that the connection isn't left waiting when the test
  // ends.
  vpnHost.reply("start");
}

TEST_F(BoundServicesTest, TheHomeTabsFullRefreshReloadsTheCoreConfiguration) {
  ASSERT_NO_FATAL_FAILURE(bootSignedIn());
  // The boot may have fetched the configuration already, so the check is for one more fetch than
  // before and not for a fixed number.
  const int fetches = server.countRequests(QStringLiteral("/api/v1/app/core-config/fetch"));
  HomeController home(&bound<AppLifecycle>());
  drive(home.refreshAll(true));
  EXPECT_EQ(server.countRequests(QStringLiteral("/api/v1/app/core-config/fetch")), fetches + 1);
}

}  // namespace
}  // namespace vosk::test
