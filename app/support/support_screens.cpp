/*
 * Gives the support pages their controllers and registers the QML types those pages use. Once
 * registerTypes() has run, a page calls a factory of the SupportScreens singleton and passes
 * itself in. The factory looks up the services in ServiceRegistry, builds the controller with the
 * page as its parent and returns it through cppOwned. The TV view and the pairing form get their
 * controller from one shared helper. Navigation is passed on to UiHost and AppNavigator.
 */
#include "app/support/support_screens.h"

#include "app/foundation/service_registry.h"
#include "app/shell/frame/cpp_owned.h"
#include "app/foundation/ui_host.h"
#include "app/service/data/notice_service.h"
#include "app/shell/frame/app_navigator.h"
#include "app/support/notices/notice_body_model.h"
#include "app/support/notices/notice_image_provider.h"
#include "app/support/notices/notice_images.h"
#include "app/support/notices/notice_unread_popup.h"
#include "app/support/notices/notices_controller.h"
#include "app/service/data/ticket_service.h"
#include "app/support/tickets/ticket_chat_controller.h"
#include "app/support/tickets/ticket_list_controller.h"
#include "app/support/tv/tv_push_service.h"
#include "app/support/tv/tv_push_view.h"
#include "app/foundation/local_storage.h"
#include "app/nodes/server_list_controller.h"

#include <QQmlEngine>

namespace vosk {

void SupportScreens::registerTypes() {
  static bool done = false;
  if (done) return;
  done = true;
  qmlRegisterType<NoticeBodyModel>(kUri, 1, 0, "NoticeBodyModel");
  // An uncreatable type is known to QML by name but can't be instantiated there; the last argument
  // is the error text for an attempt.
  qmlRegisterUncreatableType<NoticesController>(kUri, 1, 0, "NoticesController", QStringLiteral("from SupportScreens"));
  qmlRegisterUncreatableType<UnreadPopupPager>(kUri, 1, 0, "UnreadPopupPager", QStringLiteral("from the popup"));
  qmlRegisterUncreatableType<TicketListController>(kUri, 1, 0, "TicketListController", QStringLiteral("from SupportScreens"));
  qmlRegisterUncreatableType<TicketChatController>(kUri, 1, 0, "TicketChatController", QStringLiteral("from SupportScreens"));
  qmlRegisterUncreatableType<TvPushController>(kUri, 1, 0, "TvPushController", QStringLiteral("from SupportScreens"));
  qmlRegisterUncreatableType<TvPushView>(kUri, 1, 0, "TvPushView", QStringLiteral("from SupportScreens"));
  qmlRegisterUncreatableType<TvPairForm>(kUri, 1, 0, "TvPairForm", QStringLiteral("from SupportScreens"));
  // The callback runs when an engine first needs the singleton, so the image provider is in place
  // before a factory can hand out a controller.
  qmlRegisterSingletonType<SupportScreens>(kUri, 1, 0, "SupportScreens", [](QQmlEngine* engine, QJSEngine*) -> SupportScreens* {
    installImageProvider(engine);
    return new SupportScreens();
  });
}

void SupportScreens::installImageProvider(QQmlEngine* engine) {
  const QString id = QString::fromLatin1(NoticeImages::kProviderId);
  // The engine takes ownership of the provider, and the check keeps a second call from replacing
  // one already in use.
  if (engine && !engine->imageProvider(id)) engine->addImageProvider(id, new NoticeImageProvider());
}

QObject* SupportScreens::notices(QObject* page) {
  return cppOwned(new NoticesController(ServiceRegistry::instance().find<NoticeService>(), page));
}

QObject* SupportScreens::ticketList(QObject* page) {
  return cppOwned(new TicketListController(ServiceRegistry::instance().find<TicketService>(), page));
}

namespace {

// Prefers the controller held by TvPushService and falls back to one registered directly.
TvPushController* tvController() {
  auto& registry = ServiceRegistry::instance();
  if (auto* service = registry.find<TvPushService>()) return service->controller();
  return registry.find<TvPushController>();
}

}  // namespace

QObject* SupportScreens::tvPush(QObject* page) {
  return cppOwned(new TvPushView(tvController(), ServiceRegistry::instance().find<ServerListController>(), page));
}

QObject* SupportScreens::tvPairForm(QObject* page) {
  return cppOwned(new TvPairForm(tvController(), ServiceRegistry::instance().find<LocalStorage>(), page));
}

void SupportScreens::back() { UiHost::instance().pop(); }

void SupportScreens::go(const QString& route) { AppNavigator::toNamedOnce(route); }

}  // namespace vosk
