/*
 * Runs the boot's steps by handing them to app-wide services found in the registry. Steps that
 * return a task finish when the awaited service call does, while work that may outlast its step
 * goes to detachTask, so the boot moves on at once. The network steps share one BootConnectivity,
 * which keeps its state from step to step and reports progress through setStatus. Exceptions from
 * awaited services pass to the caller unless a step catches them here.
 */
#include "app/binding/app_boot_steps.h"

#include "app/foundation/app_quit.h"
#include "app/shell/update/upgrade_controller.h"
#include "app/foundation/detached_task.h"

#include "app/account/credentials_store.h"
#include "app/binding/boot_dialogs.h"
#include "app/service/data/background_ports.h"

#include <QCoreApplication>

#include "app/foundation/app_config.h"
#include "app/foundation/app_logger.h"
#include "app/foundation/boot_report.h"
#include "app/foundation/boot_report_store.h"
#include "app/foundation/clock.h"
#include "app/foundation/clock_check.h"
#include "app/foundation/detached_task.h"
#include "app/foundation/local_storage.h"
#include "app/foundation/secure_storage.h"
#include "app/foundation/service_registry.h"
#include "app/foundation/session_controller.h"
#include "app/foundation/storage_reset.h"
#include "app/service/discovery/boot_connectivity.h"
#include "app/service/data/account_ports.h"
#include "app/service/data/app_config_bundle_service.h"
#include "app/service/data/seal_key_store.h"
#include "app/service/data/site_config_service.h"
#include "app/service/data/user_service.h"
#include "app/service/device/device_service.h"
#include "app/service/discovery/endpoint_config.h"
#include "app/service/discovery/endpoint_resolver.h"
#include "app/service/discovery/network_stack_prober.h"
#include "app/vpn/core_config_service.h"
#include "app/vpn/region_service.h"
#include "app/vpn/vpn_session_controller.h"
#include "app/vpn/rule_set_sync.h"
#include "vosk_version.h"

namespace vosk {
namespace {

// Runs detached, so the failure is logged here, where the exception is still at hand, and the task
// itself ends normally. The prober is a plain pointer and has to outlive the probe.
QCoro::Task<void> probeStack(NetworkStackProber* prober) {
  try {
    co_await prober->probe();
  } catch (...) {
    AppLogger::warn(QStringLiteral("stack probe failed (non-fatal)"), std::current_exception());
  }
}

// Unlike the two helpers around it, this one catches nothing: what syncClock throws goes on to
// detachTask.
QCoro::Task<void> syncClockDetached() { co_await ClockCheck::syncClock(); }

// The country is taken by value so that it lives in the coroutine's frame; startHeartbeat has
// already returned while the beat is still under way.
QCoro::Task<void> heartbeatOnce(DeviceService* devices, std::optional<QString> country) {
  try {
    co_await devices->heartbeat(std::move(country));
  } catch (...) {
    // The scheduler beats again later; one missed beat changes nothing for the boot.
  }
}

}  // namespace

// The registry is kept by reference and must outlive the steps. The default quit handler captures
// nothing and detaches the quit, because a plain void callback has no way to await it.
AppBootSteps::AppBootSteps(ServiceRegistry& registry)
    : registry_(registry), quit_([] {
        // Through the one quit path, so that the window goes the way every exit takes it.
        detachTask(AppQuit::quitApplication({QStringLiteral("legal consent refused")}), QStringLiteral("quit"));
      }) {}

AppBootSteps::~AppBootSteps() = default;

// Whichever network step runs first builds the object, and later calls return the same one, so
// what one step learns about the network is there for the next.
BootConnectivity& AppBootSteps::connectivity() {
  if (!connectivity_) {
    connectivity_ = std::make_unique<BootConnectivity>(BootConnectivity::Services::fromRegistry(registry_));
    // The connectivity object is also the connection's context, so the connection ends with it. It
    // is a member of this class, which keeps the captured this valid for as long as the signal can
    // fire. setStatus is read at each signal, so a handler set later still takes effect.
    QObject::connect(connectivity_.get(), &BootConnectivity::statusChanged, connectivity_.get(),
                     [this](const QString& key) {
                       if (setStatus) setStatus(key);
                     });
  }
  return *connectivity_;
}

// A repeated boot run keeps the same connectivity object; beginRun is the only thing that marks
// the new run.
void AppBootSteps::resetNetworkWait() { connectivity().beginRun(); }

QCoro::Task<void> AppBootSteps::loadBuiltInConfigs() {
  // The load is a plain call, finished before the task is returned. With nothing to await, the
  // co_return below is what makes this function a coroutine.
  if (auto* core = registry_.find<CoreConfigService>()) core->loadBuiltInConfigs();
  co_return;
}

void AppBootSteps::startClockSync() { detachTask(syncClockDetached(), QStringLiteral("clock sync")); }

bool AppBootSteps::isOffline() { return connectivity().isOffline(); }

QCoro::Task<void> AppBootSteps::waitForNetwork() { co_await connectivity().waitForNetwork(); }

// A configuration that cannot be read counts as not production, so the question itself never fails
// the boot.
bool AppBootSteps::isProduction() {
  try {
    return AppConfig::isProd();
  } catch (...) {
    return false;
  }
}

QCoro::Task<void> AppBootSteps::resolveEndpoint() { co_await connectivity().resolveEndpoint(); }

QCoro::Task<void> AppBootSteps::ensureSealKey() {
  if (auto* keys = registry_.find<SealKeyStore>()) co_await keys->ensure();
}

QCoro::Task<void> AppBootSteps::loadIdentity() {
  if (auto* devices = registry_.find<DeviceService>()) co_await devices->loadIdentity();
}

QCoro::Task<void> AppBootSteps::connectWithRetry() { co_await connectivity().connectWithRetry(); }

void AppBootSteps::startStackProbe() {
  if (auto* prober = registry_.find<NetworkStackProber>()) detachTask(probeStack(prober), QStringLiteral("stack probe"));
}

QCoro::Task<void> AppBootSteps::restoreSession() {
  if (auto* session = registry_.find<SessionController>()) co_await session->restoreDone();
}

QCoro::Task<void> AppBootSteps::refreshSiteConfig() {
  if (auto* site = registry_.find<SiteConfigService>()) co_await site->refresh();
}

QCoro::Task<void> AppBootSteps::refreshConfigBundle() {
  if (auto* bundle = registry_.find<AppConfigBundleService>()) co_await bundle->refresh();
}

QCoro::Task<void> AppBootSteps::loadRememberedSignIns() {
  if (auto* credentials = registry_.find<CredentialsStore>()) co_await credentials->load();
}

QCoro::Task<void> AppBootSteps::ensureLegalConsent() {
  // Missing services are passed on as null instead of skipping the step, which leaves that case to
  // BootDialogs. The quit handler is the one in force now, so setQuit has to be called before this
  // step.
  co_await BootDialogs::ensureLegalConsent(registry_.find<LocalStorage>(), registry_.find<AppConfigBundleService>(), quit_);
}

QCoro::Task<void> AppBootSteps::detectRegion() {
  auto* regions = registry_.find<RegionService>();
  if (!regions) co_return;
  std::optional<QString> ip;
  // This reads the configuration the service holds at this moment and requests nothing;
  // refreshSiteConfig has to finish first for the region to be current. Without the service, ip
  // stays empty.
  if (auto* site = registry_.find<SiteConfigService>()) ip = site->config()->clientIpRegion;
  // Through a connected tunnel the service sees the node's address, not the device's.
  const bool useIp = !VpnSessionController::isConnected();
  // The region goes along even when useIp is false; with the tunnel up, the flag alone tells
  // detect not to rely on it.
  co_await regions->detect(std::move(ip), useIp);
}

// Looks at the stored authorization data, whereas signedIn asks for the login state. Neither waits
// for restoreSession, and both answer false without a session controller.
bool AppBootSteps::hasAuthorization() {
  auto* session = registry_.find<SessionController>();
  return session && !session->authData().isEmpty();
}

void AppBootSteps::startCoreConfigPreload() {
  if (auto* core = registry_.find<CoreConfigService>()) detachTask(core->ensureBundle(), QStringLiteral("core config preload"));
}

QCoro::Task<void> AppBootSteps::showUrgentNotice() {
  co_await BootDialogs::showUrgentNotice(registry_.find<LocalStorage>(), registry_.find<SiteConfigService>());
}

// Update offers have no sheet yet.
QCoro::Task<bool> AppBootSteps::checkUpdate() {
  auto* upgrades = registry_.find<UpgradeController>();
  if (!upgrades) co_return false;
  co_return co_await upgrades->checkUpdate();
}

bool AppBootSteps::signedIn() {
  auto* session = registry_.find<SessionController>();
  return session && session->loggedIn();
}

QCoro::Task<void> AppBootSteps::refreshFullBundle() {
  if (auto* bundle = registry_.find<AppConfigBundleService>()) co_await bundle->refreshFull();
}

QCoro::Task<void> AppBootSteps::refreshUser() {
  if (auto* users = registry_.find<UserService>()) co_await users->refresh();
}

// The server list with the subscription's nodes version; a failure is the boot's non-fatal step.
QCoro::Task<void> AppBootSteps::syncNodesVersion() {
  auto* servers = registry_.find<ServerListPort>();
  if (!servers) co_return;
  // Stays empty without a user service or a subscription, and the server list is synchronised even
  // then.
  std::optional<QString> version;
  if (auto* users = registry_.find<UserService>())
    if (const auto subscription = users->subscription()) version = subscription->nodesVersion;
  co_await servers->syncNodesVersion(version);
}

// Sends a single beat. Only the device service is required; without a region port, or when it
// knows no region, the beat goes out with no country.
void AppBootSteps::startHeartbeat() {
  auto* devices = registry_.find<DeviceService>();
  if (!devices) return;
  std::optional<QString> country;
  if (auto* region = registry_.find<DeviceRegionPort>()) country = region->deviceRegionOrNull();
  detachTask(heartbeatOnce(devices, std::move(country)), QStringLiteral("heartbeat"));
}

// With no store here, the answer is a constant and the catalog step below completes at once.
bool AppBootSteps::hasStore() { return false; }
QCoro::Task<void> AppBootSteps::loadStoreCatalog() { co_return; }

QCoro::Task<void> AppBootSteps::seedRuleSets() {
  if (auto* sets = registry_.find<RuleSetSync>()) co_await sets->seedFromAssetsSafe();
}

void AppBootSteps::startRuleSetRefresh() {
  // The list of sets is taken before the task is detached, so the refresh works from the
  // configuration as it stood at this call.
  if (auto* sets = registry_.find<RuleSetSync>())
    detachTask(sets->refresh(sets->configuredSets()), QStringLiteral("rule set refresh"));
}

QCoro::Task<void> AppBootSteps::markOnboardingDone() {
  if (auto* local = registry_.find<LocalStorage>()) co_await local->write(QString::fromLatin1(kOnboardingDoneKey), true);
}

void AppBootSteps::startDeferredReports() { BootReportStore::reportDeferredFailures(); }

void AppBootSteps::startPendingInviteBinding() {
  if (auto* invites = registry_.find<PendingInvitePort>()) detachTask(invites->bindPendingInvite(), QStringLiteral("invitation binding"));
}

void AppBootSteps::setSuppressLoginRedirect(bool suppress) {
  if (auto* session = registry_.find<SessionController>()) session->setSuppressLoginRedirect(suppress);
}

// Collects what the judgement needs: the error, the last measured offset, and the time of that
// sync in epoch milliseconds beside the current time. If no sync has happened, its time is passed
// as empty, not as zero.
bool AppBootSteps::isClockSkew(const std::exception_ptr& error) {
  const auto syncedAt = ClockCheck::lastNtpSyncAt();
  std::optional<qint64> syncedAtMs;
  if (syncedAt) syncedAtMs = syncedAt->toMSecsSinceEpoch();
  return BootReport::isClockSkew(error, ClockCheck::lastNtpOffsetMs(), syncedAtMs, Clock::instance().nowMs());
}

std::optional<nlohmann::ordered_json> AppBootSteps::raceReport() {
  auto* config = registry_.find<EndpointConfig>();
  // An absent report is a normal result: there may be no configuration, no resolver yet, or no
  // race finished.
  if (!config || !config->resolver() || !config->resolver()->hasReport()) return std::nullopt;
  const nlohmann::json report = config->resolver()->lastReport().toJson();
  // Going through text turns the plain json value into an ordered one. Its keys are already sorted
  // by then, and the ordered type keeps them in that order.
  return nlohmann::ordered_json::parse(report.dump());
}

void AppBootSteps::recordBootFailure(const std::exception_ptr& error, const QString& step,
                                     const std::optional<nlohmann::ordered_json>& report) {
  // The release a deferred report names: the version with this build's number.
  const QString version = QCoreApplication::applicationVersion();
  // Version 2.1.0 with build text 57 gives 2.1.0+57. An empty version gives an empty release, so a
  // lone build number is never reported.
  const QString release = version.isEmpty() ? QString() : version + QLatin1Char('+') + QStringLiteral(VOSK_BUILD_TEXT);
  BootReportStore::recordBootFailure(error, step, report, release);
}

QCoro::Task<void> AppBootSteps::wipeStores() {
  co_await StorageReset::resetAll(registry_.find<LocalStorage>(), registry_.find<SecureStorage>());
}

void AppBootSteps::clearSessionForReset() {
  auto* session = registry_.find<SessionController>();
  if (!session) return;
  // The splash screen stays: the reset must not jump to the sign-in screen.
  const bool suppressed = session->suppressLoginRedirect();
  // Set before the session is cleared, because clearing is what could trigger the redirect. The
  // earlier value is put back afterwards instead of false, so a suppression the boot had already
  // switched on stays on.
  session->setSuppressLoginRedirect(true);
  session->clearSession(QStringLiteral("local_reset"));
  session->setSuppressLoginRedirect(suppressed);
}

QCoro::Task<void> AppBootSteps::clearDeviceIdentity() {
  if (auto* devices = registry_.find<DeviceService>()) co_await devices->clearIdentity();
}

// The wiped secure store took the stored list; the copy in memory goes with it.
void AppBootSteps::forgetRememberedSignIns() {
  if (auto* credentials = registry_.find<CredentialsStore>()) credentials->forgetLoaded();
}

}  // namespace vosk
