#pragma once
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <typeindex>
#include <vector>

class QObject;
class QWindow;

namespace vosk {

class ActivityService;
class AuthApi;
class AuthRepository;
class AuthSession;
class CredentialsStore;
class InviteApi;
class AppLifecycle;
class CdnApi;
class SubscribeUrlApi;
class CdnOptimizer;
class CheckinService;
class ConfigBundleAdapter;
class ConnectivityWatcher;
class CoreConfigApi;
class CoreConfigService;
class DataServices;
class DeepLinkController;
class DeepLinkReceiver;
class DeviceRegionAdapter;
class DebugLogApi;
class DiagnosticsService;
class EndpointConfig;
class EventService;
class HeartbeatScheduler;
class LocalNotifier;
class LocalStorage;
class NetworkMonitor;
class NetworkStackProber;
class NoticeService;
class NoticePopupPort;
class NoticeDialogs;
class TvPushService;
class PartnerRoutingFlag;
class PaymentWatcher;
class PlanApi;
class PlanListController;
class StorePurchaseSheets;
class RegionService;
class RuleSetApi;
class RuleSetSync;
class SecureStorage;
class SecureStorageSecrets;
class HostProbeChannel;
class ConnectPreflight;
class NodePingService;
class NodeSpeedService;
class ServerListController;
class ServiceRegistry;
class ServiceStack;
class SessionController;
class SiteRegionAdapter;
class TicketService;
class VpnNodeSource;
class VpnSessionController;
class VpnSettings;
struct BindingRepositories;
class BinaryMessenger;
class AppSettings;
class DesktopController;
class DesktopNodeAdapter;
class UpgradeController;
class PeriodicAppController;
class IntroTour;

// The application root's initial binding: registers every app-wide service once, in
// dependency order, starting each as it is registered. It owns what it registers; destroying
// it takes its registrations out of the registry again, newest first.
class AppBinding {
 public:
  AppBinding(LocalStorage* localStorage, SecureStorage* secureStorage);
  ~AppBinding();
  AppBinding(const AppBinding&) = delete;
  AppBinding& operator=(const AppBinding&) = delete;

  // The host's channels for the VPN connection; without them the connection owner is not built.
  void setMessenger(BinaryMessenger* messenger) { messenger_ = messenger; }
  // The main window, whose hiding and minimising reach the lifecycle observers.
  void setWindow(QWindow* window) { window_ = window; }
  // The process arguments (a deep link the program was started with is among them).
  void setArguments(QStringList arguments) { arguments_ = std::move(arguments); }
  // The platform's connectivity reports (default: Qt's network information).
  void setConnectivityWatcher(ConnectivityWatcher* watcher) { externalWatcher_ = watcher; }

  void dependencies(ServiceRegistry& registry);

  // Handed to the main client: a rejected login clears the session, when there is one.
  static void onUnauthorized();

  // The types registered, in registration order.
  const std::vector<std::type_index>& registered() const { return order_; }

 private:
  template <typename T>
  T* add(T* service);
  template <typename T>
  T* own(std::unique_ptr<T> service, std::unique_ptr<T>& slot);

  LocalStorage* local_;
  SecureStorage* secure_;
  BinaryMessenger* messenger_ = nullptr;
  ConnectivityWatcher* externalWatcher_ = nullptr;
  QWindow* window_ = nullptr;
  QStringList arguments_;
  ServiceRegistry* registry_ = nullptr;
  std::vector<std::type_index> order_;
  std::vector<std::function<void()>> unregister_;

  std::unique_ptr<SecureStorageSecrets> secrets_;
  std::unique_ptr<PartnerRoutingFlag> partnerFlag_;
  std::unique_ptr<DeepLinkReceiver> linkReceiver_;
  std::unique_ptr<DeepLinkController> deepLinks_;
  std::unique_ptr<AppLifecycle> lifecycle_;
  std::unique_ptr<ConnectivityWatcher> watcher_;
  std::unique_ptr<EndpointConfig> endpoints_;
  std::unique_ptr<ServiceStack> stack_;
  std::unique_ptr<NetworkMonitor> monitor_;
  std::unique_ptr<LocalNotifier> notifier_;
  std::unique_ptr<PlanApi> planApi_;
  std::unique_ptr<CoreConfigApi> coreConfigApi_;
  std::unique_ptr<DebugLogApi> debugLogApi_;
  std::unique_ptr<RuleSetApi> ruleSetApi_;
  std::unique_ptr<DataServices> data_;
  std::unique_ptr<BindingRepositories> repositories_;
  std::unique_ptr<PaymentWatcher> paymentWatcher_;
  std::unique_ptr<AppSettings> settings_;
  std::unique_ptr<SessionController> session_;
  std::unique_ptr<AuthApi> authApi_;
  std::unique_ptr<AuthRepository> authRepository_;
  std::unique_ptr<AuthSession> authSession_;
  std::unique_ptr<InviteApi> inviteApi_;
  std::unique_ptr<CredentialsStore> credentials_;
  std::unique_ptr<ConfigBundleAdapter> bundleSource_;
  std::unique_ptr<SiteRegionAdapter> siteRegion_;
  std::unique_ptr<NoticeService> notices_;
  std::unique_ptr<NoticePopupPort> noticePopup_;
  std::unique_ptr<NoticeDialogs> noticeDialogs_;
  std::unique_ptr<EventService> events_;
  std::unique_ptr<DiagnosticsService> diagnostics_;
  std::unique_ptr<CheckinService> checkins_;
  std::unique_ptr<ActivityService> activities_;
  std::unique_ptr<TicketService> tickets_;
  std::unique_ptr<CoreConfigService> coreConfig_;
  std::unique_ptr<NetworkStackProber> prober_;
  std::unique_ptr<VpnSettings> vpnSettings_;
  std::unique_ptr<RegionService> regions_;
  std::unique_ptr<PlanListController> plans_;
  std::unique_ptr<StorePurchaseSheets> purchaseSheets_;
  std::unique_ptr<DeviceRegionAdapter> deviceRegion_;
  std::unique_ptr<HostProbeChannel> probeChannel_;
  std::unique_ptr<ServerListController> servers_;
  std::unique_ptr<NodePingService> ping_;
  std::unique_ptr<NodeSpeedService> speed_;
  std::unique_ptr<ConnectPreflight> preflight_;
  std::unique_ptr<CdnApi> cdnApi_;
  std::unique_ptr<CdnOptimizer> cdn_;
  std::unique_ptr<SubscribeUrlApi> subscribeUrlApi_;
  std::unique_ptr<RuleSetSync> ruleSets_;
  std::unique_ptr<UpgradeController> upgrades_;
  std::unique_ptr<VpnNodeSource> nodeSource_;
  std::unique_ptr<VpnSessionController> vpn_;
  std::unique_ptr<DesktopNodeAdapter> desktopNodes_;
  QPointer<DesktopController> desktop_;
  std::unique_ptr<PeriodicAppController> periodic_;
  std::unique_ptr<HeartbeatScheduler> heartbeat_;
  std::unique_ptr<IntroTour> tour_;
  std::unique_ptr<TvPushService> tvPush_;  // first to go: its controller points at the services above
};

}  // namespace vosk
