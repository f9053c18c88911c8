/*
 * Builds the application's services in dependency order, publishes them in the ServiceRegistry and
 * takes them down again. In dependencies() each service gets pointers to those made before it, and
 * add() or own() registers it and leaves an undo step in unregister_. The destructor stops the
 * running parts, then plays the undo steps backwards. Where an early service needs a later one, it
 * gets a callback that reads the member when called and has an answer for null. The messenger,
 * window, arguments and outside watcher are read during the build, so they must be set before it.
 */
#include "app/binding/app_binding.h"

#include "app/account/auth_api.h"
#include "app/account/auth_repository.h"
#include "app/account/auth_session.h"
#include "app/account/credentials_store.h"
#include "app/account/invite_api.h"

#include "app/binding/config_bundle_adapter.h"
#include "app/binding/desktop_node_adapter.h"
#include "app/account/profile_links.h"
#include "app/shell/update/upgrade_controller.h"
#include "app/shell/home/periodic_app_controller.h"
#include "app/shell/home/shell_tab_controller.h"
#include "app/shell/tour/intro_tour.h"
#include "app/shell/desktop/desktop_controller.h"
#include "app/binding/device_region_adapter.h"
#include "app/binding/partner_routing_flag.h"
#include "app/binding/site_region_adapter.h"
#include "app/foundation/app_lifecycle.h"
#include "app/foundation/app_settings.h"
#include "app/foundation/clock.h"
#include "app/foundation/detached_task.h"
#include "app/foundation/diagnostics_service.h"
#include "app/foundation/local_notifier.h"
#include "app/foundation/local_storage.h"
#include "app/foundation/network_monitor.h"
#include "app/foundation/qt_connectivity_watcher.h"
#include "app/foundation/secure_storage.h"
#include "app/foundation/secure_storage_secrets.h"
#include "app/foundation/service_registry.h"
#include "app/foundation/session_controller.h"
#include "app/foundation/session_ports.h"
#include "app/nodes/cdn_api.h"
#include "app/foundation/app_config.h"
#include "app/nodes/cdn_optimizer.h"
#include "app/nodes/connect_preflight.h"
#include "app/nodes/node_ping_service.h"
#include "app/nodes/node_speed_service.h"
#include "app/nodes/server_list_controller.h"
#include "app/nodes/subscribe_url_api.h"
#include "app/referral/activity/reward_notice.h"
#include "app/referral/links/deep_link_controller.h"
#include "app/referral/links/deep_link_receiver.h"
#include "app/service/data/activity_repository.h"
#include "app/service/data/activity_service.h"
#include "app/service/data/api_debug_log_api.h"
#include "app/service/data/checkin_repository.h"
#include "app/service/data/checkin_service.h"
#include "app/service/data/app_config_bundle_service.h"
#include "app/service/data/data_services.h"
#include "app/service/data/node_repository.h"
#include "app/service/data/seal_key_store.h"
#include "app/service/data/site_config_service.h"
#include "app/service/data/user_api.h"
#include "app/service/data/user_repository.h"
#include "app/service/data/user_service.h"
#include "app/service/device/device_repository.h"
#include "app/service/discovery/endpoint_config.h"
#include "app/service/discovery/endpoint_resolver.h"
#include "app/service/data/event_service.h"
#include "app/service/device/heartbeat_scheduler.h"
#include "app/service/data/invite_repository.h"
#include "app/service/data/ledger_repository.h"
#include "app/service/discovery/network_stack_prober.h"
#include "app/service/data/notice_repository.h"
#include "app/service/data/notice_service.h"
#include "app/service/data/order_repository.h"
#include "app/service/data/plan_api.h"
#include "app/service/service_stack.h"
#include "app/service/data/ticket_repository.h"
#include "app/service/data/ticket_service.h"
#include "app/shell/components/country_flag.h"
#include "app/shell/components/widget_sources.h"
#include "app/store/payment_watcher.h"
#include "app/store/plan_list_controller.h"
#include "app/store/store_purchase_sheets.h"
#include "app/shell/home/home_ports.h"
#include "app/support/notices/notice_dialog.h"
#include "app/support/notices/notice_unread_popup.h"
#include "app/support/tv/tv_push_service.h"
#include "app/vpn/core_config_api.h"
#include "app/vpn/core_config_service.h"
#include "app/vpn/host_probe_channel.h"
#include "app/vpn/region_service.h"
#include "app/vpn/rule_set_api.h"
#include "app/vpn/rule_set_sync.h"
#include "app/binding/server_list_node_source.h"
#include "app/vpn/firewall_probe.h"
#include "app/vpn/ip_echo_probe.h"
#include "app/vpn/vpn_reactions.h"
#include "app/vpn/vpn_session_controller.h"
#include "app/vpn/vpn_settings.h"

#include <QGuiApplication>
#include <QPointer>
#include <type_traits>

namespace vosk {

// Owns the repositories made directly on the ApiClient. Services below are given raw pointers or
// references into it, so it has to outlive them; the user and node repositories belong to data_
// instead.
struct BindingRepositories {
  std::unique_ptr<OrderRepository> orders;
  std::unique_ptr<InviteRepository> invites;
  std::unique_ptr<NoticeRepository> notices;
  std::unique_ptr<TicketRepository> tickets;
  std::unique_ptr<LedgerRepository> ledger;
  std::unique_ptr<CheckinRepository> checkins;
  std::unique_ptr<ActivityRepository> activities;
  std::unique_ptr<DeviceRepository> devices;
};

AppBinding::AppBinding(LocalStorage* localStorage, SecureStorage* secureStorage)
    : local_(localStorage), secure_(secureStorage) {}

// The null checks cover a binding whose dependencies() never ran or had no messenger. The desktop
// shell is detached, the tunnel shut down and the monitor closed first, while the services they
// work with are still alive and registered.
AppBinding::~AppBinding() {
  if (desktop_) desktop_->detach();
  if (vpn_) vpn_->shutdown();
  if (monitor_) monitor_->close();
  // Another EndpointConfig may have been registered since; the recovery hook is taken out only
  // while the registry still names this one.
  if (endpoints_ && registry_ && registry_->find<EndpointConfig>() == endpoints_.get()) endpoints_->uninstallRecovery();
  // The last registration goes first, so a service leaves the registry before the ones it was
  // built on.
  while (!unregister_.empty()) {
    unregister_.back()();
    unregister_.pop_back();
  }
  // Members go in reverse order of declaration: users before what they use.
}

// Registers a service under the type T, which may be an interface, without taking ownership. If
// the registry already holds this very pointer under T, as with the bootstrap's settings, no undo
// step is made and the entry survives this binding. Otherwise the undo removes the entry only
// while it still holds this pointer, so a later replacement is left alone.
template <typename T>
T* AppBinding::add(T* service) {
  ServiceRegistry* registry = registry_;
  if (registry->find<T>() != service) {
    registry->putExternal<T>(service);
    unregister_.push_back([registry, service] {
      if (registry->find<T>() == service) registry->remove<T>();
    });
  }
  order_.emplace_back(typeid(T));
  // A per-account service joins the sign-out sweep with its registration: the sweep finds it
  // under its slot, never under its own type.
  if constexpr (requires { T::kAccountResetSlot; }) {
    using Slot = AccountResetAt<T::kAccountResetSlot>;
    // The slot type may carry the same constant, and add<Slot> would then arrive here with T equal
    // to Slot; this check ends the recursion at that step.
    if constexpr (!std::is_same_v<T, Slot>) add<Slot>(service);
  }
  return service;
}

// Stores first and registers second, so the registry never gets a pointer without an owner. Where
// the slot has an interface type, T is spelled out at the call, as in own<DebugLogApi>, and the
// interface is what gets registered. The returned pointer lets a caller go straight on to start().
template <typename T>
T* AppBinding::own(std::unique_ptr<T> service, std::unique_ptr<T>& slot) {
  slot = std::move(service);
  return add<T>(slot.get());
}

// The transport gets this function before the session controller is built. The controller is
// looked up at each call, so a call that comes before it exists, or after it was removed, does
// nothing.
void AppBinding::onUnauthorized() {
  if (auto* session = ServiceRegistry::instance().find<SessionController>()) session->clearSession();
}

// The order of the statements is the order of dependency: moving one up can hand a null pointer to
// a constructor. The registry must outlive this object, since the undo steps keep a pointer to it.
void AppBinding::dependencies(ServiceRegistry& registry) {
  registry_ = &registry;
  add<LocalStorage>(local_);
  add<SecureStorage>(secure_);
  secrets_ = std::make_unique<SecureStorageSecrets>(secure_);

  own<PartnerRoutingFlag>(std::make_unique<PartnerRoutingFlag>(local_->readBool(QStringLiteral("partner.force_direct"))),
                          partnerFlag_);
  add<PartnerDirectRoutingPort>(partnerFlag_.get());
  // Links of the application's scheme: the one the program started with is handled now, the
  // stored channel goes out with the device registration below.
  linkReceiver_ = std::make_unique<HostDeepLinkReceiver>(messenger_, arguments_);
  own(std::make_unique<DeepLinkController>(local_, linkReceiver_.get()), deepLinks_);
  add<PendingInvitePort>(deepLinks_.get());
  deepLinks_->onInit();

  // The transport: requests carry the probed network stack once the prober exists.
  ServiceStack::Options options;
  options.secureStorage = secrets_.get();
  options.onUnauthorized = &AppBinding::onUnauthorized;
  options.environment.netStack = [this]() -> std::optional<QString> {
    if (!prober_) return std::nullopt;
    return networkStackWire(prober_->stack());
  };
  // The heartbeat names where the country came from and applies the one the service forces.
  options.environment.countrySource = [this]() -> std::optional<QString> {
    if (!regions_) return std::nullopt;
    return regions_->source();
  };
  // An override that arrives before the region service exists is dropped. Otherwise the callback
  // returns without waiting, and the change runs on as a detached task.
  options.environment.applyCountryOverride = [this](const std::optional<QString>& country) {
    if (regions_) detachTask(regions_->applyServerOverride(country), QStringLiteral("country override"));
  };
  stack_ = std::make_unique<ServiceStack>(std::move(options));
  add<CryptoService>(&stack_->crypto());
  add<HandshakeClient>(&stack_->handshakeClient());
  add<SessionService>(&stack_->sessions());
  add<DeviceApiClient>(&stack_->deviceClient());
  add<DeviceService>(&stack_->devices());

  lifecycle_ = std::make_unique<AppLifecycle>();
  // The cast gives null under a plain QCoreApplication; the lifecycle then has the window alone to
  // follow.
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) lifecycle_->followApplication(app);
  lifecycle_->followWindow(window_);
  add<AppLifecycle>(lifecycle_.get());
  if (!externalWatcher_) watcher_ = std::make_unique<QtConnectivityWatcher>();
  // A watcher given from outside wins, and watcher_ is then not created. The monitor here and the
  // stack prober further down share the one chosen.
  ConnectivityWatcher* watcher = externalWatcher_ ? externalWatcher_ : watcher_.get();
  own(std::make_unique<NetworkMonitor>(watcher, lifecycle_.get()), monitor_)->start();
  own(std::make_unique<LocalNotifier>(), notifier_)->start();
  // The monitor comes first, because the recovery is given its offline check. The matching
  // uninstall is in the destructor.
  own(std::make_unique<EndpointConfig>(), endpoints_)->installRecovery(&NetworkMonitor::registeredOffline);

  ApiClient* api = add<ApiClient>(&stack_->api());
  add<ConnectionReporter>(&stack_->reporter());
  own(std::make_unique<PlanApi>(api), planApi_);
  add<DeviceApi>(&stack_->deviceApi());
  add<DeviceLogoutPort>(&stack_->deviceApi());
  own(std::make_unique<CoreConfigApi>(api), coreConfigApi_);
  own<DebugLogApi>(std::make_unique<ApiDebugLogApi>(api), debugLogApi_);
  own(std::make_unique<RuleSetApi>(api), ruleSetApi_);

  data_ = std::make_unique<DataServices>(*api, local_);
  // Filled before the services below, which dereference slots such as repos.notices and
  // repos.tickets and so need them occupied.
  repositories_ = std::make_unique<BindingRepositories>();
  BindingRepositories& repos = *repositories_;
  add<UserRepository>(&data_->userRepository());
  add<UserApi>(data_->userRepository().api());
  add<NodeRepository>(&data_->nodes());
  own(std::make_unique<OrderRepository>(api), repos.orders);
  // Follows a paid order to its completion, also after its checkout page closed.
  own(std::make_unique<PaymentWatcher>(repos.orders.get(), PaymentWatcher::registryHooks()), paymentWatcher_);
  own(std::make_unique<InviteRepository>(api), repos.invites);
  own(std::make_unique<NoticeRepository>(api), repos.notices);
  own(std::make_unique<TicketRepository>(api), repos.tickets);
  own(std::make_unique<LedgerRepository>(api), repos.ledger);
  own(std::make_unique<CheckinRepository>(api), repos.checkins);
  own(std::make_unique<ActivityRepository>(api), repos.activities);
  own(std::make_unique<DeviceRepository>(api), repos.devices);

  // The bootstrap registers its settings first; those stay the ones every screen finds.
  if (auto* existing = registry.find<AppSettings>())
    add<AppSettings>(existing);
  else
    own(std::make_unique<AppSettings>(*local_), settings_);

  SessionController* session = own(std::make_unique<SessionController>(secrets_.get()), session_);
  session->onInit();
  // Signing in: the auth requests, their records and the session operations; the remembered
  // sign-ins (loaded by the boot).
  own(std::make_unique<AuthApi>(api), authApi_);
  own(std::make_unique<AuthRepository>(authApi_.get()), authRepository_);
  own(std::make_unique<AuthSession>(session, authRepository_.get(), secrets_.get()), authSession_);
  own(std::make_unique<InviteApi>(api), inviteApi_);
  own(std::make_unique<CredentialsStore>(secrets_.get(), local_), credentials_);

  SiteConfigService* site = add<SiteConfigService>(&data_->site());
  // Each cache is loaded before its adapter is registered, so the first read, such as the currency
  // symbol for the widgets at the end, already sees saved data if there is any.
  site->loadCache();
  siteRegion_ = std::make_unique<SiteRegionAdapter>(site);
  add<SiteRegionSource>(siteRegion_.get());
  AppConfigBundleService* bundle = add<AppConfigBundleService>(&data_->bundle());
  bundle->loadCache();
  bundleSource_ = std::make_unique<ConfigBundleAdapter>(bundle);
  add<ConfigBundleSource>(bundleSource_.get());
  // UserService puts itself into the registry, so the bookkeeping of add() is repeated by hand:
  // its type in order_, and one undo step for both its own type and its sign-out slot. Each entry
  // is removed only while it still points at this object.
  data_->users().registerIn(registry);
  order_.emplace_back(typeid(UserService));
  unregister_.push_back([registry = &registry, users = &data_->users()] {
    if (registry->find<UserService>() == users) registry->remove<UserService>();
    if (registry->find<AccountResetAt<AccountResetSlot::userService>>() == users)
      registry->remove<AccountResetAt<AccountResetSlot::userService>>();
  });

  own(std::make_unique<NoticeService>(*repos.notices, local_), notices_);
  // The home tab's unread-notice popup after sign-in.
  own<NoticePopupPort>(std::make_unique<NoticeUnreadPopup>(), noticePopup_);
  own<NoticeDialogs>(std::make_unique<NoticeDialogPort>(), noticeDialogs_);
  own(std::make_unique<EventService>(api, local_), events_)->start();
  own(std::make_unique<DiagnosticsService>(local_, debugLogApi_.get()), diagnostics_);
  own(std::make_unique<CheckinService>(*repos.checkins), checkins_);
  own(std::make_unique<ActivityService>(*repos.activities, local_), activities_)->setRewardNotice(&RewardNotice::showArrivedFromRegistry);
  own(std::make_unique<TicketService>(*repos.tickets, local_), tickets_);
  add<SealKeyStore>(&data_->sealKeys());
  // The built-in configs are loaded before the port is registered and before the ping service
  // below is given its base config from here.
  own(std::make_unique<CoreConfigService>(coreConfigApi_.get()), coreConfig_)->loadBuiltInConfigs();
  add<CoreConfigPort>(coreConfig_.get());
  // From here on requests can carry a network stack; until now the transport's netStack callback
  // answered nullopt.
  own(std::make_unique<NetworkStackProber>(watcher), prober_)->start();
  // The settings are loaded before RegionService is built on them and initialised.
  own(std::make_unique<VpnSettings>(*local_), vpnSettings_)->load();
  own(std::make_unique<RegionService>(*local_, *vpnSettings_), regions_)->init();
  deviceRegion_ = std::make_unique<DeviceRegionAdapter>(regions_.get());
  add<DeviceRegionPort>(deviceRegion_.get());
  // The plan catalogue (loaded on first use) and the subscription card's purchase sheets.
  PlanListController* plans = own(std::make_unique<PlanListController>(planApi_.get()), plans_);
  add<PlanCatalog>(plans);
  plans->watchChannel();
  add<PurchaseSheets>(own(std::make_unique<StorePurchaseSheets>(repos.orders.get()), purchaseSheets_));

  // The host's seal key id and node probes, when the host's channels are there.
  if (messenger_) {
    // One channel object serves both ports. Without a messenger this binding registers neither of
    // them.
    own(std::make_unique<HostProbeChannel>(messenger_), probeChannel_);
    add<SealKeyChannel>(probeChannel_.get());
    add<NodeProbeChannel>(probeChannel_.get());
  }
  ServerListController::Dependencies serverDeps;
  serverDeps.repository = &data_->nodes();
  serverDeps.storage = local_;
  serverDeps.sealKeys = &data_->sealKeys();
  serverDeps.prober = prober_.get();
  // regions_ already exists, so its pointer is captured directly. vpn_ does not, so the log reader
  // below captures this and looks at the member on each call.
  serverDeps.deviceCountry = [regions = regions_.get()] { return regions->deviceCountry(); };
  // The VPN controller comes later in this binding; a report before it exists carries no core lines.
  const auto serverCoreLogs = [this]() -> QCoro::Task<QString> {
    // The outer lambda is no coroutine, so the empty case needs a task of its own. The inner
    // lambda captures nothing and takes the string as a parameter, which lives in the coroutine
    // frame; the task therefore does not depend on the temporary lambda.
    if (!vpn_) return [](QString none) -> QCoro::Task<QString> { co_return none; }(QString());
    return vpn_->coreLogReader()();
  };
  serverDeps.coreLogs = serverCoreLogs;
  ServerListController* servers = own(std::make_unique<ServerListController>(std::move(serverDeps)), servers_);
  add<ServerListPort>(servers);
  servers->start();
  NodePingService::Dependencies pingDeps;
  pingDeps.servers = servers;
  // The ping service is given the cn base config for v4, whatever region the settings name.
  pingDeps.baseConfig = [config = coreConfig_.get()] { return config->baseConfigFor(CoreRegion::cn, CoreStack::v4); };
  NodePingService* ping = own(std::make_unique<NodePingService>(std::move(pingDeps)), ping_);
  own(std::make_unique<NodeSpeedService>(), speed_);

  // The connect press's checks, served to the home controller. The VPN controller comes later
  // in this binding (and only with the host's channels): without it a press has nothing to start.
  ConnectPreflight::Dependencies preflightDeps;
  preflightDeps.servers = servers;
  preflightDeps.ping = ping;
  preflightDeps.storage = local_;
  // A missing controller and the error status count as idle, just like disconnected; a status
  // besides these does not.
  preflightDeps.vpnIdle = [this] {
    return !vpn_ || vpn_->status() == VpnStatus::disconnected || vpn_->status() == VpnStatus::error;
  };
  preflightDeps.toggleVpn = [this]() -> QCoro::Task<void> {
    if (!vpn_) return [](int) -> QCoro::Task<void> { co_return; }(0);
    return vpn_->toggle();
  };
  preflightDeps.coreLogs = serverCoreLogs;
  preflightDeps.countryFlag = &CountryFlag::emoji;
  own(std::make_unique<ConnectPreflight>(std::move(preflightDeps)), preflight_);
  add<ConnectPreflightPort>(preflight_.get());

  own(std::make_unique<CdnApi>(api), cdnApi_);
  CdnOptimizer* cdn = own(std::make_unique<CdnOptimizer>(cdnApi_.get(), local_, &Clock::instance()), cdn_);
  // An unknown stack is passed on as no value, the same answer as before the prober exists. The
  // transport's netStack callback makes no such exception and sends the wire form of whatever the
  // prober holds.
  cdn->setLocalStack([this]() -> std::optional<NetworkStack> {
    if (!prober_ || prober_->stack() == NetworkStack::unknown) return std::nullopt;
    return prober_->stack();
  });
  // Not the opposite of vpnIdle above: a status besides connected, disconnected and error is
  // neither idle there nor active here.
  cdn->setVpnActive([this] { return vpn_ && vpn_->status() == VpnStatus::connected; });
  cdn->loadCache();
  own(std::make_unique<SubscribeUrlApi>(api), subscribeUrlApi_);

  own(std::make_unique<RuleSetSync>(*local_, ruleSetApi_.get(), bundleSource_.get()), ruleSets_);

  UpgradeController::Dependencies upgradeDeps;
  upgradeDeps.api = api;
  // The service's site, as the profile's link names it, else as the site configuration does.
  upgradeDeps.siteUrl = [bundle, site, regions = regions_.get()] {
    // Worked out at each call, so a bundle or site configuration that arrives later counts. An
    // empty websiteUrl is passed over like a missing one, and the built-in address is the last
    // resort.
    if (auto url = ProfileLinks::websiteUrl(bundle, regions && regions->isCn())) return *url;
    if (auto config = site->config(); config && config->websiteUrl && !config->websiteUrl->isEmpty()) return *config->websiteUrl;
    return ProfileLinks::builtInWebsite();
  };
  own(std::make_unique<UpgradeController>(std::move(upgradeDeps)), upgrades_);

  if (messenger_) {
    VpnSessionController::Dependencies deps;
    deps.storage = local_;
    deps.settings = vpnSettings_.get();
    deps.messenger = messenger_;
    AppLifecycle* lifecycle = lifecycle_.get();
    // Inactive counts as foreground too; a state besides these two is background.
    deps.isForeground = [lifecycle] {
      return lifecycle->state() == AppLifecycleState::resumed || lifecycle->state() == AppLifecycleState::inactive;
    };
    QPointer<NetworkStackProber> prober = prober_.get();
    // A probe that reached nothing still names a stack (v4Only): reachability is its own flag.
    // The prober goes with the binding, which may end while a probe is on its way.
    deps.probeNetwork = [prober]() -> QCoro::Task<bool> {
      // A local copy, because captures live in the lambda object, which may go while the coroutine
      // is suspended, but locals stay in the coroutine frame. It is tested before the probe and
      // again after it, so a prober destroyed meanwhile gives false.
      QPointer<NetworkStackProber> alive = prober;
      if (!alive) co_return false;
      co_await alive->probe();
      co_return alive && alive->anyReachable();
    };
    VpnSessionController* vpn = own(std::make_unique<VpnSessionController>(std::move(deps)), vpn_);
    // Sign-out and a kicked or banned device stop the tunnel through this port.
    add<VpnDisconnectPort>(&vpn->disconnectPort());
    add<VpnSwitchPort>(&vpn->switchPort());

    // The connection's view of the server list (not a service of its own).
    nodeSource_ = std::make_unique<ServerListNodeSource>(servers_.get());
    VpnNodeSource* nodeSource = nodeSource_.get();

    VpnReactionContext reactions;
    reactions.nodes = nodeSource;
    reactions.coreConfig = coreConfig_.get();
    reactions.settings = vpnSettings_.get();
    reactions.ruleSets = ruleSets_.get();
    reactions.storage = local_;
    reactions.prober = prober;
    reactions.users = &data_->users();
    reactions.programPath = QCoreApplication::applicationFilePath();
    reactions.tcpProbe = [] { return FirewallProbe::run(FirewallProbe::hosts()); };
    // Every address the client may reach the service by goes around the tunnel, so the
    // service stays reachable whichever endpoint the race or a rescue settled on.
    reactions.directLists = [] {
      // Collected at each call, so the lists follow what the resolver holds at that moment. With
      // no registered config or no resolver, endpoints stays empty and directLists() gets just the
      // echo hosts.
      std::optional<CoreConfigInputs::Endpoints> endpoints;
      const auto* config = ServiceRegistry::instance().find<EndpointConfig>();
      if (config && config->resolver()) {
        const EndpointResolver& resolver = *config->resolver();
        endpoints.emplace();
        endpoints->apiBaseUrl = AppConfig::isInitialized() ? AppConfig::apiBase() : QString();
        endpoints->relayDomains = resolver.relayDomains();
        endpoints->apiDirectDomains = resolver.directDomains();
        endpoints->defaultApiHost = resolver.defaultHost();
      }
      return CoreConfigInputs::directLists(endpoints, IpEchoProbe::echoHosts());
    };
    reactions.optimizedNodeFailed = [cdn](const ServerNode& node) {
      cdn->onOptimizedNodeFailed(ServerNode::countryCode(node), node.addressOverride, node.ingressV6, node.cdnProvider);
    };
    // Installed before start(), so the reactions are in place for whatever starting the controller
    // sets off.
    VpnReactions::install(std::move(reactions), *vpn);
    vpn->start();
  }

  // The desktop shell runs from the first frame; from here on its tray shows and drives these.
  if (auto* desktop = registry.find<DesktopController>()) {
    desktopNodes_ = std::make_unique<DesktopNodeAdapter>(servers);
    // The shell comes from the registry and is not owned here; desktop_ is kept so that the
    // destructor can detach it before the objects it was given go. Without a messenger the VPN
    // pointer is null. The order_ entry is made by hand, because add() is not used.
    desktop->attach({session, vpn_.get(), desktopNodes_.get(), vpnSettings_.get()});
    desktop_ = desktop;
    order_.emplace_back(typeid(DesktopController));
  }
  own(std::make_unique<PeriodicAppController>(session, &data_->users(), servers), periodic_);

  // Started after the region service exists, so the callbacks given to the transport can name the
  // country source and apply an override from the first beat.
  own(std::make_unique<HeartbeatScheduler>(&stack_->devices(), lifecycle_.get()), heartbeat_)->start();

  // The feature tour's state; its gates read the region, the bundle's flags and the server list.
  IntroTour* tour = own(std::make_unique<IntroTour>(local_), tour_);
  IntroTour::Environment tourEnv;
  tourEnv.regionIsCn = [settings = vpnSettings_.get()] { return settings->region() == CoreRegion::cn; };
  tourEnv.flag = [bundle](const QString& key) -> std::optional<bool> {
    // A missing key, or items that are not an object, give nullopt, which differs from a flag that
    // is off. at() is reached just for a key that is present.
    const Json& items = bundle->items();
    const std::string name = key.toStdString();
    if (!items.is_object() || !items.contains(name)) return std::nullopt;
    return AppConfigBundleService::flag(items.at(name));
  };
  tourEnv.cdnOptimizerRegistered = [registry = &registry] { return registry->find<CdnOptimizer>() != nullptr; };
  tourEnv.nodeCount = [servers] { return int(servers->nodes().size()); };
  tourEnv.cdnNodeCount = [servers] {
    // A present but empty provider does not count: three nodes with no provider, "" and "x" give a
    // nodeCount of 3 and a cdnNodeCount of 1.
    return int(std::count_if(servers->nodes().begin(), servers->nodes().end(),
                             [](const ServerNode& n) { return n.cdnProvider && !n.cdnProvider->isEmpty(); }));
  };
  tourEnv.currentTab = [registry = &registry] {
    // The tab controller is not built here and may come later or go, so it is looked up at each
    // call. Without it the tour reads tab 0, and changeTab does nothing.
    auto* tabs = registry->find<ShellTabController>();
    return tabs ? tabs->index() : 0;
  };
  tourEnv.changeTab = [registry = &registry](int index) {
    if (auto* tabs = registry->find<ShellTabController>()) tabs->changeTab(index);
  };
  tour->setEnvironment(std::move(tourEnv));
  // A pending invitation's question waits for the tour of a first sign-in, and a tour that is
  // due holds off while the question shows.
  deepLinks_->setScreenTurn([guide = QPointer<IntroTour>(tour)] { return IntroTour::takeTurn(guide); });

  // The TV pairing, made when the home tab's TV entry or the "/tv-push" route first asks.
  own(std::make_unique<TvPushService>(
          TvPushService::dependencies(servers, coreConfig_.get(), vpnSettings_.get(), api, lifecycle_.get())),
      tvPush_);
  add<TvPushEntryPort>(tvPush_.get());

  // The desktop widgets show the site's currency and the connection's routing mode.
  WidgetSources& widgets = WidgetSources::instance();
  // Set once by hand, because the cached configuration was loaded before the connection below
  // existed. With site as the context object, that connection ends when site is destroyed, while
  // the shared WidgetSources instance may live on.
  widgets.setCurrencySymbol(site->currencySymbol());
  QObject::connect(site, &SiteConfigService::configChanged, site,
                   [site, &widgets] { widgets.setCurrencySymbol(site->currencySymbol()); });
  if (vpn_) {
    VpnSessionController* vpn = vpn_.get();
    // Without a VPN controller this binding leaves the widgets' routing mode untouched. The first
    // value and the later updates both go through storedRoutingMode(), so the widgets get one
    // form.
    widgets.setRoutingMode(VpnSettings::storedRoutingMode(vpn->routingMode()));
    QObject::connect(vpn, &VpnSessionController::routingModeChanged, vpn,
                     [vpn, &widgets] { widgets.setRoutingMode(VpnSettings::storedRoutingMode(vpn->routingMode())); });
  }
}

}  // namespace vosk
