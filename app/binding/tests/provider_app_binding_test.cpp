// The initial binding against the local provider server's settings, on a private data folder.
#include "app/binding/app_binding.h"
#include "app/referral/links/deep_link_controller.h"
#include "app/foundation/app_lifecycle.h"
#include "app/binding/tests/binding_fixture.h"
#include "app/account/auth_api.h"
#include "app/account/auth_repository.h"
#include "app/account/auth_session.h"
#include "app/account/credentials_store.h"
#include "app/account/invite_api.h"
#include "app/binding/partner_routing_flag.h"
#include "app/foundation/app_config.h"
#include "app/foundation/app_settings.h"
#include "app/foundation/diagnostics_service.h"
#include "app/foundation/local_notifier.h"
#include "app/foundation/local_storage.h"
#include "app/foundation/network_monitor.h"
#include "app/foundation/sealed_store.h"
#include "app/foundation/secure_storage.h"
#include "app/foundation/service_registry.h"
#include "app/foundation/session_controller.h"
#include "app/foundation/session_ports.h"
#include "app/foundation/text_lookup.h"
#include "app/nodes/cdn_api.h"
#include "app/nodes/cdn_optimizer.h"
#include "app/service/data/activity_repository.h"
#include "app/service/data/activity_service.h"
#include "app/service/data/checkin_repository.h"
#include "app/service/data/checkin_service.h"
#include "app/service/data/app_config_bundle_service.h"
#include "app/service/data/node_repository.h"
#include "app/service/data/seal_key_store.h"
#include "app/service/data/site_config_service.h"
#include "app/service/data/background_ports.h"
#include "app/service/data/user_api.h"
#include "app/service/data/user_repository.h"
#include "app/service/data/user_service.h"
#include "app/service/device/device_repository.h"
#include "app/service/discovery/endpoint_config.h"
#include "app/service/discovery/endpoint_health.h"
#include "app/service/data/event_service.h"
#include "app/service/device/heartbeat_scheduler.h"
#include "app/service/data/invite_repository.h"
#include "app/service/data/ledger_repository.h"
#include "app/service/discovery/network_stack_prober.h"
#include "app/service/data/notice_repository.h"
#include "app/service/data/notice_service.h"
#include "app/shell/home/home_ports.h"
#include "app/shell/home/notice_dialogs.h"
#include "app/support/tv/tv_push_service.h"
#include "app/nodes/connect_preflight.h"
#include "app/nodes/node_ping_service.h"
#include "app/nodes/node_speed_service.h"
#include "app/nodes/server_list_controller.h"
#include "app/nodes/subscribe_url_api.h"
#include "app/vpn/host_probe_channel.h"
#include "app/service/data/order_repository.h"
#include "app/service/data/plan_api.h"
#include "app/service/service_stack.h"
#include "app/service/transport/transport_error.h"
#include "app/service/data/ticket_repository.h"
#include "app/service/data/ticket_service.h"
#include "app/shell/components/widget_sources.h"
#include "app/shell/home/periodic_app_controller.h"
#include "app/shell/tour/intro_tour.h"
#include "app/shell/update/upgrade_controller.h"
#include "app/vpn/config_bundle_source.h"
#include "app/vpn/core_config_api.h"
#include "app/vpn/core_config_service.h"
#include "app/vpn/region_service.h"
#include "app/vpn/rule_set_api.h"
#include "app/vpn/rule_set_sync.h"
#include "app/vpn/site_region_source.h"
#include "app/vpn/vpn_session_controller.h"
#include "app/vpn/vpn_settings.h"
#include "runner/core/channel/binary_messenger.h"
#include "sim/provider/provider_server.h"
#include "test_support/fake_clock.h"
#include "test_support/fake_connectivity_watcher.h"
#include "test_support/fake_frame_clock.h"
#include "app/store/payment_watcher.h"
#include "app/store/plan_list_controller.h"
#include "app/store/store_purchase_sheets.h"
#include "test_support/fake_ui_host.h"
#include "test_support/task_runner.h"
#include "test_support/temp_app_dirs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vosk::test {
namespace {

// Starts the run in the prod flavor but leaves the binding unbuilt. Each test calls bind() itself,
// because what lies in the stores and in the registry at that moment decides what the binding
// takes over: a stored token, a stored flag, a settings object already registered. A test that
// prepares such state must do so before bind().
class AppBindingTest : public BindingFixture {
 protected:
  void SetUp() override { start(AppFlavor::prod); }
};

// Expands the pack in the order written, so types<LocalStorage, SecureStorage>() gives two
// strings, the one for LocalStorage first. The same type_index name is used as in names(), which
// is what makes the two lists comparable.
template <typename... T>
std::vector<std::string> types() {
  return {std::type_index(typeid(T)).name()...};
}

// Turns the registration order into plain strings, keeping order and duplicates, so that a
// mismatch prints type names instead of opaque type_index values.
std::vector<std::string> names(const std::vector<std::type_index>& order) {
  std::vector<std::string> out;
  for (const auto& t : order) out.push_back(t.name());
  return out;
}

TEST_F(AppBindingTest, RegistersEveryServiceOnceInDependencyOrder) {
  // As the bootstrap does: its stores are registered before the binding runs.
  auto& registry = ServiceRegistry::instance();
  // The registry gets a bare pointer and the fixture keeps the object. That is why this test has
  // to remove both stores itself at the end.
  registry.putExternal<LocalStorage>(local.get());
  registry.putExternal<SecureStorage>(secure.get());
  bind();
  // The list is compared position by position. Registering a further service, dropping one or
  // moving one in the binding needs the same change here. A port has a place of its own even where
  // it leads to an object listed under another type, as VpnDisconnectPort does with the VPN
  // session controller. The two stores head the list although the test, not the binding, put them
  // into the registry.
  const std::vector<std::string> expected = types<
      LocalStorage, SecureStorage, PartnerRoutingFlag, PartnerDirectRoutingPort, DeepLinkController, PendingInvitePort,
      CryptoService, HandshakeClient,
      SessionService, DeviceApiClient, DeviceService, AppLifecycle, NetworkMonitor, LocalNotifier, EndpointConfig, ApiClient,
      ConnectionReporter, PlanApi, DeviceApi, DeviceLogoutPort, CoreConfigApi, DebugLogApi, RuleSetApi,
      UserRepository, UserApi, NodeRepository, OrderRepository, PaymentWatcher,
      AccountResetAt<AccountResetSlot::paymentWatcher>, InviteRepository, NoticeRepository, TicketRepository,
      LedgerRepository, CheckinRepository, ActivityRepository, DeviceRepository, AppSettings, SessionController,
      AuthApi, AuthRepository, AuthSession, InviteApi, CredentialsStore, SiteConfigService, SiteRegionSource, AppConfigBundleService,
      ConfigBundleSource, UserService, NoticeService, AccountResetAt<AccountResetSlot::noticeService>, NoticePopupPort, NoticeDialogs, EventService,
      AccountResetAt<AccountResetSlot::eventService>, DiagnosticsService, CheckinService,
      AccountResetAt<AccountResetSlot::checkinService>, ActivityService, AccountResetAt<AccountResetSlot::activityService>,
      TicketService, AccountResetAt<AccountResetSlot::ticketService>, SealKeyStore, CoreConfigService, CoreConfigPort,
      NetworkStackProber, VpnSettings, RegionService, DeviceRegionPort, PlanListController, PlanCatalog,
      StorePurchaseSheets, PurchaseSheets, HostProbeChannel, SealKeyChannel, NodeProbeChannel, ServerListController,
      AccountResetAt<AccountResetSlot::serverListController>, ServerListPort, NodePingService, NodeSpeedService,
      AccountResetAt<AccountResetSlot::nodeSpeedService>, ConnectPreflight, ConnectPreflightPort, CdnApi, CdnOptimizer,
      SubscribeUrlApi, RuleSetSync, UpgradeController, VpnSessionController, VpnDisconnectPort, VpnSwitchPort,
      PeriodicAppController, HeartbeatScheduler, IntroTour,
      TvPushService, TvPushEntryPort>();
  ASSERT_THAT(names(binding->registered()), ::testing::ElementsAreArray(expected));

  // Same address, not just some store: the binding must go on with the objects it found and not
  // put its own in their place.
  EXPECT_EQ(registry.find<LocalStorage>(), local.get());
  EXPECT_EQ(registry.find<SecureStorage>(), secure.get());
  EXPECT_NE(registry.find<ApiClient>(), nullptr);
  EXPECT_NE(registry.find<HeartbeatScheduler>(), nullptr);
  // The port is looked up under its own type but must be the very one the controller hands out. A
  // second port object would pass a null check and still not belong to this controller.
  EXPECT_EQ(registry.find<VpnDisconnectPort>(), &registry.find<VpnSessionController>()->disconnectPort());
  EXPECT_FALSE(registry.find<NetworkMonitor>()->offline());

  // Taking the binding down takes its registrations with it; the bootstrap's stores stay.
  binding.reset();
  // Three samples from different parts of the list stand for the rest: the transport, the session
  // and the VPN controller.
  EXPECT_FALSE(registry.has<ApiClient>());
  EXPECT_FALSE(registry.has<SessionController>());
  EXPECT_FALSE(registry.has<VpnSessionController>());
  EXPECT_EQ(registry.find<LocalStorage>(), local.get());
  EXPECT_EQ(registry.find<SecureStorage>(), secure.get());
  // The registry is one for the whole process. Left in it, these pointers would outlast the
  // fixture's stores and be found by the next test.
  registry.remove<SecureStorage>();
  registry.remove<LocalStorage>();
}

TEST_F(AppBindingTest, KeepsTheSettingsTheBootstrapRegistered) {
  // A second settings object over the same local store, made before bind() so that the binding
  // meets a registered one.
  AppSettings settings(*local);
  ServiceRegistry::instance().putExternal<AppSettings>(&settings);
  bind();
  EXPECT_EQ(ServiceRegistry::instance().find<AppSettings>(), &settings);
  binding.reset();
  // Still registered after the binding has gone: the binding withdraws what it registered itself,
  // not what it was given.
  EXPECT_EQ(ServiceRegistry::instance().find<AppSettings>(), &settings);
  // The settings object lives on this test's stack, so its entry has to leave the registry before
  // the function returns.
  ServiceRegistry::instance().remove<AppSettings>();
}

TEST_F(AppBindingTest, UnauthorizedClearsARegisteredSessionOnly) {
  // Before the session controller exists the callback changes nothing.
  ASSERT_FALSE(ServiceRegistry::instance().has<SessionController>());
  // The callback is static and is called here with no binding at all, so it has to look the
  // session up at the time of the call and put up with finding none.
  AppBinding::onUnauthorized();

  bind();
  auto* session = ServiceRegistry::instance().find<SessionController>();
  ASSERT_NE(session, nullptr);
  // Both halves of a sign-in are set, the token and the flag, since the callback has to clear
  // both.
  session->setAuthData("tok-1");
  session->setLoggedIn(true);
  AppBinding::onUnauthorized();
  pumpEvents();
  EXPECT_FALSE(session->loggedIn());
  EXPECT_TRUE(session->authData().isEmpty());

  // The bound main client reports a rejected login through the same callback.
  session->setAuthData("tok-2");
  session->setLoggedIn(true);
  // The provider now answers this path with 401, so the second half of the test goes through a
  // real request where the first called the callback directly.
  server.route("/legacy/info", [](sim::RouteContext&) { return sim::RouteReply::error({}, "who are you", 401); },
               sim::RouteOptions{false, false});
  auto* api = ServiceRegistry::instance().find<ApiClient>();
  // A rejected login has two effects: the caller still gets the exception, and the session is
  // signed out. The next check runs without pumping events, so the sign-out must have happened by
  // the time the task ends.
  EXPECT_THROW(runTask(api->post(QStringLiteral("/legacy/info"), Json::object())), TransportError);
  EXPECT_FALSE(session->loggedIn());
}

TEST_F(AppBindingTest, RestoresAStoredSession) {
  // The token has to be in the secure store before bind(), because the session that the binding
  // creates restores itself from there.
  runTask(secure->saveToken(QStringLiteral("tok-stored")));
  bind();
  auto* session = ServiceRegistry::instance().find<SessionController>();
  ASSERT_NE(session, nullptr);
  // The restore is asynchronous. Looking at the session before it is done could find it still
  // signed out.
  runTask(session->restoreDone());
  EXPECT_TRUE(session->loggedIn());
  EXPECT_EQ(session->authData(), "tok-stored");
}

TEST_F(AppBindingTest, ReadsTheStoredPartnerDirectFlag) {
  struct Case {
    // No value means that the key was never written, which is a different case from a stored
    // false.
    std::optional<bool> stored;
    bool expected;
  };
  // The order of the cases matters, since all rounds share one local store and nothing deletes the
  // key. Round one finds no key and reads false, round two writes true and reads true, round three
  // overwrites it with false and reads false. Moved behind another case, the first would read that
  // case's value.
  for (const Case& c : {Case{std::nullopt, false}, Case{true, true}, Case{false, false}}) {
    if (c.stored) runTask(local->write(QStringLiteral("partner.force_direct"), nlohmann::json(*c.stored)));
    bind();
    auto* port = ServiceRegistry::instance().find<PartnerDirectRoutingPort>();
    ASSERT_NE(port, nullptr);
    // The cast holds because the binding registers the flag object itself as the port. The next
    // check confirms it: both types must lead to the same address.
    EXPECT_EQ(static_cast<PartnerRoutingFlag*>(port)->forceDirect(), c.expected);
    EXPECT_EQ(ServiceRegistry::instance().find<PartnerRoutingFlag>(), port);
    // Ends this round's binding so that the next bind() builds a new flag, which reads the store
    // again.
    binding.reset();
  }
}

TEST_F(AppBindingTest, WidgetsFollowTheRoutingModeAndCurrency) {
  // Written before bind(), so that the controller finds a stored mode when it is created.
  runTask(local->write(QString::fromLatin1(VpnSessionController::kRoutingModeKey), QStringLiteral("proxy")));
  bind();
  auto& widgets = WidgetSources::instance();
  auto* vpn = ServiceRegistry::instance().find<VpnSessionController>();
  ASSERT_NE(vpn, nullptr);
  // Compared with the controller's present mode rather than with a fixed text, so the check asks
  // whether the widgets agree with the controller, whichever mode it holds at this moment.
  EXPECT_EQ(widgets.routingMode(), VpnSettings::storedRoutingMode(vpn->routingMode()));
  // Two changes in a row, to smart and back to proxy. A widget source that took the mode just
  // once, at binding time, would miss at least one of them.
  runTask(vpn->setRoutingMode(RoutingMode::smart));
  EXPECT_EQ(widgets.routingMode(), "smart");
  runTask(vpn->setRoutingMode(RoutingMode::proxy));
  EXPECT_EQ(widgets.routingMode(), "proxy");

  auto* site = ServiceRegistry::instance().find<SiteConfigService>();
  // The currency comes from the site configuration, so the service has to fetch it before the
  // widgets can be compared with it.
  runTask(site->refresh());
  // A site that sends no symbol leaves the service's value empty, and the widgets then show their
  // default instead of a blank.
  EXPECT_EQ(widgets.currencySymbol(), site->currencySymbol().isEmpty() ? WidgetSources::kDefaultCurrencySymbol
                                                                       : site->currencySymbol());
}

}  // namespace
}  // namespace vosk::test
