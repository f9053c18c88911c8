#include "app/binding/route_bindings.h"

#include "app/account/profile_screens.h"
#include "app/account/login_binding.h"
#include "app/foundation/service_registry.h"
#include "app/nodes/nodes_screens.h"
#include "app/nodes/server_list_controller.h"
#include "app/referral/referral_screens.h"
#include "app/shell/frame/app_routes.h"
#include "app/shell/home/home_view.h"
#include "app/shell/home/shell_binding.h"
#include "app/store/store_screens.h"
#include "app/support/support_screens.h"
#include "app/support/tickets/ticket_chat_binding.h"
#include "app/support/tv/tv_push_binding.h"

namespace vosk {

void RouteBindings::install(SplashBinding::Host splashHost) {
  AppRoutes::setBinding(AppRoutes::kSplash, [splashHost](const RouteMatch&) { return new SplashBinding(splashHost); });
  // The account screens make their controllers with their pages (module Vosk.Account).
  ProfileScreens::registerTypes();
  // The support screens (module Vosk.Support): notices, tickets and the TV.
  SupportScreens::registerTypes();
  AppRoutes::setBinding(QStringLiteral("/tickets/chat/:id"),
                        [](const RouteMatch& match) -> RouteBinding* { return new TicketChatBinding(match); });
  AppRoutes::setBinding(QStringLiteral("/tv-push"), [](const RouteMatch&) -> RouteBinding* { return new TvPushBinding(); });
  // A reset subscription token changes the node addresses: the list loads again.
  ProfileScreens::setServerListRefresh([]() -> QCoro::Task<void> {
    if (auto* servers = ServiceRegistry::instance().find<ServerListController>()) co_await servers->refresh();
  });
  // The referral, activity and ledger screens (module Vosk.Referral); the home's Activity
  // entry opens their activity sheet.
  ReferralScreens::registerTypes();
  HomeView::setActivityEntry(&ReferralScreens::openActivitySheet);
  ShellBinding::setProfilePageUrl(QUrl(QStringLiteral("qrc:/account/qml/ProfilePage.qml")));
  // The nodes tab makes its controller with the shell's binding (module Vosk.Nodes).
  NodesScreens::install();
  // The order screens make their controllers with their routes (module Vosk.Store).
  StoreScreens::installRoutes();
  ShellBinding::setPlansPageUrl(QUrl(QString::fromLatin1(StoreScreens::kPlansPage)));
  AppRoutes::setBinding(AppRoutes::kLogin, [](const RouteMatch&) -> RouteBinding* { return new LoginBinding(); });
  AppRoutes::setBinding(AppRoutes::kShell, [](const RouteMatch&) { return new ShellBinding(ServiceRegistry::instance()); });
}

}  // namespace vosk
