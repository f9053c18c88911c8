// The order screens, sheets and dialogs offscreen, light and dark, Chinese and English, over
// scripted controllers: each checkout state and method kind, the QR sheet, the result dialog,
// the orders list (empty, more to come, the end), the order detail by status and the purchase
// sheets. The renders go to $VOSK_SNAPSHOT_DIR to be looked at.
#include <QQmlContext>
#include <QQuickItem>
#include <gtest/gtest.h>

#include "app/account/profile_screens.h"
#include "app/foundation/text_lookup.h"
#include "app/shell/i18n/app_translations.h"
#include "app/shell/tests/qml_scene.h"
#include "app/store/checkout_controller.h"
#include "app/store/checkout_screen.h"
#include "app/store/order_detail_controller.h"
#include "app/store/order_list_controller.h"
#include "app/store/payment_guard.h"
#include "app/store/plan_checkout_sheet.h"
#include "app/store/renew_period_sheet.h"
#include "app/store/store_purchases.h"
#include "app/store/store_screens.h"
#include "app/store/store_top_up_sheet.h"
#include "app/store/tests/store_scene.h"
#include "fake_order_repository.h"
#include "scriptable_purchase_kit.h"
#include "test_support/fake_clock.h"
#include "test_support/fake_ui_host.h"
#include "test_support/task_runner.h"

using namespace vosk;
using namespace vosk::test;

namespace {

// Seconds, not milliseconds: SetUp multiplies it by 1000 for the fake wall clock. The creation,
// payment and expiry times below are offsets from it, so the rendered ages and countdowns don't
// depend on the day of the run.
constexpr qint64 kNow = 1'800'000'000;

// The amounts add up: 10% of 23900 is 2390, which leaves 21510; 10% of that is 2151, which leaves
// the total of 19359. The order was created 900 s before kNow and expires 6300 s after it, so it
// is still payable. The other states are made by changing or erasing fields of a copy, so an edit
// here reaches many scenes.
Json pendingOrder() {
  return {{"trade_no", "T20270115100234"}, {"status", 0}, {"type", 2}, {"period", "year_price"},
          {"plan_id", 2}, {"plan", {{"id", 2}, {"name", "Standard"}}},
          {"original_amount", 23900}, {"total_amount", 19359}, {"balance_amount", 0},
          {"coupon_code", "SAVE10"}, {"coupon_name", "Spring 10% off"},
          {"adjustments", {{{"type", "coupon"}, {"amount", -2390}, {"label", "SAVE10 · Spring 10% off"}},
                           {{"type", "personal_discount"}, {"amount", -2151}, {"meta", {{"rate", 10}}}}}},
          {"created_at", kNow - 900}, {"updated_at", kNow - 900}, {"expires_at", kNow + 6300}};
}

// The first method has a percentage fee, the second a fixed fee plus a percentage, and the last
// two are given no fee, so one render shows the rows with and without fees.
QList<PaymentMethod> methods() {
  return {paymentMethod(1, true, {{"handling_fee_percent", 0.6}}),
          paymentMethod(2, true, {{"handling_fee_fixed", 30}, {"handling_fee_percent", 2.5}}),
          paymentMethod(3), paymentMethod(4)};
}

// The age follows from the status: status 0 is one day old, status 4 five days, and two rows with
// the same status share one creation time. Fields that are not set here, such as `getAmount` or
// `paymentType`, are filled in afterwards by the caller.
Order listed(const char* trade, qint64 status, const char* period, qint64 total, const char* plan, qint64 planId) {
  Order o;
  o.tradeNo = trade;
  o.status = status;
  o.period = period;
  o.totalAmount = total;
  o.planName = plan;
  o.planId = planId;
  o.createdAt = kNow - 86400 * (status + 1);
  // Only status 0 gets an expiry, 90 minutes ahead of kNow.
  if (status == 0) o.expiresAt = kNow + 5400;
  return o;
}

// isVisible() already reflects hidden ancestors, but opacity() is the item's own value, so the
// walk up the parents is what finds a text inside a fully transparent container. A null item
// counts as shown.
bool shown(const QQuickItem* item) {
  for (; item; item = item->parentItem())
    if (!item->isVisible() || item->opacity() <= 0) return false;
  return true;
}

// Texts that run past the side of a clipping box (a sheet, a card) or of the scene: a longer
// translation that neither wraps nor elides.
QStringList cutTexts(QQuickItem* root) {
  QStringList cut;
  const QList<QQuickItem*> items = root->findChildren<QQuickItem*>();
  for (QQuickItem* item : items) {
    // The check goes by class name because QQuickText is a private Qt class; types derived from it
    // match as well.
    if (!item->inherits("QQuickText") || !shown(item)) continue;
    const QString text = item->property("text").toString();
    // A short text in a wide item is judged by its painted part: an item 300 wide with a content
    // width of 120 gives 120. Without this, a stretched label could be reported although its words
    // fit.
    const qreal drawn = std::min(item->width(), item->property("contentWidth").toReal());
    if (text.isEmpty() || drawn <= 0) continue;
    const QRectF box = item->mapRectToScene(QRectF(0, 0, drawn, item->height()));
    // The bounds start as the root's rectangle in scene coordinates and shrink to the overlap with
    // each clipping ancestor, so the narrowest box around the text decides.
    QRectF bounds = root->mapRectToScene(root->boundingRect());
    for (QQuickItem* up = item->parentItem(); up; up = up->parentItem())
      if (up->clip()) bounds &= up->mapRectToScene(up->boundingRect());
    // Only the sides are compared, so content that continues below a scrolling area is not
    // reported. One pixel of tolerance absorbs fractional layout: with bounds from 40 to 520, a
    // text ending at 520.6 passes and one ending at 530 is listed.
    if (box.left() < bounds.left() - 1 || box.right() > bounds.right() + 1) cut << text;
  }
  return cut;
}

// One picture to take. `name` ends up in the failure messages and the snapshot's name, so it has
// to be unique across the tests. `script` is called only by CheckoutStates, where it must be set,
// since calling an empty std::function throws; the other tests prepare their repository themselves
// and pass `{}`.
struct Scene {
  const char* name;
  int height;
  const char* body;
  std::function<void(FakeOrderRepository&)> script;
};

// The parameter is the dark flag followed by the locale. The fixture does not apply the locale:
// each test sets it first, before it builds controllers or sheets that may look up texts. The
// scopes are declared after the fakes they install, so they are undone before those fakes are
// destroyed.
class StoreSnapshots : public ::testing::TestWithParam<std::tuple<bool, const char*>> {
 protected:
  FakeClock clock;
  FakeClock::Scope clockScope{clock};
  FakeUiHost ui;
  FakeUiHost::Scope uiScope{ui};

  void SetUp() override {
    clock.setWallMs(kNow * 1000);
    // Lookups go to the application's real translations, because cutTexts can judge a layout only
    // with the words that are really shown.
    TextLookup::install([](const QString& key, const TextLookup::Params& params) {
      return AppTranslations::instance().text(key, params);
    });
    PaymentGuard::setEnvironmentForTest(PaymentGuard::Environment{});
    ProfileScreens::registerTypes();
    StoreScreens::registerTypes();
  }
  void TearDown() override {
    PaymentGuard::setEnvironmentForTest(std::nullopt);
    // An empty function takes the place of the lookup, so the one installed in SetUp does not
    // carry over into later tests.
    TextLookup::install({});
  }

  QByteArray document(const char* body) { return storeSceneDocument(body); }

  // Each call builds its own window and engine, so no QML state passes from one picture to the
  // next. `model` is not owned and must stay alive for the whole call. A failed ASSERT leaves only
  // this function, and the calling test goes on to its next scene.
  void render(const Scene& s, QObject* model = nullptr) {
    const auto [dark, locale] = GetParam();
    QmlScene qml(QSize(560, s.height));
    qml.theme.setDark(dark);
    // Set before the load, so bindings to `testModel` find it the first time they are evaluated.
    // Scenes without a model get null.
    qml.engine.rootContext()->setContextProperty("testModel", model);
    QQuickItem* root = qml.load(document(s.body));
    ASSERT_NE(root, nullptr) << s.name << ": " << qml.errors().toStdString();
    // The picture is taken only after the scene has run for a while, so animations that end within
    // this span are at rest and don't blur the comparison between runs.
    qml.advance(1300);
    const QImage image = qml.render();
    ASSERT_FALSE(image.isNull()) << s.name;
    // Guards against a blank render that loaded without errors. The bar is low: even the smallest
    // scene, 560 by 300, has 168000 pixels, so less than 1% of them must differ from the corner.
    EXPECT_GT(pixelsDifferentFromCorner(image), 1500) << s.name;
    const QStringList cut = cutTexts(root);
    EXPECT_TRUE(cut.isEmpty()) << s.name << ": " << cut.join(QStringLiteral(" | ")).toStdString();
    // For example, checkout_paid in dark Chinese becomes store_checkout_paid_dark_zh_CN. All parts
    // are needed, or the four parameter sets would overwrite each other's pictures.
    saveSnapshot(image, QStringLiteral("store_%1_%2_%3").arg(s.name, dark ? "dark" : "light", locale));
  }
};

}  // namespace

TEST_P(StoreSnapshots, CheckoutStates) {
  AppTranslations::instance().setLocale(std::get<1>(GetParam()));
  const std::vector<Scene> scenes = {
      {"checkout_methods", 1080, "CheckoutPage { anchors.fill: parent; tradeNo: \"T20270115100234\"; screen: testModel }",
       [](FakeOrderRepository& r) { r.detailReply = pendingOrder(); r.methodsReply = methods(); }},
      {"checkout_reopen", 1080, "CheckoutPage { anchors.fill: parent; tradeNo: \"T20270115100234\"; screen: testModel }",
       [](FakeOrderRepository& r) {
         r.detailReply = pendingOrder();
         r.methodsReply = methods();
         // This reply is used only because the loop below runs a checkout for this scene before
         // rendering it.
         r.checkoutReply = checkoutResult(1, "https://pay.example.test/T20270115100234");
       }},
      {"checkout_free", 860, "CheckoutPage { anchors.fill: parent; tradeNo: \"T20270115100299\"; screen: testModel }",
       [](FakeOrderRepository& r) {
         // The balance deduction of 990 covers the whole price, which leaves a total of 0 although
         // payment methods are offered. There is no expiry in this record.
         r.detailReply = {{"status", 0}, {"period", "reset_price"}, {"type", 4}, {"total_amount", 0}, {"balance_amount", 990},
                          {"adjustments", {{{"type", "balance_deduct"}, {"amount", -990}}}}};
         r.methodsReply = methods();
       }},
      {"checkout_deposit", 900, "CheckoutPage { anchors.fill: parent; tradeNo: \"T20270115100300\"; screen: testModel }",
       [](FakeOrderRepository& r) {
         // The deposit of 10000 plus the bonus of 800 gives the 10800 credited. The expiry lies 30
         // s before kNow, so this order is rendered after its deadline, and with no payment
         // methods.
         r.detailReply = {{"status", 0}, {"period", "deposit"}, {"type", 9}, {"total_amount", 10000}, {"bonus", 800},
                          {"get_amount", 10800}, {"expires_at", kNow - 30}};
         r.methodsReply = {};
       }},
      {"checkout_paid", 640, "CheckoutPage { anchors.fill: parent; tradeNo: \"T1\"; screen: testModel }",
       [](FakeOrderRepository& r) { r.detailReply = pendingOrder(); r.detailReply["status"] = 1; }},
      {"checkout_canceled", 640, "CheckoutPage { anchors.fill: parent; tradeNo: \"T1\"; screen: testModel }",
       [](FakeOrderRepository& r) { r.detailReply = pendingOrder(); r.detailReply["status"] = 2; }},
      {"checkout_dissolved", 640, "CheckoutPage { anchors.fill: parent; tradeNo: \"T1\"; screen: testModel }",
       [](FakeOrderRepository& r) { r.detailReply = pendingOrder(); r.detailReply["status"] = 4; }},
      {"checkout_unreadable_amount", 640, "CheckoutPage { anchors.fill: parent; tradeNo: \"T1\"; screen: testModel }",
       [](FakeOrderRepository& r) { r.detailReply = pendingOrder(); r.detailReply.erase("total_amount"); }},
      {"checkout_empty", 640, "CheckoutPage { anchors.fill: parent; tradeNo: \"\"; screen: testModel }",
       [](FakeOrderRepository& r) { r.detailReply = Json::object(); }},
  };
  for (const Scene& s : scenes) {
    SCOPED_TRACE(s.name);
    FakeOrderRepository repo;
    // The replies must be in place before start(), since the controller loads the order from this
    // repository. A new repository per scene keeps one script's replies out of the next.
    s.script(repo);
    CheckoutController::Dependencies deps;
    deps.repository = &repo;
    deps.tradeNo = "T1";
    CheckoutController controller(deps);
    controller.start();
    pumpEvents();
    // The other scenes stop once the order is loaded. This one also picks method 2 and waits for
    // the checkout to finish, so the page is built with a payment link already received.
    if (QString(s.name) == "checkout_reopen") {
      controller.selectMethod(2);
      runTask(controller.checkout());
    }
    // Declared after the controller it points to, so it is destroyed first.
    CheckoutScreen screen(&controller, &repo);
    render(s, &screen);
    controller.close();
  }
}

TEST_P(StoreSnapshots, SheetsAndDialogs) {
  AppTranslations::instance().setLocale(std::get<1>(GetParam()));
  FakeOrderRepository repo;
  Plan plan;
  plan.id = 2;
  plan.name = "Standard";
  plan.monthPrice = 2500;
  plan.quarterPrice = 6900;
  plan.yearPrice = 23900;
  plan.resetPrice = 990;
  plan.transferEnable = 200;
  plan.deviceLimit = 5;

  // This scene and the three dialogs after it take all they show from literal properties and
  // translations, so they pass no model.
  render({"qr_sheet", 520, R"(SheetFrame { title: Tr.tr("orderCheckout.qr.title")
      CheckoutQrPanel { width: parent.width; payload: "http://127.0.0.1:8080/pay?trade_no=T20270115100234&method=1" } })", {}});
  render({"success_dialog", 560, R"(DialogFrame { PurchaseSuccessDialog { width: parent.width; title: Tr.tr("purchase.success.title")
      body: Tr.tr("purchase.success.body"); okLabel: Tr.tr("common.ok"); goHomeLabel: Tr.tr("purchase.success.goHome"); showGoHome: true } })", {}});
  render({"success_dialog_topup", 560, R"(DialogFrame { PurchaseSuccessDialog { width: parent.width; title: Tr.tr("purchase.success.topup.title")
      body: Tr.tr("purchase.success.topup.body"); okLabel: Tr.tr("common.ok"); goHomeLabel: Tr.tr("purchase.success.topup.goHome"); showGoHome: true } })", {}});
  render({"success_dialog_ok", 520, R"(DialogFrame { PurchaseSuccessDialog { width: parent.width; title: Tr.tr("purchase.success.title")
      body: Tr.tr("purchase.success.body"); okLabel: Tr.tr("common.ok") } })", {}});

  // The figures match pendingOrder: 23900 less 2390 and 2151 is 19359. The reply has to be set
  // before applyPromoTask() asks for the preview.
  repo.previewReply = OrderPreview::fromJson(
      {{"original_amount", 23900}, {"total_amount", 19359}, {"coupon_code", "SAVE10"},
       {"adjustments", {{{"type", "coupon"}, {"amount", -2390}, {"label", "SAVE10 · Spring 10% off"}},
                        {{"type", "personal_discount"}, {"amount", -2151}, {"meta", {{"rate", 10}}}}}}});
  PlanCheckoutSheet checkout(&repo, plan, PeriodKey::year, 23900, QColor("#8B5CF6"), std::nullopt);
  // Waiting for the task means the sheet is rendered with the discounted total, not while the code
  // is still being checked.
  runTask(checkout.applyPromoTask("SAVE10"));
  render({"plan_checkout_sheet", 760, R"(SheetFrame { title: Tr.tr("plans.checkout.title")
      PlanCheckoutSheet { width: parent.width; model: testModel } })", {}}, &checkout);
  PlanCheckoutSheet rejected(&repo, plan, PeriodKey::month, 2500, QColor("#8B5CF6"), std::nullopt);
  // No rejecting reply is scripted: `previewReply` still holds the SAVE10 figures for the yearly
  // price, while this sheet applies SAVE-10 to the monthly one.
  runTask(rejected.applyPromoTask("SAVE-10"));
  render({"plan_checkout_sheet_rejected", 700, R"(SheetFrame { title: Tr.tr("plans.checkout.title")
      PlanCheckoutSheet { width: parent.width; model: testModel } })", {}}, &rejected);

  RenewPeriodSheet renew(plan);
  render({"renew_sheet", 560, R"(SheetFrame { title: Tr.tr("home.sub.renew")
      RenewPeriodSheet { width: parent.width; model: testModel } })", {}}, &renew);
  // A copy, because the reset pack sheet below still uses the full plan. Without the quarterly
  // price, the monthly and yearly ones are left to renew with.
  Plan two = plan;
  two.quarterPrice.reset();
  RenewPeriodSheet renewTwo(two);
  render({"renew_sheet_rows", 480, R"(SheetFrame { title: Tr.tr("home.sub.renew")
      RenewPeriodSheet { width: parent.width; model: testModel } })", {}}, &renewTwo);
  ResetPackSheet reset(&repo, plan, 12);
  render({"reset_pack_sheet", 520, R"(SheetFrame { title: Tr.tr("home.sub.depleted.resetPack.title")
      ResetPackSheet { width: parent.width; model: testModel } })", {}}, &reset);
}

TEST_P(StoreSnapshots, OrdersListAndDetail) {
  AppTranslations::instance().setLocale(std::get<1>(GetParam()));
  FakeOrderRepository repo;
  {
    // The repository has no pages yet, so this controller loads an empty list. It has to run
    // before `repo.pages[1]` is filled below.
    OrderListController empty(&repo);
    runTask(empty.loadTask());
    render({"orders_empty", 640, "OrdersPage { anchors.fill: parent; controller: testModel }", {}}, &empty);
  }
  // The six rows cover statuses 0 to 4. Two have no plan name: the deposit, which has no plan at
  // all, and the last row, which has a plan id but no name to show.
  ListPage<Order> page;
  page.items = {listed("T20270115100234", 0, "year_price", 19359, "Standard", 2),
                listed("T20270110100231", 1, "month_price", 2500, "Standard", 2),
                listed("T20270105100229", 3, "deposit", 10000, "", 0),
                listed("T20270101100228", 3, "reset_price", 990, "Standard", 2),
                listed("T20261220100219", 2, "quarter_price", 6900, "Basic", 1),
                listed("T20261201100210", 4, "month_price", 1500, "", 1)};
  // The deposit of 10000 credits 10800, so the row has a received amount that differs from the
  // amount paid.
  page.items[2].getAmount = 10800;
  page.items[3].paymentType = "StoreIAP";
  page.items[3].paymentName = "Google Play";
  // Replaces the 990 given to listed(): the row billed through the store has a total of 0 and is
  // told apart by its payment type.
  page.items[3].totalAmount = 0;
  // 12 orders in total with six on the page means that more can be loaded.
  page.total = 12;
  repo.pages[1] = page;
  OrderListController more(&repo);
  runTask(more.loadTask());
  render({"orders_more", 1000, "OrdersPage { anchors.fill: parent; controller: testModel }", {}}, &more);
  page.total = 6;
  // The repository holds its own copy of the page, so the new total has to be stored again. Six of
  // six is the end of the list.
  repo.pages[1] = page;
  // A new controller starts from the first page, whereas `more` already holds its six rows.
  OrderListController end(&repo);
  runTask(end.loadTask());
  render({"orders_end", 1000, "OrdersPage { anchors.fill: parent; controller: testModel }", {}}, &end);

  struct Detail {
    const char* name;
    Json record;
  };
  // Paid 600 s before kNow, which is 300 s after the order was created.
  Json completed = pendingOrder();
  completed["status"] = 3;
  completed["paid_at"] = kNow - 600;
  completed["payment_name"] = "Alipay";
  // Copied from the completed order, so it keeps the payment time and method; the dissolved order
  // below does the same. The canceled one comes from the pending order and has neither.
  Json provisioning = completed;
  provisioning["status"] = 1;
  Json canceled = pendingOrder();
  canceled["status"] = 2;
  Json dissolved = completed;
  dissolved["status"] = 4;
  // The key is removed rather than set to 0, because 0 is the pending status and would give the
  // same picture as detail_pending.
  Json noStatus = pendingOrder();
  noStatus.erase("status");
  // The bonus is given without `get_amount`, unlike in the checkout scene, and the order expired 5
  // s before kNow.
  const Json deposit = {{"status", 0}, {"period", "deposit"}, {"type", 9}, {"total_amount", 5000}, {"bonus", 500},
                        {"created_at", kNow - 60}, {"expires_at", kNow - 5}};
  const Json store = {{"status", 3}, {"period", "month_price"}, {"plan", {{"id", 3}, {"name", "Pro"}}}, {"plan_id", 3},
                      {"payment_type", "StoreIAP"}, {"payment_name", "App Store"}, {"total_amount", 0}, {"created_at", kNow - 86400}};
  for (const Detail& d : {Detail{"detail_pending", pendingOrder()}, Detail{"detail_provisioning", provisioning},
                          Detail{"detail_completed", completed}, Detail{"detail_canceled", canceled},
                          Detail{"detail_dissolved", dissolved}, Detail{"detail_without_status", noStatus},
                          Detail{"detail_deposit", deposit}, Detail{"detail_store_billed", store}}) {
    SCOPED_TRACE(d.name);
    // Set before the controller loads. Each record gets a new controller, so nothing from the
    // previous order stays on the page.
    repo.detailReply = d.record;
    OrderDetailController controller(&repo, "T20270115100234");
    runTask(controller.loadDetail());
    render({d.name, 1300, "OrderDetailPage { anchors.fill: parent; controller: testModel }", {}}, &controller);
  }
}

namespace {

// The service's store catalogue as written here, without a network.
class CannedStoreApi final : public StoreApi {
 public:
  // Returned for any argument of products(), so it must be filled before StorePurchases loads its
  // catalogue.
  Json catalogue;
  CannedStoreApi() : StoreApi(nullptr) {}
  QCoro::Task<Json> products(QString) override { co_return catalogue; }
};

}  // namespace

// The store channel (app-store builds): the checkout's balance section short and covered, its
// top-up sheet (products that cover the shortfall marked, one being bought, one the store does
// not sell), the wallet's store sheet, and both sheets without products.
TEST_P(StoreSnapshots, StoreChannelBalanceAndTopUp) {
  AppTranslations::instance().setLocale(std::get<1>(GetParam()));
  ScriptablePurchaseKit kit;
  kit.platformValue = PurchaseKit::Platform::google;
  for (auto [id, price] : {std::pair{"topup.600", "US$0.99"}, {"topup.1200", "US$1.99"}, {"topup.3000", "US$4.99"},
                           {"topup.6800", "US$10.99"}})
    kit.add(id, price);
  CannedStoreApi api;
  // The products are listed out of order of amount. topup.12800 is not among those added to the
  // kit, so the kit's queryProducts() puts it in `notFound` and it has no store price.
  api.catalogue = {{"consumables", {{{"product_id", "topup.3000"}, {"amount", 3000}}, {{"product_id", "topup.600"}, {"amount", 600}},
                                    {{"product_id", "topup.1200"}, {"amount", 1200}}, {{"product_id", "topup.6800"}, {"amount", 6800}},
                                    {{"product_id", "topup.12800"}, {"amount", 12800}}}}};
  StorePurchases::Hooks hooks;
  hooks.isStoreChannel = [] { return true; };
  StorePurchases store(&kit, &api, hooks);
  runTask(store.setUp());
  runTask(store.loadCatalog());

  FakeOrderRepository repo;
  repo.detailReply = pendingOrder();
  repo.methodsReply = methods();
  // Builds a started controller that has already tried to pay from the balance. The balance reply
  // is set after the order has loaded and before balancePay() reads it. The caller owns the
  // controller, must close it, and must keep `repo` and `store` alive as long as it is.
  const auto checkout = [&](qint64 balance) {
    CheckoutController::Dependencies deps;
    deps.repository = &repo;
    deps.tradeNo = "T20270115100234";
    deps.storeChannel = [] { return true; };
    deps.store = &store;
    auto controller = std::make_unique<CheckoutController>(std::move(deps));
    controller->start();
    pumpEvents();
    repo.balanceReply = std::optional<BalancePayShortfall>(BalancePayShortfall{balance});
    runTask(controller->balancePay());
    return controller;
  };
  // Read from the record itself, so the balances below follow if the order's price changes. It is
  // 19359 here, which makes the short balance 17859 and the covered one 19609.
  const qint64 total = pendingOrder()["total_amount"].get<qint64>();
  for (auto [name, balance] : {std::pair{"checkout_store_short", total - 1500}, {"checkout_store_covered", total + 250}}) {
    auto controller = checkout(balance);
    CheckoutScreen screen(controller.get(), &repo);
    render({name, 1180, "CheckoutPage { anchors.fill: parent; tradeNo: \"T20270115100234\"; screen: testModel }", {}}, &screen);
    controller->close();
  }

  // The balance is 1500 short again, so topup.600 and topup.1200 are too small on their own, while
  // topup.3000 and topup.6800 cover the gap.
  auto controller = checkout(total - 1500);
  StoreTopUpSheet sheet(&store, controller.get(), total);
  render({"checkout_topup_sheet", 640, R"(SheetFrame { title: Tr.tr("orderCheckout.balance.topUp")
      CheckoutTopUpSheet { width: parent.width; model: testModel } })", {}}, &sheet);
  // Built without a controller or an order total, so this sheet has no shortfall to measure its
  // products against.
  StoreTopUpSheet wallet(&store);
  render({"store_topup_sheet", 520, R"(SheetFrame { title: Tr.tr("profile.topup.title")
      StoreTopUpSheet { width: parent.width; model: testModel } })", {}}, &wallet);
  // A purchase waiting for the store: its tile spins, the others rest.
  runTask(store.buyConsumable("topup.1200"));
  // The kit's `onBuy` is empty, so its buy() records the start and returns without delivering an
  // update. The purchase therefore stays open, which is the state this picture needs.
  render({"checkout_topup_sheet_buying", 640, R"(SheetFrame { title: Tr.tr("orderCheckout.balance.topUp")
      CheckoutTopUpSheet { width: parent.width; model: testModel } })", {}}, &sheet);
  // Both sheets read from this store, so the same objects are rendered again after the reset, now
  // without products. It comes last because the scenes above need the catalogue.
  store.resetSession();
  render({"checkout_topup_sheet_empty", 300, R"(SheetFrame { title: Tr.tr("orderCheckout.balance.topUp")
      CheckoutTopUpSheet { width: parent.width; model: testModel } })", {}}, &sheet);
  render({"store_topup_sheet_empty", 300, R"(SheetFrame { title: Tr.tr("profile.topup.title")
      StoreTopUpSheet { width: parent.width; model: testModel } })", {}}, &wallet);
  controller->close();
}

// Two themes times two locales run each test four times. The order of the generators must match
// the fixture's tuple, dark flag first. The locale text is used both for setLocale() and in the
// picture's name.
INSTANTIATE_TEST_SUITE_P(ThemesAndLocales, StoreSnapshots,
                         ::testing::Combine(::testing::Bool(), ::testing::Values("zh_CN", "en_US")));
