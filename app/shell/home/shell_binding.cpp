/*
 * Sets up and tears down what the home shell's page needs. Controllers are found in the service
 * registry or made on first request: view() asks for home(), and home() also provides the
 * subscription flows. While ahead_ is set, the home controller's onCreated is held back until
 * pageCreated, which also ties window focus to that controller and starts the tour. release()
 * takes the set-up apart in order of dependency. The page addresses and the nodes tab are shared
 * by the whole process.
 */
#include "app/shell/home/shell_binding.h"

#include <QGuiApplication>
#include <cstdio>
#include <memory>
#include <utility>
#include <QQuickItem>
#include <QQuickWindow>

#include "app/foundation/app_lifecycle.h"
#include "app/foundation/service_registry.h"
#include "app/service/data/background_ports.h"
#include "app/service/data/app_config_bundle_service.h"
#include "app/foundation/detached_task.h"
#include "app/foundation/local_storage.h"
#include "app/foundation/ui_host.h"
#include "app/service/data/ticket_service.h"
#include "app/shell/home/home_controller.h"
#include "app/shell/tour/intro_tour.h"
#include "app/service/discovery/network_stack_prober.h"
#include "app/shell/home/home_view.h"
#include "app/shell/home/purchase_sheets.h"
#include "app/shell/home/shell_tab_controller.h"
#include "app/shell/home/subscription_flows.h"
#include "app/vpn/region_service.h"
#include "app/vpn/vpn_session_controller.h"
#include "app/vpn/vpn_settings.h"

namespace vosk {

// A given lifecycle wins over the registered one; with neither, one is made as a child of this
// object.
ShellBinding::ShellBinding(ServiceRegistry& registry, AppLifecycle* lifecycle, QObject* parent)
    : RouteBinding(parent), registry_(registry), lifecycle_(lifecycle ? lifecycle : registry.find<AppLifecycle>()) {
  if (!lifecycle_) {
    // Without the application's lifecycle the home tab follows the application's state itself.
    auto* own = new AppLifecycle(this);
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) own->followApplication(app);
    lifecycle_ = own;
  }
}

namespace {
// Static storage keeps an address that was set before a binding existed and shares it between
// bindings.
QUrl& profilePageAddress() {
  static QUrl url;
  return url;
}
}  // namespace

namespace {
QUrl& plansPageAddress() {
  static QUrl url;
  return url;
}
}  // namespace

static ShellBinding::NodesTab& nodesTab() {
  static ShellBinding::NodesTab tab;
  return tab;
}

void ShellBinding::setProfilePageUrl(const QUrl& url) { profilePageAddress() = url; }
void ShellBinding::setPlansPageUrl(const QUrl& url) { plansPageAddress() = url; }
void ShellBinding::setNodesTab(NodesTab tab) { nodesTab() = std::move(tab); }
QUrl ShellBinding::profilePageUrl() { return profilePageAddress(); }

QVariantMap ShellBinding::pageProperties() const {
  QVariantMap properties{{QStringLiteral("binding"), QVariant::fromValue(const_cast<ShellBinding*>(this))}};
  if (!profilePageAddress().isEmpty()) properties.insert(QStringLiteral("profilePageUrl"), profilePageAddress());
  if (!nodesTab().page.isEmpty()) properties.insert(QStringLiteral("nodesPageUrl"), nodesTab().page);
  if (!plansPageAddress().isEmpty()) properties.insert(QStringLiteral("plansPageUrl"), plansPageAddress());
  return properties;
}

void ShellBinding::pageCreated(QQuickItem* page) {
  // The flag goes down first, so that a home made from now on gets onCreated at once. A home made
  // earlier gets its held-back call here, and the exchange keeps that to one call.
  if (ahead_) {
    ahead_ = false;
    if (std::exchange(homeCreatedPending_, false))
      if (auto* h = registry_.find<HomeController>()) h->onCreated();
  }
  if (!page) return;
  attachWindow(page->window());
  startTour(page);
  // The start-up benchmark times the process up to the first frame that shows the home tab.
  if (qEnvironmentVariableIsSet("VOSK_REPORT_FIRST_FRAME") && page->window()) {
    // The handler shares its own connection so that it can cut it at the first frame; the flush
    // sends the line out at once even when stdout is a pipe.
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = connect(page->window(), &QQuickWindow::frameSwapped, this, [once] {
      QObject::disconnect(*once);
      std::fputs("home-frame\n", stdout);
      std::fflush(stdout);
    });
  }
}

void ShellBinding::startTour(QQuickItem* page) {
  // The ticket list feeds the profile tab's badge from the start.
  if (auto* tickets = registry_.find<TicketService>())
    if (tickets->tickets().isEmpty()) detachTask(tickets->refresh(), QStringLiteral("ticket refresh"));
  auto* tour = registry_.find<IntroTour>();
  auto* storage = registry_.find<LocalStorage>();
  // Without a storage there is no done mark to read, so the tour runs.
  if (!tour || (storage && storage->readBool(QString::fromLatin1(IntroTour::kDoneKey), false))) return;
  QPointer<ShellBinding> self(this);
  QPointer<QQuickItem> shown(page);
  QPointer<IntroTour> guide(tour);
  FrameClock::instance().afterNextFrame([self, shown, guide] {
    if (!self || !shown || !guide) return;
    // The end callback holds the registry and not the binding, which may be gone by the time the
    // tour ends.
    ServiceRegistry* registry = &self->registry_;
    guide->start(shown, [registry] {
      // The tour's end is the unread-notice popup's moment.
      if (auto* home = registry->find<HomeController>()) detachTask(home->showUnreadPopup(), QStringLiteral("unread popup"));
    });
  });
}

ShellBinding::~ShellBinding() { release(); }

void ShellBinding::openTopUp() {
  if (auto* sheets = registry_.find<PurchaseSheets>()) detachTask(sheets->showTopUp(), QStringLiteral("top-up"));
}

// The registry owns the controller; the returned pointer is borrowed and must not be used after
// release() has removed it.
ShellTabController* ShellBinding::tabs() {
  if (auto* found = registry_.find<ShellTabController>()) return found;
  return registry_.put(std::make_unique<ShellTabController>());
}

HomeController* ShellBinding::home() {
  if (auto* found = registry_.find<HomeController>()) return found;
  // Flows that are already registered are kept; otherwise the default ones are made, which also
  // brings the tab controller into being.
  if (!registry_.find<SubscriptionFlowsPort>())
    registry_.put<SubscriptionFlowsPort>(std::make_unique<SubscriptionFlows>(tabs()));
  HomeController* home = registry_.put(std::make_unique<HomeController>(lifecycle_.data()));
  // Where the connect gate's dialogs lead: the plans tab, the quota options, the renewal.
  ConnectGateActions actions;
  // The tab controller is looked up when the action runs, so no pointer to it is kept.
  actions.openPlansTab = [this] { tabs()->changeTab(ShellTabController::kPlans); };
  actions.showDepletedOptions = [home] { home->showDepletedOptions(); };
  actions.renewSubscription = [home] { home->renewSubscription(); };
  home->setGateActions(std::move(actions));
  // While ahead_ is set the page has not been reported yet, so the call is only noted for
  // pageCreated.
  if (ahead_)
    homeCreatedPending_ = true;
  else
    home->onCreated();
  return home;
}

HomeView* ShellBinding::view() {
  // The sources are taken once: a service registered later is not picked up until release() has
  // deleted this view and a new one is made.
  if (!view_) {
    HomeView::Sources sources;
    sources.home = home();
    sources.vpn = registry_.find<VpnSessionController>();
    sources.region = registry_.find<RegionService>();
    sources.bundle = registry_.find<AppConfigBundleService>();
    sources.prober = registry_.find<NetworkStackProber>();
    view_ = new HomeView(sources, this);
  }
  return view_;
}

void ShellBinding::attachWindow(QQuickWindow* window) {
  // Without this, attaching the same window twice would leave two handlers, and each focus would
  // be reported twice.
  if (window_) disconnect(window_, nullptr, this, nullptr);
  window_ = window;
  if (!window) return;
  connect(window, &QWindow::activeChanged, this, [this] {
    // The signal fires when the window gains and when it loses activity; only the gain counts as
    // focus.
    if (window_ && window_->isActive())
      if (auto* h = registry_.find<HomeController>()) h->onWindowFocus();
  });
}

void ShellBinding::release() {
  homeCreatedPending_ = false;
  delete view_;
  view_ = nullptr;
  // Before the home and tab controllers, which the nodes tab's actions lead to.
  if (nodesTab().remove) nodesTab().remove(registry_);
  if (auto* h = registry_.find<HomeController>()) {
    // The controller is told to close while it is still registered and alive.
    h->onClosed();
    registry_.remove<HomeController>();
  }
  // The default flows were built on the tab controller, so they go before it.
  registry_.remove<SubscriptionFlowsPort>();
  registry_.remove<ShellTabController>();
}

QObject* ShellBinding::tabsObject() { return tabs(); }
QObject* ShellBinding::homeObject() { return home(); }
QObject* ShellBinding::viewObject() { return view(); }
QObject* ShellBinding::vpnObject() const { return registry_.find<VpnSessionController>(); }
QObject* ShellBinding::serversObject() const {
  // The server list controller is a QObject behind its port.
  return dynamic_cast<QObject*>(registry_.find<ServerListPort>());
}
QObject* ShellBinding::vpnSettingsObject() const { return registry_.find<VpnSettings>(); }
QObject* ShellBinding::regionObject() const { return registry_.find<RegionService>(); }
QObject* ShellBinding::proberObject() const { return registry_.find<NetworkStackProber>(); }
// The function is called at each request and its result is not kept here, so any reuse is up to
// it.
QObject* ShellBinding::nodesObject() { return nodesTab().put ? nodesTab().put(*this, registry_) : nullptr; }

}  // namespace vosk
