// The running client's connect press, bound as the application binds it: the connect checks,
// the session controller with its connect flow, the bridge, the host's VpnPlugin and the
// stand-in core, against the local provider's node list, in system-proxy mode.
#include <QDir>
#include <QHostAddress>
#include <QTcpServer>

#include "app/binding/tests/binding_fixture.h"
#include "app/binding/tests/proxy_connect_setup.h"
#include "app/foundation/build_settings.h"
#include "app/foundation/session_controller.h"
#include "app/service/tests/loopback_clock.h"
#include "app/service/data/background_ports.h"
#include "app/service/data/connect_preflight_port.h"
#include "app/vpn/tests/vpn_test_hosts.h"
#include "app/vpn/vpn_bridge.h"
#include "app/vpn/vpn_session_controller.h"
#include "app/vpn/vpn_settings.h"
#include "runner/core/tests/plugin_harness.h"

namespace vosk::test {
namespace {

using vosk::testing::PluginHarness;

class ConnectButtonTest : public BindingFixture {
 protected:
  void SetUp() override {
    // Not the production flavor: the endpoint is the provider's, no resolution race.
    start(AppFlavor::dev);
    ASSERT_TRUE(settings.apply(server, dirs.root()));
    VpnBridge::forgetSetup();
    clock.setWallMs(QDateTime::currentMSecsSinceEpoch());
  }
  void TearDown() override {
    if (auto* vpn = ServiceRegistry::instance().find<VpnSessionController>();
        vpn && host && host->coreState() != "idle") {
      TaskProbe<void> stop(vpn->bridge().stop());
      detail::spinUntil([&] { return stop.done(); }, 20'000);
    }
    settleExchanges();
    BindingFixture::TearDown();
    host.reset();
    VpnBridge::forgetSetup();
  }
  static bool spin(const std::function<bool()>& done) { return detail::spinUntil(done, 20'000); }
  LoopbackSettings settings;
  std::unique_ptr<PluginHost> host;
};

TEST_F(ConnectButtonTest, APressConnectsThroughTheHostAndADisconnectRestoresTheProxy) {
  host = std::make_unique<PluginHost>();
  host->setLiveProxy(PluginHarness::UsersSettings());
  binding = std::make_unique<AppBinding>(local.get(), secure.get());
  binding->setMessenger(host->app());
  binding->setConnectivityWatcher(&watcher);
  binding->dependencies(ServiceRegistry::instance());
  host->firstMonitorCycle();
  auto& registry = ServiceRegistry::instance();
  auto* session = registry.find<SessionController>();
  ASSERT_TRUE(sim::Accounts::bindDemoToken(server, QStringLiteral("tok-1")));
  session->setAuthData("tok-1");
  session->setLoggedIn(true);
  auto* vpn = registry.find<VpnSessionController>();
  ASSERT_NE(vpn, nullptr);
  const int port = prepareProxyConnect(registry);

  // The home page's connect button goes through the connect checks to the session controller.
  auto* checks = registry.find<ConnectPreflightPort>();
  ASSERT_NE(checks, nullptr);
  ASSERT_TRUE(checks->vpnIdle());
  TaskProbe<void> press(checks->preflight());
  // The provider's nodes answer no probe here: the checks ask to try further countries and then
  // to connect the selected node anyway; the user says yes to each.
  ASSERT_TRUE(spin([&] {
    while (ui.completeConfirm(true)) {
    }
    return host->coreState() == "started";
  })) << ui.toastTexts().join('|').toStdString() << " status=" << vpn->statusName().toStdString();
  ASSERT_TRUE(spin([&] { return press.done(); }));
  host->nextMonitorCycle();
  ASSERT_TRUE(spin([&] { return vpn->status() == VpnStatus::connected; }));
  EXPECT_EQ(host->liveProxy(), PluginHarness::OurProxy(port));
  ASSERT_TRUE(spin([&] { return server.connectionReports().size() == 1; }));
  EXPECT_EQ(server.connectionReports()[0]["result"], "connected");

  TaskProbe<void> stop(vpn->toggle());
  ASSERT_TRUE(spin([&] { return stop.done(); }));
  EXPECT_EQ(host->liveProxy(), PluginHarness::UsersSettings());
}

}  // namespace
}  // namespace vosk::test
