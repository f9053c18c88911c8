// The running client's purchase road against the local provider, as a user takes it: the open
// order of the demo account is canceled from its detail, the home card's renewal leads to a
// period, a promotion code and the order, which is paid by the QR code's payment page and
// watched to its completion; a traffic reset is paid from the balance; both show in the orders
// list with their new status.
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQuickItem>

#include "app/binding/tests/client_run_fixture.h"
#include "app/foundation/secure_storage.h"
#include "app/service/data/user_service.h"
#include "app/shell/home/shell_tab_controller.h"
#include "app/shell/home/subscription_actions.h"
#include "app/shell/overlays/sheet_controller.h"
#include "app/store/checkout_controller.h"
#include "app/store/checkout_screen.h"
#include "app/store/order_detail_controller.h"
#include "app/store/order_list_controller.h"
#include "app/store/plan_checkout_sheet.h"
#include "app/store/renew_period_sheet.h"

namespace vosk::test {
namespace {

class ClientStoreTest : public ClientRunFixture {
 protected:
  void startRemembered() {
    ASSERT_NO_FATAL_FAILURE(ClientRunFixture::startRemembered());
    auto& registry = ServiceRegistry::instance();
    ASSERT_TRUE(until([&] { return registry.find<UserService>() && registry.find<UserService>()->subscription(); }));
  }
  template <typename T>
  T* topPopup() {
    return host ? qobject_cast<T*>(host->uiHost().topPopup()) : nullptr;
  }
  // The model of the sheet on top, once a sheet of that content is open.
  template <typename T>
  T* sheetModel(const char* url) {
    T* model = nullptr;
    until([&] {
      auto* sheet = topPopup<SheetController>();
      if (!sheet || sheet->contentUrl() != QLatin1String(url)) return false;
      model = qobject_cast<T*>(sheet->contentProperties().value("model").template value<QObject*>());
      return model != nullptr;
    });
    return model;
  }
  // The object a shown page holds under `property`, of type T (the one `accept` takes).
  template <typename T>
  T* pageObject(const char* property, std::function<bool(T*)> accept = {}) {
    QQuickItem* item = shownItem([&](QQuickItem* i) {
      auto* o = qobject_cast<T*>(i->property(property).template value<QObject*>());
      return o && (!accept || accept(o));
    });
    return item ? qobject_cast<T*>(item->property(property).template value<QObject*>()) : nullptr;
  }
  int open(const QString& url) {
    QNetworkAccessManager nam;
    QNetworkReply* reply = nam.get(QNetworkRequest(QUrl(url)));
    until([&] { return reply->isFinished(); });
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    return status;
  }
  // The success dialog comes; its go-home button is taken.
  bool goHomeFromTheSuccessDialog() {
    AppDialogController* dialog = nullptr;
    if (!until([&] { return (dialog = topPopup<AppDialogController>()) != nullptr && dialog->bare(); })) return false;
    dialog->confirmPressed();
    return until([&] { return route() == "/shell"; });
  }
  nlohmann::json& demoUser() { return server.store("accounts")["users"][0]; }
};

TEST_F(ClientStoreTest, FromTheRenewalToAPaidOrderAndBackToTheOrdersList) {
  ASSERT_NO_FATAL_FAILURE(startRemembered());
  auto& registry = ServiceRegistry::instance();
  auto* tabs = registry.find<ShellTabController>();
  ASSERT_NE(tabs, nullptr);

  // The demo account's open order, canceled from its detail.
  AppRoutes::push("/orders");
  ASSERT_TRUE(until([&] { return route() == "/orders"; }));
  auto* list = pageObject<OrderListController>("controller");
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(until([&] { return list->count() > 0; }));
  const Order first = list->orders().first();
  ASSERT_EQ(first.status, 0);
  AppRoutes::push("/orders/detail/" + first.tradeNo);
  auto* detailScreen = pageObject<OrderDetailController>("controller");
  ASSERT_NE(detailScreen, nullptr);
  ASSERT_TRUE(until([&] { return detailScreen->hasDetail(); }));
  detailScreen->cancelOrder();
  ASSERT_TRUE(answerDialog(true));
  ASSERT_TRUE(until([&] { return detailScreen->status() == 2; }));
  EXPECT_EQ(list->orders().first().status, 2);  // marked in the list at once
  AppRoutes::pop();
  AppRoutes::pop();
  ASSERT_TRUE(until([&] { return route() == "/shell"; }));

  // Renewal: period, promotion code, order.
  SubscriptionActions::renewSubscription(tabs);
  auto* renew = sheetModel<RenewPeriodSheet>(RenewPeriodSheet::kUrl);
  ASSERT_NE(renew, nullptr);
  EXPECT_EQ(renew->planName(), "Standard");
  renew->choose(int(PeriodKey::quarter));
  renew->buy();
  auto* preview = sheetModel<PlanCheckoutSheet>(PlanCheckoutSheet::kUrl);
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->subtotal(), 6900);
  preview->applyPromo("save10");
  ASSERT_TRUE(until([&] { return preview->coupon() == QString("SAVE10"); }));
  EXPECT_EQ(preview->total(), 6210);
  preview->placeOrder();
  ASSERT_TRUE(until([&] { return route().startsWith("/orders/checkout/"); })) << route().toStdString();
  const QString planTrade = route().mid(QString("/orders/checkout/").size());

  // Paid through the QR code's page, watched to the end.
  QPointer<CheckoutScreen> checkout =
      pageObject<CheckoutScreen>("screen", [&](CheckoutScreen* s) { return s->controller()->tradeNo() == planTrade; });
  ASSERT_NE(checkout, nullptr);
  ASSERT_TRUE(until([&] { return checkout->body() == "pending" && checkout->controller()->selectedMethodId(); }));
  checkout->pay();
  QString payload;
  ASSERT_TRUE(until([&] {
    auto* sheet = topPopup<SheetController>();
    if (!sheet || sheet->contentUrl() != QLatin1String(CheckoutScreen::kQrSheetUrl)) return false;
    payload = sheet->contentProperties().value("payload").toString();
    return true;
  }));
  ASSERT_EQ(open(payload), 200);
  ASSERT_TRUE(until([&] { return checkout->handedOff(); }));
  EXPECT_EQ(topPopup<SheetController>(), nullptr);  // the QR sheet closed itself
  ASSERT_TRUE(goHomeFromTheSuccessDialog());
  EXPECT_EQ(tabs->index(), 0);
  EXPECT_EQ(demoUser()["plan_id"], 2);

  // A traffic reset, covered by the balance.
  const qint64 balance = demoUser()["balance"].get<qint64>();
  ASSERT_GE(balance, 990);
  auto* subscription = registry.find<UserService>()->subscription().get();
  ASSERT_NE(subscription, nullptr);
  SubscriptionActions::start(SubscriptionActions::buyResetPack(SubscriptionActions::Ports::fromRegistry(tabs),
                                                               registry.find<UserService>()->subscription()));
  auto* reset = sheetModel<ResetPackSheet>(ResetPackSheet::kUrl);
  ASSERT_NE(reset, nullptr);
  reset->buy();
  ASSERT_TRUE(until([&] { return route().startsWith("/orders/checkout/") && !route().endsWith(planTrade); }));
  const QString resetTrade = route().mid(QString("/orders/checkout/").size());
  QPointer<CheckoutScreen> free =
      pageObject<CheckoutScreen>("screen", [&](CheckoutScreen* s) { return s->controller()->tradeNo() == resetTrade; });
  ASSERT_NE(free, nullptr);
  ASSERT_TRUE(until([&] { return free->body() == "pending"; }));
  EXPECT_TRUE(free->controller()->isFree());
  free->pay();
  ASSERT_TRUE(goHomeFromTheSuccessDialog());
  EXPECT_EQ(demoUser()["balance"], balance - 990);

  // Both in the list, completed.
  AppRoutes::push("/orders");
  auto* orders = pageObject<OrderListController>("controller");
  ASSERT_NE(orders, nullptr);
  ASSERT_TRUE(until([&] { return orders->count() >= 2 && orders->orders()[0].tradeNo == resetTrade; }));
  EXPECT_EQ(orders->orders()[0].status, 3);
  EXPECT_EQ(orders->orders()[1].tradeNo, planTrade);
  EXPECT_EQ(orders->orders()[1].status, 3);
}

}  // namespace
}  // namespace vosk::test
