/*
 * Wires the TV pairing controller to the client's services and keeps one instance of it. The
 * dependencies are callbacks that look up their service at each call, so a controller built early
 * still sees current nodes, bundles and releases. The controller is created on first request and
 * entered in the service registry if none is there yet; destruction undoes this in reverse.
 * Opening the sheet creates the controller first, and reports about a paired TV go out as a JSON
 * post.
 */
#include "app/support/tv/tv_push_service.h"

#include "app/foundation/detached_task.h"
#include "app/foundation/service_registry.h"
#include "app/foundation/text_lookup.h"
#include "app/foundation/ui_host.h"
#include "app/nodes/server_list_controller.h"
#include "app/service/models/api_response.h"
#include "app/service/transport/api_client.h"
#include "app/service/transport/page_reader.h"
#include "app/shell/update/upgrade_controller.h"
#include "app/vpn/core_config_service.h"
#include "app/vpn/vpn_settings.h"
#include "vosk_version.h"

namespace vosk {

QCoro::Task<bool> TvDeviceApi::tvReport(ApiClient* api, TvDeviceReport report) {
  Json body = Json::object();
  body["tv_id"] = report.tvId.toStdString();
  body["channel"] = report.channel.toStdString();
  // Optional fields that are unset are left out of the body rather than sent as null.
  if (report.tvVersion) body["tv_version"] = report.tvVersion->toStdString();
  if (report.tvModel) body["tv_model"] = report.tvModel->toStdString();
  if (report.tvOs) body["tv_os"] = report.tvOs->toStdString();
  QCoro::Task<Json> reply = PageReader::post(api, QString::fromLatin1(kReportPath), std::move(body));
  const Json answer = co_await std::move(reply);
  co_return ApiResponse::dataIsTrue(answer);
}

TvPushController::Dependencies TvPushService::dependencies(ServerListController* servers, CoreConfigService* coreConfig,
                                                           VpnSettings* settings, ApiClient* api, AppLifecycle* lifecycle) {
  TvPushController::Dependencies deps;
  // Guarded pointers, because the callbacks can outlive the services. Once a service is deleted,
  // its getters fall back to an empty list, false, no config or the global region.
  QPointer<ServerListController> list(servers);
  QPointer<CoreConfigService> core(coreConfig);
  QPointer<VpnSettings> vpn(settings);
  QPointer<ApiClient> client(api);
  deps.nodes = [list] { return list ? list->nodes() : QList<ServerNode>(); };
  deps.hasFetchedBundle = [core] { return core && core->remoteBundle().has_value(); };
  deps.hasBuiltInBundle = [core] { return core && core->builtInBundle().has_value(); };
  // A plain function that hands on the service's task, not a coroutine, so a missing service
  // throws at the call itself, before there is a task to await.
  deps.ensureBundle = [core]() -> QCoro::Task<void> {
    if (!core) throw std::runtime_error("no core configuration service");
    return core->ensureBundle();
  };
  deps.baseConfigFor = [core](CoreRegion region, CoreStack stack) -> std::optional<QString> {
    if (!core) return std::nullopt;
    return core->baseConfigFor(region, stack);
  };
  deps.region = [vpn] { return vpn ? vpn->regionValue() : CoreRegion::global; };
  deps.releases = [] {
    // The TV releases of the last update check; none before one ran.
    auto* upgrades = ServiceRegistry::instance().find<UpgradeController>();
    return upgrades ? upgrades->tvReleases() : QList<TvRelease>();
  };
  deps.reportDevice = [client](TvDeviceReport report) { return TvDeviceApi::tvReport(client.data(), std::move(report)); };
  deps.appVersion = QStringLiteral(VOSK_VERSION_TEXT);
  deps.lifecycle = lifecycle;
  return deps;
}

TvPushService::TvPushService(TvPushController::Dependencies deps, QObject* parent) : QObject(parent), deps_(std::move(deps)) {}

TvPushService::~TvPushService() {
  if (!controller_) return;
  auto& registry = ServiceRegistry::instance();
  // Removes the entry only if it is this controller, since another one may have been registered
  // first. It goes before onClose(), so lookups no longer find a controller that is closing.
  if (registry.find<TvPushController>() == controller_.get()) registry.remove<TvPushController>();
  controller_->onClose();
}

TvPushController* TvPushService::controller() {
  if (!controller_) {
    controller_ = std::make_unique<TvPushController>(deps_);
    auto& registry = ServiceRegistry::instance();
    // The registry gets a bare pointer while controller_ keeps ownership, which is why the
    // destructor must take the entry out again.
    if (!registry.has<TvPushController>()) registry.putExternal<TvPushController>(controller_.get());
  }
  return controller_.get();
}

void TvPushService::openTvPushSheet() {
  controller();
  SheetOptions options;
  options.title = TextLookup::text(QStringLiteral("tv_push.title"));
  options.scrollable = true;
  // The options travel as a parameter, not a capture: parameters are kept in the coroutine frame,
  // whereas captures would die with the temporary lambda at the first suspension.
  detachTask([](SheetOptions o) -> QCoro::Task<void> {
    QCoro::Task<QVariant> sheet = UiHost::instance().sheet(QString::fromLatin1(kSheetUrl), {}, std::move(o));
    co_await std::move(sheet);
  }(std::move(options)), QStringLiteral("TV sheet"));
}

}  // namespace vosk
