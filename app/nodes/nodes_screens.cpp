/*
 * Connects the nodes tab's C++ side to QML: it registers the types of one module, hands the tab
 * shell a page with a factory and a remover, and opens the sheets. The page controller is built
 * when the shell calls the factory and then sits in the service registry, while a sheet's
 * controller is made on request with the sheet as its parent. The open calls pass TapGuard and
 * then await their sheet in a detached coroutine.
 */
#include "app/nodes/nodes_screens.h"

#include "app/foundation/detached_task.h"
#include "app/foundation/service_registry.h"
#include "app/foundation/text_lookup.h"
#include "app/nodes/find_best_sheet.h"
#include "app/nodes/node_export_sheet.h"
#include "app/nodes/node_format.h"
#include "app/nodes/node_ping_service.h"
#include "app/nodes/node_speed_service.h"
#include "app/nodes/nodes_list_model.h"
#include "app/nodes/nodes_page_controller.h"
#include "app/nodes/server_list_controller.h"
#include "app/nodes/subscribe_url_api.h"
#include "app/shell/components/tap_guard.h"
#include "app/shell/home/home_controller.h"
#include "app/shell/home/shell_binding.h"
#include "app/shell/home/shell_tab_controller.h"
#include "app/shell/overlays/app_dialogs.h"
#include "app/vpn/vpn_session_controller.h"

#include <QPointer>
#include <QQmlEngine>

namespace vosk {
namespace {

// Pins the object to C++ ownership. Without it the QML engine may adopt a parentless object
// returned to it and delete it on garbage collection while the registry still holds it.
template <typename T>
T* owned(T* object) {
  QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
  return object;
}

// Looks the tabs up at call time, so a call made after they have left the registry does nothing.
void changeTabOf(ServiceRegistry& registry, int index) {
  if (auto* tabs = registry.find<ShellTabController>()) tabs->changeTab(index);
}

QObject* putController(ShellBinding& binding, ServiceRegistry& registry) {
  if (auto* found = registry.find<NodesPageController>()) return found;
  // The shell's controllers may go before a running action ends: reached through the registry.
  QPointer<ShellBinding> shell(&binding);
  // The actions keep the registry by plain pointer, so it must outlive the controller that holds
  // them.
  ServiceRegistry* r = &registry;
  ConnectGateActions actions;
  actions.openPlansTab = [r] { changeTabOf(*r, ShellTabController::kPlans); };
  actions.showDepletedOptions = [shell] {
    if (shell) shell->home()->showDepletedOptions();
  };
  actions.renewSubscription = [shell] {
    if (shell) shell->home()->renewSubscription();
  };
  auto deps = NodesPageController::fromRegistry(registry, [r](int index) { changeTabOf(*r, index); }, std::move(actions));
  binding.tabs();  // the tabs exist before the first action reaches for them
  // A controller found at the top is returned as it is, so open() runs once for each one created
  // here.
  NodesPageController* controller = registry.put(std::make_unique<NodesPageController>(std::move(deps)));
  controller->open();
  return owned(controller);
}

}  // namespace

void NodesScreens::install() {
  registerTypes();
  // The last callback takes the controller out of the registry, after which the next factory call
  // builds and opens a new one.
  ShellBinding::setNodesTab({QUrl(QString::fromLatin1(kNodesPage)), &putController,
                             [](ServiceRegistry& registry) { registry.remove<NodesPageController>(); }});
}

void NodesScreens::registerTypes() {
  static bool done = false;
  if (done) return;
  done = true;
  // QML can name an uncreatable type and reach its enums, but an attempt to instantiate it fails
  // with the given text.
  qmlRegisterUncreatableType<NodesPageController>(kUri, 1, 0, "NodesPageController", QStringLiteral("from the shell"));
  qmlRegisterUncreatableType<NodesListModel>(kUri, 1, 0, "NodesListModel", QStringLiteral("from the controller"));
  qmlRegisterUncreatableType<NodeExportSheet>(kUri, 1, 0, "NodeExportSheetController", QStringLiteral("from NodesScreens"));
  qmlRegisterUncreatableType<FindBestSheet>(kUri, 1, 0, "FindBestSheetController", QStringLiteral("from NodesScreens"));
  qmlRegisterSingletonType<NodesScreens>(kUri, 1, 0, "NodesScreens",
                                         [](QQmlEngine*, QJSEngine*) -> NodesScreens* { return new NodesScreens(); });
  qmlRegisterSingletonType<NodeFormat>(kUri, 1, 0, "NodeFormat",
                                       [](QQmlEngine*, QJSEngine*) -> NodeFormat* { return new NodeFormat(); });
}

QObject* NodesScreens::exportSheet(QObject* sheet) {
  return owned(new NodeExportSheet(ServiceRegistry::instance().find<SubscribeUrlApi>(), {}, sheet));
}

QObject* NodesScreens::findBestSheet(QObject* sheet) {
  ServiceRegistry& registry = ServiceRegistry::instance();
  FindBestSheet::Dependencies deps;
  deps.servers = registry.find<ServerListController>();
  deps.ping = registry.find<NodePingService>();
  deps.speed = registry.find<NodeSpeedService>();
  if (auto* vpn = registry.find<VpnSessionController>()) {
    // The session may end before the sheet does: the status then reads as disconnected. With no
    // session registered, vpnStatus stays unset.
    QPointer<VpnSessionController> session(vpn);
    deps.vpnStatus = [session] { return session ? session->status() : VpnStatus::disconnected; };
  }
  deps.changeTab = [](int index) { changeTabOf(ServiceRegistry::instance(), index); };
  return owned(new FindBestSheet(std::move(deps), sheet));
}

void NodesScreens::openExport() {
  TapGuard::run([] {
    // The closure dies at the end of this statement while the coroutine may still be suspended, so
    // nothing may be captured here: a capture would dangle after the first wait.
    detachTask([]() -> QCoro::Task<void> {
      QCoro::Task<QVariant> sheet = AppDialogs::showSheet(QStringLiteral("qrc:/nodes/qml/NodeExportSheet.qml"),
                                                          TextLookup::text(QStringLiteral("nodes.export")), {}, false);
      co_await std::move(sheet);
    }(), QStringLiteral("export sheet"));
  });
}

void NodesScreens::openFindBest() {
  TapGuard::run([] {
    detachTask([]() -> QCoro::Task<void> {
      QCoro::Task<QVariant> sheet = AppDialogs::showSheet(QStringLiteral("qrc:/nodes/qml/FindBestSheet.qml"),
                                                          TextLookup::text(QStringLiteral("nodes.findBest.title")), {}, false);
      co_await std::move(sheet);
    }(), QStringLiteral("find best sheet"));
  });
}

void NodesScreens::openSettings(QObject* controller) {
  QPointer<QObject> page(controller);
  TapGuard::run([page] {
    // The page comes in as a parameter because parameters are copied into the coroutine's frame,
    // while a capture would vanish with the closure.
    detachTask([](QPointer<QObject> page) -> QCoro::Task<void> {
      QVariantMap properties;
      // If the page has gone by now, the sheet opens without the `controller` property.
      if (page) properties.insert(QStringLiteral("controller"), QVariant::fromValue(page.data()));
      QCoro::Task<QVariant> sheet = AppDialogs::showSheet(QStringLiteral("qrc:/nodes/qml/NodeSettingsSheet.qml"),
                                                          TextLookup::text(QStringLiteral("nodes.settings")), properties, false);
      co_await std::move(sheet);
    }(page), QStringLiteral("node settings sheet"));
  });
}

}  // namespace vosk
