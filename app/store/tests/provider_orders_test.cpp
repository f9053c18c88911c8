// The order requests against the local provider: prices and promotion codes, order creation,
// the payment methods and each kind of checkout answer, the payment page, the status checks
// that follow a payment to its completion, cancellation, balance payment and the top-up tiers;
// then replies of the wrong shape.
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include "app/foundation/state_error.h"
#include "app/service/data/order_repository.h"
#include "app/service/models/json_type_error.h"
#include "app/service/transport/api_errors.h"
#include "app/service/tests/service_fixture.h"
#include "sim/provider/routes/accounts.h"
#include "sim/provider/routes/order_routes.h"

using namespace vosk;
using namespace vosk::test;
using nlohmann::json;

namespace {

class ProviderOrders : public ServiceFixture {
 protected:
  std::unique_ptr<OrderRepository> orders;

  void SetUp() override {
    ServiceFixture::SetUp();
    signIn("tok-demo");
    orders = std::make_unique<OrderRepository>(&stack->api());
  }
  json& demoUser() { return server.store("accounts")["users"][0]; }
  static QString path(const char* action) { return QStringLiteral("/api/v1/app/order/") + QString::fromLatin1(action); }
  // A browser (or a phone that scanned the code) opens the payment page.
  int open(const QString& url) {
    QNetworkAccessManager nam;
    QNetworkReply* reply = nam.get(QNetworkRequest(QUrl(url)));
    detail::spinUntil([&] { return reply->isFinished(); }, 10000);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    return status;
  }
};

}  // namespace

TEST_F(ProviderOrders, PreviewsApplyEveryAdjustmentInOrder) {
  demoUser()["discount"] = 10;
  demoUser()["balance"] = 0;
  OrderPreview plain = runTask(orders->preview("year_price", 2, std::nullopt));
  EXPECT_EQ(plain.originalAmount, 23900);
  EXPECT_EQ(plain.totalAmount, 21510);
  ASSERT_EQ(plain.adjustments().size(), 1);
  EXPECT_EQ(plain.adjustments()[0].kind, OrderAdjustmentKind::personalDiscount);
  EXPECT_EQ(plain.adjustments()[0].rate(), QString("10"));
  EXPECT_FALSE(plain.couponCode);

  // The service's spelling of the code comes back.
  OrderPreview coupon = runTask(orders->preview("year_price", 2, QString("save10")));
  EXPECT_EQ(coupon.couponCode, QString("SAVE10"));
  ASSERT_EQ(coupon.adjustments().size(), 2);
  EXPECT_EQ(coupon.adjustments()[0].kind, OrderAdjustmentKind::coupon);
  EXPECT_EQ(coupon.adjustments()[0].amount, -2390);
  EXPECT_EQ(coupon.totalAmount, 23900 - 2390 - 2151);
  EXPECT_EQ(server.requestsTo(path("preview")).last().json(),
            json({{"plan_id", 2}, {"period", "year_price"}, {"coupon_code", "save10"}}));

  // A balance that covers the rest pays it: the order is free.
  demoUser()["balance"] = 100000;
  demoUser()["plan_benefit_discount"] = 5;
  demoUser()["surplus_credit"] = 300;
  demoUser()["plan_id"] = 1;
  OrderPreview all = runTask(orders->preview("month_price", 2, QString("FLAT5")));
  QStringList kinds;
  for (const auto& a : all.adjustments()) kinds << enumValueName(a.kind);
  EXPECT_EQ(kinds, (QStringList{"coupon", "personalDiscount", "partnerDiscount", "surplusCredit", "balanceDeduct"}));
  EXPECT_EQ(all.totalAmount, 0);

  try {
    runTask(orders->preview("month_price", 2, QString("NOPE")));
    FAIL() << "an unknown code was accepted";
  } catch (...) {
    EXPECT_EQ(ApiErrors::messageOf(std::current_exception()), "This promo code is not valid");
  }
}

TEST_F(ProviderOrders, ANewOrderIsTheNewestAndWaitsForPayment) {
  demoUser()["balance"] = 0;
  const QString trade = runTask(orders->save(3, QString("SAVE10"), QString("month_price"), std::nullopt));
  EXPECT_TRUE(trade.startsWith("T"));
  EXPECT_EQ(server.requestsTo(path("save")).last().json(),
            json({{"plan_id", 3}, {"period", "month_price"}, {"coupon_code", "SAVE10"}}));
  const auto pending = runTask(orders->findPendingOrder());
  ASSERT_TRUE(pending);
  EXPECT_EQ(pending->tradeNo, trade);
  const Json record = runTask(orders->detail(trade));
  EXPECT_EQ(record["status"], 0);
  EXPECT_EQ(record["total_amount"], 4050);
  EXPECT_EQ(record["coupon_code"], "SAVE10");
  EXPECT_EQ(record["type"], 3);  // the demo user holds another plan
  EXPECT_GT(record["expires_at"].get<qint64>(), clock.nowMs() / 1000);
  EXPECT_FALSE(record.contains("user_id"));

  // A top-up: no plan, the "deposit" period and the bonus of its tier.
  const QString topUp = runTask(orders->save(0, std::nullopt, std::nullopt, qint64(10000)));
  EXPECT_EQ(server.requestsTo(path("save")).last().json(), json({{"plan_id", 0}, {"period", "deposit"}, {"deposit_amount", 10000}}));
  const Json deposit = runTask(orders->detail(topUp));
  EXPECT_EQ(deposit["bonus"], 800);
  EXPECT_EQ(deposit["get_amount"], 10800);
  EXPECT_EQ(deposit["type"], 9);
}

TEST_F(ProviderOrders, MethodsAndEachKindOfCheckoutAnswer) {
  demoUser()["balance"] = 0;
  const auto methods = runTask(orders->paymentMethods(qint64(4500)));
  EXPECT_EQ(server.requestsTo(path("getPaymentMethod")).last().json(), json({{"amount", 4500}}));
  QStringList names;
  for (const auto& m : methods) names << m.name;
  EXPECT_FALSE(names.contains("Stripe credit"));
  ASSERT_EQ(methods.size(), 4);
  EXPECT_EQ(methods[0].feeFor(4500), 27);
  EXPECT_TRUE(methods[0].clientCache);
  EXPECT_EQ(methods[1].feeFor(4500), 30 + 113);
  EXPECT_FALSE(methods[2].clientCache);
  runTask(orders->paymentMethods(std::nullopt));
  EXPECT_FALSE(server.requestsTo(path("getPaymentMethod")).last().json().contains("amount"));

  const QString trade = runTask(orders->save(3, std::nullopt, QString("month_price"), std::nullopt));
  const CheckoutResult qr = runTask(orders->checkout(trade, 1));
  EXPECT_EQ(qr.kind, CheckoutKind::qrImage);
  EXPECT_EQ(qr.payload(), sim::OrderRoutes::payLink(server, trade, 1));
  EXPECT_EQ(runTask(orders->checkout(trade, 2)).kind, CheckoutKind::redirectUrl);
  EXPECT_EQ(runTask(orders->checkout(trade, 3)).kind, CheckoutKind::externalRedirect);
  EXPECT_THROW(runTask(orders->checkout(trade, 4)), std::exception);  // the balance is not enough
  EXPECT_EQ(server.requestsTo(path("checkout")).last().json(), json({{"trade_no", trade.toStdString()}, {"method", 4}}));

  demoUser()["balance"] = 5000;
  const CheckoutResult paid = runTask(orders->checkout(trade, 4));
  EXPECT_EQ(paid.kind, CheckoutKind::balancePaid);
  EXPECT_EQ(demoUser()["balance"], 500);
  EXPECT_EQ(runTask(orders->check(trade)), 1);
}

TEST_F(ProviderOrders, OpeningThePaymentPagePaysAndTheChecksCompleteTheOrder) {
  demoUser()["balance"] = 0;
  demoUser()["plan_id"] = 1;
  const QString trade = runTask(orders->save(2, std::nullopt, QString("quarter_price"), std::nullopt));
  const CheckoutResult link = runTask(orders->checkout(trade, 2));
  EXPECT_EQ(runTask(orders->check(trade)), 0);
  EXPECT_EQ(open(*link.payload()), 200);
  EXPECT_EQ(runTask(orders->check(trade)), 1);
  EXPECT_EQ(runTask(orders->check(trade)), 3);
  EXPECT_EQ(demoUser()["plan_id"], 2);
  EXPECT_EQ(demoUser()["plan_name"], "Standard");
  EXPECT_EQ(runTask(orders->detail(trade))["payment_name"], "Bank card (online)");
  EXPECT_EQ(open(*link.payload()), 404);  // paid once only

  sim::OrderRoutes::scriptChecks(server, "T20260301100001", {1, 1, 4});
  EXPECT_EQ(runTask(orders->check("T20260301100001")), 1);
  EXPECT_EQ(runTask(orders->check("T20260301100001")), 1);
  EXPECT_EQ(runTask(orders->check("T20260301100001")), 4);
  EXPECT_EQ(runTask(orders->check("T20260301100001")), 4);
}

TEST_F(ProviderOrders, CancelBalancePayAndTiers) {
  demoUser()["balance"] = 0;
  const QString trade = runTask(orders->save(1, std::nullopt, QString("month_price"), std::nullopt));
  const auto shortfall = runTask(orders->balancePay(trade));
  ASSERT_TRUE(shortfall);
  EXPECT_EQ(shortfall->balance, 0);
  EXPECT_TRUE(runTask(orders->cancel(trade)));
  EXPECT_FALSE(runTask(orders->cancel(trade)));  // already canceled: the service says false
  EXPECT_EQ(runTask(orders->detail(trade))["status"], 2);

  demoUser()["balance"] = 2000;
  const QString second = runTask(orders->save(1, std::nullopt, QString("quarter_price"), std::nullopt));
  demoUser()["balance"] = 10000;
  EXPECT_FALSE(runTask(orders->balancePay(second)).has_value());
  EXPECT_EQ(demoUser()["balance"], 10000 - 3900);

  const auto tiers = runTask(orders->depositTiers());
  ASSERT_EQ(tiers.size(), 5);
  EXPECT_EQ(tiers[1].bonus, 250);
  EXPECT_FALSE(tiers[1].linear);
}

TEST_F(ProviderOrders, RepliesOfTheWrongShape) {
  const QString open = "T20260301100001";
  // detail: anything but an object is the empty record.
  for (const json& data : {json::array({1}), json("x"), json(nullptr)}) {
    server.injectFault(path("detail"), sim::Fault::malformedData(data));
    EXPECT_EQ(runTask(orders->detail(open)), Json::object()) << data.dump();
  }
  // check: numbers truncated, numeric text parsed, anything else 0.
  for (const auto& [data, status] : {std::pair{json(3.9), 3}, std::pair{json("2"), 2}, std::pair{json("x"), 0},
                                     std::pair{json::object(), 0}, std::pair{json(true), 0}}) {
    server.injectFault(path("check"), sim::Fault::malformedData(data));
    EXPECT_EQ(runTask(orders->check(open)), status) << data.dump();
  }
  // Methods: a list that is no list has none; a method with a text of the wrong type fails them.
  server.injectFault(path("getPaymentMethod"), sim::Fault::malformedData(json::object()));
  EXPECT_TRUE(runTask(orders->paymentMethods(std::nullopt)).isEmpty());
  server.injectFault(path("getPaymentMethod"), sim::Fault::wrongType("name", 12));
  EXPECT_THROW(runTask(orders->paymentMethods(std::nullopt)), JsonTypeError);
  // save: only a text or a number is a trade number.
  server.injectFault(path("save"), sim::Fault::malformedData(json::object()));
  EXPECT_THROW(runTask(orders->save(1, std::nullopt, QString("month_price"), std::nullopt)), StateError);
  // balancePay: only true is paid, an object a shortfall; anything else proves nothing.
  for (const json& data : {json(false), json("ok"), json(nullptr), json(1)}) {
    server.injectFault(path("balancePay"), sim::Fault::malformedData(data));
    EXPECT_THROW(runTask(orders->balancePay(open)), StateError) << data.dump();
  }
  // checkout: the answer at the top level, read leniently.
  sim::Fault checkout;
  checkout.rewrite = [](json& body) { body = {{"type", "1"}, {"data", "https://pay.example.test"}}; };
  server.injectFault(path("checkout"), checkout);
  EXPECT_EQ(runTask(orders->checkout(open, 2)).kind, CheckoutKind::redirectUrl);
  // preview: a list is no preview.
  server.injectFault(path("preview"), sim::Fault::malformedData(json::array()));
  const OrderPreview none = runTask(orders->preview("month_price", 1, std::nullopt));
  EXPECT_FALSE(none.totalAmount);
  // cancel: only true is done.
  server.injectFault(path("cancel"), sim::Fault::malformedData(json("true")));
  EXPECT_FALSE(runTask(orders->cancel(open)));
  // An HTTP failure reaches the caller with its status.
  sim::Fault down;
  down.httpStatus = 503;
  server.injectFault(path("check"), down);
  EXPECT_THROW(runTask(orders->check(open)), std::exception);
}
