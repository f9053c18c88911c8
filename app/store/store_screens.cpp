/*
 * Connects the store's QML module and the order routes to the C++ objects behind them.
 * installRoutes registers the types and then gives each route pattern a factory. When a route
 * matches, its factory builds a binding whose constructor looks up services in the
 * ServiceRegistry, creates the controllers and starts them, and whose pageProperties hands them to
 * the page. StoreActions works in the other direction, letting QML open an order or obtain the
 * plans page's state. The services have to be registered before a route is opened, because they
 * are looked up at that moment and not earlier.
 */
#include "app/store/store_screens.h"

#include <QPointer>
#include <QQmlEngine>
#include <QtQml>

#include "app/foundation/local_storage.h"
#include "app/foundation/service_registry.h"
#include "app/foundation/session_controller.h"
#include "app/service/data/order_repository.h"
#include "app/service/data/user_service.h"
#include "app/shell/frame/app_routes.h"
#include "app/shell/frame/route_binding.h"
#include "app/store/checkout_controller.h"
#include "app/store/checkout_screen.h"
#include "app/store/order_detail_controller.h"
#include "app/store/order_display.h"
#include "app/store/order_list_controller.h"
#include "app/store/order_routes.h"
#include "app/shell/frame/app_navigator.h"
#include "app/store/payment_qr_item.h"
#include "app/store/plan_checkout_sheet.h"
#include "app/store/plan_style.h"
#include "app/store/plans_page.h"
#include "app/store/giftcard_sheet.h"
#include "app/store/store_top_up_sheet.h"
#include "app/store/top_up_dialog.h"
#include "app/store/plan_list_controller.h"
#include "app/service/data/app_config_bundle_service.h"
#include "app/service/data/site_config_service.h"
#include "app/store/renew_period_sheet.h"
#include "app/store/sheet_model.h"

namespace vosk {
namespace {

// Objects handed to QML pass through here so that the engine's garbage collector never deletes
// them while C++ still holds them. The same pointer comes back, so the call can wrap the
// expression that creates the object.
template <typename T>
T* owned(T* object) {
  QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
  return object;
}

// The key has to match the ":tradeNo" placeholder of the patterns in installRoutes. A match
// without that parameter gives an empty string, not an error.
QString tradeNoOf(const RouteMatch& match) { return match.params.value(QStringLiteral("tradeNo")).toString(); }

// "/orders": the list controller, registered while the route lives (the checkout, the detail
// and the payment watcher keep its loaded copy current); its first load starts at once.
class OrdersBinding final : public RouteBinding {
 public:
  OrdersBinding() {
    auto controller = std::make_unique<OrderListController>(ServiceRegistry::instance().find<OrderRepository>());
    // provide() takes over the controller, so only the pointer it returns may be used afterwards.
    controller_ = owned(provide(std::move(controller)));
    controller_->open();
  }
  QVariantMap pageProperties() const override {
    return {{QStringLiteral("controller"), QVariant::fromValue<QObject*>(controller_.data())}};
  }

 private:
  // A QPointer turns null when the controller is destroyed, so pageProperties would then hand out
  // a null object instead of a dangling one.
  QPointer<OrderListController> controller_;
};

class OrderDetailBinding final : public RouteBinding {
 public:
  // The binding passes itself to the controller and has no destructor of its own, unlike the
  // checkout binding, which has a closing step to run.
  explicit OrderDetailBinding(const QString& tradeNo)
      : controller_(owned(new OrderDetailController(ServiceRegistry::instance().find<OrderRepository>(), tradeNo, this))) {
    controller_->load();
  }
  QVariantMap pageProperties() const override {
    return {{QStringLiteral("controller"), QVariant::fromValue<QObject*>(controller_.data())}};
  }

 private:
  QPointer<OrderDetailController> controller_;
};

// One checkout controller per trade number, with the screen's own steps around it.
class CheckoutBinding final : public RouteBinding {
 public:
  // The order matters: the screen is built over the controller, so the controller comes first, and
  // start() runs last so that the screen already exists when the controller begins its work.
  explicit CheckoutBinding(const QString& tradeNo) {
    auto& registry = ServiceRegistry::instance();
    CheckoutController::Dependencies deps;
    deps.repository = registry.find<OrderRepository>();
    deps.storage = registry.find<LocalStorage>();
    deps.tradeNo = tradeNo;
    deps.session = registry.find<SessionController>();
    deps.users = registry.find<UserService>();
    controller_ = owned(new CheckoutController(std::move(deps), this));
    screen_ = owned(new CheckoutScreen(controller_, registry.find<OrderRepository>(), {}, this));
    controller_->start();
  }
  // A destructor body runs before the members and base class are torn down, so close() still
  // reaches a whole controller. The check covers a controller that was destroyed earlier.
  ~CheckoutBinding() override {
    if (controller_) controller_->close();
  }
  QVariantMap pageProperties() const override {
    return {{QStringLiteral("screen"), QVariant::fromValue<QObject*>(screen_.data())},
            {QStringLiteral("controller"), QVariant::fromValue<QObject*>(controller_.data())}};
  }

 private:
  QPointer<CheckoutController> controller_;
  QPointer<CheckoutScreen> screen_;
};

}  // namespace

void StoreScreens::registerTypes() {
  // The flag makes repeated calls harmless, so registerTypes may be called directly as well as
  // through installRoutes.
  static bool done = false;
  if (done) return;
  done = true;
  qmlRegisterType<PaymentQrItem>(kUri, 1, 0, "PaymentQrCode");
  // The engine calls a singleton's factory when QML first uses it and then owns the result, which
  // is why these objects do not go through owned().
  qmlRegisterSingletonType<OrderDisplay>(kUri, 1, 0, "OrderFormat",
                                         [](QQmlEngine*, QJSEngine*) -> OrderDisplay* { return new OrderDisplay(); });
  qmlRegisterSingletonType<PlanStyle>(kUri, 1, 0, "PlanStyle", [](QQmlEngine*, QJSEngine*) -> PlanStyle* { return new PlanStyle(); });
  qmlRegisterSingletonType<StoreActions>(kUri, 1, 0, "StoreActions",
                                         [](QQmlEngine*, QJSEngine*) -> StoreActions* { return new StoreActions(); });
  // QML can name the types below, for instance for properties and enums, but an attempt to create
  // one fails with this text. Some are registered under a name other than the class's, such as
  // PlanCheckoutSheetModel for PlanCheckoutSheet, and QML has to use the registered name.
  const QString why = QStringLiteral("made by the store's routes and flows");
  qmlRegisterUncreatableType<OrderListController>(kUri, 1, 0, "OrderListController", why);
  qmlRegisterUncreatableType<OrderDetailController>(kUri, 1, 0, "OrderDetailController", why);
  qmlRegisterUncreatableType<CheckoutController>(kUri, 1, 0, "CheckoutController", why);
  qmlRegisterUncreatableType<CheckoutScreen>(kUri, 1, 0, "CheckoutScreen", why);
  qmlRegisterUncreatableType<SheetModel>(kUri, 1, 0, "SheetModel", why);
  qmlRegisterUncreatableType<PlanCheckoutSheet>(kUri, 1, 0, "PlanCheckoutSheetModel", why);
  qmlRegisterUncreatableType<RenewPeriodSheet>(kUri, 1, 0, "RenewPeriodSheetModel", why);
  qmlRegisterUncreatableType<ResetPackSheet>(kUri, 1, 0, "ResetPackSheetModel", why);
  qmlRegisterUncreatableType<PlansPage>(kUri, 1, 0, "PlansPageModel", why);
  qmlRegisterUncreatableType<GiftcardSheet>(kUri, 1, 0, "GiftcardSheetModel", why);
  qmlRegisterUncreatableType<TopUpDialog>(kUri, 1, 0, "TopUpDialogModel", why);
  qmlRegisterUncreatableType<StoreTopUpSheet>(kUri, 1, 0, "StoreTopUpSheetModel", why);
}

// A trade number for which OrderRoutes gives no route leaves the current page as it is.
void StoreActions::openDetail(const QString& tradeNo) {
  if (const auto route = OrderRoutes::detail(tradeNo)) AppNavigator::toNamedOnce(*route);
}

// The page becomes the parent and so decides how long the object lives. It has to be a real
// object, since owned() also keeps the engine from cleaning up.
QObject* StoreActions::plansPage(QObject* page) {
  auto& registry = ServiceRegistry::instance();
  PlansPage::Sources sources;
  sources.plans = registry.find<PlanListController>();
  sources.users = registry.find<UserService>();
  sources.site = registry.find<SiteConfigService>();
  sources.bundle = registry.find<AppConfigBundleService>();
  return owned(new PlansPage(sources, page));
}

// Types are registered first, so a page opened through one of these routes can already import the
// module. The factories capture nothing and build a new binding on each call, so two orders opened
// one after the other share no controller.
void StoreScreens::installRoutes() {
  registerTypes();
  AppRoutes::setBinding(QStringLiteral("/orders"), [](const RouteMatch&) -> RouteBinding* { return new OrdersBinding(); });
  AppRoutes::setBinding(QStringLiteral("/orders/detail/:tradeNo"),
                        [](const RouteMatch& m) -> RouteBinding* { return new OrderDetailBinding(tradeNoOf(m)); });
  AppRoutes::setBinding(QStringLiteral("/orders/checkout/:tradeNo"),
                        [](const RouteMatch& m) -> RouteBinding* { return new CheckoutBinding(tradeNoOf(m)); });
}

}  // namespace vosk
