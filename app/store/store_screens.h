#pragma once
#include <QObject>
#include <QString>

namespace vosk {

// The QML side of the store: module "Vosk.Store" (the payment QR item, the singletons
// OrderFormat and PlanStyle, the controllers' types) and the route bindings of the order
// screens, each of which makes its controller when its route is pushed and deletes it with the
// route:
//   "/orders"                    OrdersPage.qml        OrderListController (registered while shown)
//   "/orders/detail/:tradeNo"    OrderDetailPage.qml   OrderDetailController
//   "/orders/checkout/:tradeNo"  CheckoutPage.qml      CheckoutController and CheckoutScreen
class StoreScreens {
 public:

  static constexpr const char* kUri = "Vosk.Store";
  static constexpr const char* kOrdersPage = "qrc:/store/qml/OrdersPage.qml";
  static constexpr const char* kOrderDetailPage = "qrc:/store/qml/OrderDetailPage.qml";
  static constexpr const char* kCheckoutPage = "qrc:/store/qml/CheckoutPage.qml";
  static constexpr const char* kPlansPage = "qrc:/store/qml/PlansPage.qml";

  // Registers the module once per process.
  static void registerTypes();
  // Hooks the three order routes' bindings in (once, by the application's entry).
  static void installRoutes();
};

// The order screens' ways to other routes, for QML.
class StoreActions : public QObject {
  Q_OBJECT
 public:
  explicit StoreActions(QObject* parent = nullptr) : QObject(parent) {}
  Q_INVOKABLE void openDetail(const QString& tradeNo);
  // The plans tab's state for its page (owned by the page), over the registered services.
  Q_INVOKABLE QObject* plansPage(QObject* page);
};

}  // namespace vosk
