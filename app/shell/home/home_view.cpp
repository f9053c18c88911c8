/*
 * Backs the home page's controls: it derives the quick links and the network-stack values from its
 * sources and turns presses into calls on the home controller, the VPN session or the navigator.
 * Changes of the sources come in as signals and go out as the view's own notify signals. The
 * sources are held by QPointer, so an action whose source is absent or destroyed does nothing.
 * Work that takes time is started as a detached task.
 */
#include "app/shell/home/home_view.h"

#include "app/foundation/service_registry.h"
#include "app/shell/home/home_ports.h"

#include <QClipboard>
#include <QGuiApplication>

#include "app/foundation/detached_task.h"
#include "app/foundation/enum_names.h"
#include "app/foundation/text_lookup.h"
#include "app/foundation/ui_host.h"
#include "app/service/data/app_config_bundle_service.h"
#include "app/shell/home/home_controller.h"
#include "app/service/discovery/network_stack_prober.h"
#include "app/shell/common/external_url.h"
#include "app/shell/components/tap_guard.h"
#include "app/shell/home/nav_guard.h"
#include "app/shell/home/quick_links.h"
#include "app/vpn/region_service.h"
#include "app/vpn/vpn_enums.h"
#include "app/vpn/vpn_session_controller.h"

namespace vosk {

HomeView::HomeView(Sources sources, QObject* parent)
    : QObject(parent), home_(sources.home), vpn_(sources.vpn), region_(sources.region), bundle_(sources.bundle),
      prober_(sources.prober) {
  // Both prober signals lead to one notify signal because networkStack and stackProbing share it.
  if (prober_) {
    connect(prober_, &NetworkStackProber::stackChanged, this, &HomeView::networkStackChanged);
    connect(prober_, &NetworkStackProber::probingChanged, this, &HomeView::networkStackChanged);
  }
  if (bundle_) connect(bundle_, &AppConfigBundleService::itemsChanged, this, &HomeView::reloadLinks);
  // The region decides whether the links are available, not which links there are, so the list is
  // not read again.
  if (region_) connect(region_, &RegionService::isCnChanged, this, &HomeView::quickLinksChanged);
  reloadLinks();
}

bool HomeView::quickLinksAvailable() const { return region_ && region_->isCn() && !quickLinks_.isEmpty(); }

QString HomeView::networkStack() const { return prober_ ? enumValueName(prober_->stack()) : QStringLiteral("unknown"); }

bool HomeView::stackProbing() const { return prober_ && prober_->probing(); }

void HomeView::reloadLinks() {
  // Read anew from the bundle each time it changes: no cache of their own.
  quickLinks_ = bundle_ ? QuickLinks::toVariant(QuickLinks::fromConfig(*bundle_)) : QVariantList{};
  emit quickLinksChanged();
}

void HomeView::connectPressed() {
  if (press_) {
    press_();
    return;
  }
  // The home controller runs the subscription gate and the connect checks, then the session.
  if (home_)
    detachTask([](QPointer<HomeController> home) -> QCoro::Task<void> {
      // The pointer comes in as a parameter, not a capture: the temporary lambda is gone by the
      // time a suspended coroutine resumes, while parameters live in its frame.
      if (home) co_await home->connectPressed();
    }(home_), QStringLiteral("connect press"));
}

bool HomeView::openQuickLink(const QString& url) { return ExternalUrl::open(url); }

void HomeView::setRoutingMode(const QString& name) {
  const auto mode = enumFromName<RoutingMode>(name);
  // A name that yields no mode is ignored, and choosing the current mode again starts no change.
  if (!vpn_ || !mode || *mode == vpn_->routingMode()) return;
  detachTask(vpn_->setRoutingMode(*mode), QStringLiteral("routing mode change"));
}

void HomeView::setTunnelMode(const QString& name) {
  const auto mode = enumFromName<TunnelMode>(name);
  if (!vpn_ || !mode || *mode == vpn_->tunnelMode()) return;
  detachTask(vpn_->setTunnelMode(*mode), QStringLiteral("tunnel mode change"));
}

void HomeView::copyEndpoint(const QString& endpoint) {
  if (auto* clipboard = QGuiApplication::clipboard()) clipboard->setText(endpoint);
  UiHost::instance().toast(AppToastType::success, TextLookup::text(QStringLiteral("common.copied")));
}

void HomeView::showSupportHint() {
  detachTask([]() -> QCoro::Task<void> {
    ConfirmOptions options;
    options.title = TextLookup::text(QStringLiteral("support.hint.title"));
    options.body = TextLookup::text(QStringLiteral("support.hint.body"));
    options.confirmLabel = TextLookup::text(QStringLiteral("support.hint.continue"));
    const bool go = co_await UiHost::instance().confirm(std::move(options));
    // NavGuard may still refuse the route, for instance when another one was opened in the same
    // frame.
    if (go) NavGuard::open(QStringLiteral("/tickets"));
  }(), QStringLiteral("support hint"));
}

void HomeView::openNotifications() { NavGuard::open(QStringLiteral("/notifications")); }

namespace {
// One opener for the whole process, so it can be set before a view exists and stays when a view is
// destroyed.
std::function<void()>& activityEntry() {
  static std::function<void()> open;
  return open;
}
}  // namespace

void HomeView::setActivityEntry(std::function<void()> open) { activityEntry() = std::move(open); }

void HomeView::openActivity() {
  // A registered opener is called directly; the fallback route goes through TapGuard.
  if (activityEntry()) {
    activityEntry()();
    return;
  }
  TapGuard::run([] { NavGuard::open(QStringLiteral("/activity-center")); });
}

void HomeView::openTvPush() {
  // The port is looked up at each tap, so one registered after this view was made is still found.
  TapGuard::run([] {
    if (auto* entry = ServiceRegistry::instance().find<TvPushEntryPort>())
      entry->openTvPushSheet();
    else
      NavGuard::open(QStringLiteral("/tv-push"));
  });
}

void HomeView::refreshAll() {
  if (!home_) return;
  detachTask([](QPointer<HomeController> home) -> QCoro::Task<void> {
    if (home) co_await home->refreshAll(false);
  }(home_), QStringLiteral("home pull refresh"));
}

}  // namespace vosk

