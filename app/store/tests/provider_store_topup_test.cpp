// The store channel's checkout and wallet top-up, loaded offscreen and tapped like a user would:
// the balance section, its top-up sheet with the store's products (bought through the
// scriptable purchase kit and verified by the local provider), the sheet closing itself once
// the balance covers the order, and the balance payment that follows. The desktop build never
// takes this channel; the purchase kit stands in for an app store.
#include <QQmlContext>
#include <QQuickItem>

#include "app/account/profile_screens.h"
#include "app/service/data/order_repository.h"
#include "app/service/data/user_api.h"
#include "app/service/data/user_repository.h"
#include "app/service/data/user_service.h"
#include "app/service/tests/service_fixture.h"
#include "app/shell/tests/qml_scene.h"
#include "app/store/checkout_controller.h"
#include "app/store/checkout_screen.h"
#include "app/store/payment_guard.h"
#include "app/store/store_purchases.h"
#include "app/store/store_screens.h"
#include "app/store/store_top_up_sheet.h"
#include "app/store/tests/store_scene.h"
#include "scriptable_purchase_kit.h"

using namespace vosk;
using namespace vosk::test;
using nlohmann::json;

namespace {

// A sheet frame that only records that the content closed it.
constexpr const char* kSheetStub = R"(QtObject { id: sheetStub; objectName: "sheetStub"; property bool dismissed: false
    function dismiss() { dismissed = true } })";

// Connects the real repositories, user service and store logic to the test provider, with a
// scripted kit in place of the store. Members that are pointed to are declared before those
// holding the pointers: destruction runs in reverse, so store goes before the kit and api it uses,
// and users before its repository. Keep that order when adding a member.
class StoreChannelTopUp : public ServiceFixture {
 protected:
  ScriptablePurchaseKit kit;
  std::unique_ptr<StoreApi> api;
  std::unique_ptr<StorePurchases> store;
  std::unique_ptr<OrderRepository> orders;
  std::unique_ptr<UserApi> userApi;
  std::unique_ptr<UserRepository> userRepository;
  std::unique_ptr<UserService> users;

  void SetUp() override {
    ServiceFixture::SetUp();
    signIn("tok-demo");
    // This override is static and outlives the fixture, so TearDown has to clear it with nullopt
    // or later tests would inherit it.
    PaymentGuard::setEnvironmentForTest(PaymentGuard::Environment{});
    ProfileScreens::registerTypes();
    StoreScreens::registerTypes();
    orders = std::make_unique<OrderRepository>(&stack->api());
    userApi = std::make_unique<UserApi>(&stack->api());
    userRepository = std::make_unique<UserRepository>(userApi.get());
    users = std::make_unique<UserService>(userRepository.get());
    api = std::make_unique<StoreApi>(&stack->api());
    // The store sells three of the provider's four top-ups here.
    kit.platformValue = PurchaseKit::Platform::google;
    // 6800 is left out on purpose: the first test needs one provider product that the store has no
    // price for.
    kit.add("vosk.topup.500", "US$0.99");
    kit.add("vosk.topup.1000", "US$1.99");
    kit.add("vosk.topup.3000", "US$4.99");
    StorePurchases::Hooks hooks;
    // Crediting a purchase changes the balance at the provider, and this hook is how the new value
    // reaches users. The captured this lives in the lambda object, not in the coroutine frame, so
    // the hook must stay alive until the refresh has finished.
    hooks.refreshUser = [this]() -> QCoro::Task<void> { co_await users->refresh(true); };
    hooks.accountToken = [] { return std::optional<QString>("uuid-1"); };
    hooks.isStoreChannel = [] { return true; };
    store = std::make_unique<StorePurchases>(&kit, api.get(), hooks);
    // Both tasks run to their end here, so each test starts with the store's prices loaded.
    runTask(store->setUp());
    runTask(store->loadCatalog());
  }
  void TearDown() override {
    PaymentGuard::setEnvironmentForTest(std::nullopt);
    ServiceFixture::TearDown();
  }
  // A reference into the provider's live data, not a copy: writing to it changes what the next
  // request reads, but the client notices nothing until it fetches again. Amounts are in
  // hundredths, so 800 is 8.00.
  json& demoUser() { return server.store("accounts")["users"][0]; }
  bool waitFor(const std::function<bool()>& done) { return detail::spinUntil(done, 10000); }
  QStringList toasts() const { return ui.toastTexts(); }

  // Builds a controller on the store channel and returns it once its order is loaded. It holds raw
  // pointers to the fixture's services, so it must not outlive the test. The check is an EXPECT
  // because gtest's ASSERT macros need a function returning void; callers therefore get the
  // controller even after a timeout.
  std::unique_ptr<CheckoutController> checkoutFor(const QString& tradeNo) {
    CheckoutController::Dependencies deps;
    deps.repository = orders.get();
    deps.tradeNo = tradeNo;
    deps.users = users.get();
    deps.storeChannel = [] { return true; };
    deps.store = store.get();
    auto controller = std::make_unique<CheckoutController>(std::move(deps));
    controller->start();
    EXPECT_TRUE(waitFor([&] { return controller->hasOrder() && !controller->loading(); }));
    return controller;
  }
};

// Repeaters parent their delegates as items only: those are found through the item tree.
QQuickItem* named(QQuickItem* root, const QString& name) {
  // The QObject tree is tried first, and the item tree is searched when that finds nothing.
  if (auto* item = root->findChild<QQuickItem*>(name)) return item;
  return QmlScene::findByProperty(root, "objectName", name);
}

}  // namespace

TEST_F(StoreChannelTopUp, TheCheckoutTopsUpItsShortfallWithStoreProductsThenPaysFromTheBalance) {
  demoUser()["balance"] = 0;
  // The order is saved with an empty wallet and the balance is then derived from the total it
  // reports. The shortfall is thus exactly 800 whatever the plan costs, and the assertion on the
  // total keeps the derived balance above zero.
  const QString trade = runTask(orders->save(1, std::nullopt, QString("month_price"), std::nullopt));
  const Json order = runTask(orders->detail(trade));
  const qint64 total = order["total_amount"].get<qint64>();
  ASSERT_GT(total, 800);
  demoUser()["balance"] = total - 800;

  auto controller = checkoutFor(trade);
  // The watcher factory returns null, as this test pays from the balance. The screen uses the
  // controller declared before it, which is therefore destroyed after it.
  CheckoutScreen screen(controller.get(), orders.get(), {[]() -> PaymentWatcher* { return nullptr; }, {}});
  ASSERT_TRUE(screen.storeChannel());
  EXPECT_EQ(screen.balanceView().value("shortfall").toLongLong(), 800);
  EXPECT_FALSE(screen.payEnabled());

  QmlScene page(QSize(560, 1400));
  // The name has to be set before load, because the document's bindings look it up. The context
  // does not take ownership, so the screen must outlive the scene.
  page.engine.rootContext()->setContextProperty("testModel", &screen);
  QQuickItem* pageRoot =
      page.load(storeSceneDocument("CheckoutPage { anchors.fill: parent; tradeNo: \"T1\"; screen: testModel }"));
  ASSERT_NE(pageRoot, nullptr) << page.errors().toStdString();
  page.advance();
  // The balance replaces the payment methods.
  ASSERT_NE(named(pageRoot, "balanceSection"), nullptr);
  EXPECT_TRUE(named(pageRoot, "balanceSection")->isVisible());
  EXPECT_FALSE(named(pageRoot, "balanceSufficient")->isVisible());
  // The fake host records the sheet request without drawing it, so the content is loaded below in
  // a second scene.
  page.click(named(pageRoot, "balanceTopUp"));
  ASSERT_EQ(ui.sheets.size(), 1u);
  EXPECT_EQ(ui.sheets[0].componentUrl, QString(StoreTopUpSheet::kCheckoutUrl));
  EXPECT_EQ(ui.sheets[0].options.title, "T(orderCheckout.balance.topUp)");
  // This is the model the checkout itself created, so purchases made in the second scene reach the
  // same order. The cast gives null for a missing or foreign object.
  auto* model = qobject_cast<StoreTopUpSheet*>(ui.sheets[0].properties.value("model").value<QObject*>());
  ASSERT_NE(model, nullptr);

  QmlScene sheet(QSize(480, 520));
  sheet.engine.rootContext()->setContextProperty("testModel", model);
  // Stub and content are joined into one document so that the id sheetStub resolves inside it. The
  // temporary byte array lives until the whole call ends, which keeps constData valid.
  QQuickItem* sheetRoot = sheet.load(storeSceneDocument(
      (QByteArray(kSheetStub) + "\nCheckoutTopUpSheet { width: 480; model: testModel; sheet: sheetStub }").constData()));
  ASSERT_NE(sheetRoot, nullptr) << sheet.errors().toStdString();
  sheet.advance();
  QObject* stub = sheetRoot->findChild<QObject*>("sheetStub");
  ASSERT_NE(stub, nullptr);
  // Finds the tile anew on each call, so no delegate pointer is kept across a model change. It
  // throws because ASSERT cannot be used in a lambda that returns a value; gtest reports the
  // exception as a failure.
  const auto tile = [&](const char* id) {
    QQuickItem* item = named(sheetRoot, QString("product_") + id);
    if (!item) throw std::runtime_error(std::string("no tile ") + id);
    return item;
  };
  // Reads the product from the tile rather than from the model, so the checks cover what the QML
  // received.
  const auto product = [&](const char* id) { return tile(id)->property("product").toMap(); };
  // Smallest first; the products that cover 8.00 are marked; the store does not sell 6800 here.
  QStringList shown;
  for (const QVariant& p : model->products()) shown << p.toMap().value("productId").toString();
  EXPECT_EQ(shown, (QStringList{"vosk.topup.500", "vosk.topup.1000", "vosk.topup.3000", "vosk.topup.6800"}));
  EXPECT_FALSE(product("vosk.topup.500").value("highlighted").toBool());
  EXPECT_TRUE(product("vosk.topup.1000").value("highlighted").toBool());
  EXPECT_EQ(product("vosk.topup.1000").value("price").toString(), "US$1.99");
  EXPECT_FALSE(product("vosk.topup.6800").value("known").toBool());
  EXPECT_DOUBLE_EQ(tile("vosk.topup.6800")->opacity(), 0.45);
  // A tile without a store price is faded and its tap must stop before the kit, which would have
  // listed the product in bought.
  sheet.click(tile("vosk.topup.6800"));
  EXPECT_TRUE(kit.bought.isEmpty());

  // 5.00 leaves 3.00 to find: the sheet stays with the smaller shortfall.
  kit.onBuy = {record("vosk.topup.500", PurchaseStatus::purchased, "t-500")};
  sheet.click(tile("vosk.topup.500"));
  // The credit arrives after verification and a user refresh, so it has to be waited for: total -
  // 800 + 500 = total - 300.
  ASSERT_TRUE(waitFor([&] { return controller->balance() == total - 300; }));
  sheet.advance();
  EXPECT_TRUE(toasts().contains("T(orderCheckout.balance.topUpDone)"));
  EXPECT_EQ(model->shortfall(), 300);
  // The marks follow the remaining shortfall: 500 was too little for 800 but covers 300.
  EXPECT_TRUE(product("vosk.topup.500").value("highlighted").toBool());
  EXPECT_FALSE(stub->property("dismissed").toBool());
  EXPECT_FALSE(screen.payEnabled());

  // A purchase that waits for the store marks its tile and holds every other one.
  kit.onBuy = {};
  sheet.click(tile("vosk.topup.3000"));
  sheet.advance();
  EXPECT_TRUE(product("vosk.topup.3000").value("buying").toBool());
  EXPECT_FALSE(product("vosk.topup.1000").value("enabled").toBool());
  EXPECT_DOUBLE_EQ(tile("vosk.topup.1000")->opacity(), 0.45);
  EXPECT_DOUBLE_EQ(tile("vosk.topup.3000")->opacity(), 1.0);
  sheet.click(tile("vosk.topup.1000"));
  // The tap on the held 1000 tile added nothing to the list.
  EXPECT_EQ(kit.bought, (QStringList{"vosk.topup.500", "vosk.topup.3000"}));
  // The store gives up on it; events for products outside the top-ups are not the sheet's.
  kit.deliver({record("vosk.basic.month", PurchaseStatus::error, "t-x")});
  kit.deliver({record("vosk.topup.3000", PurchaseStatus::error, "t-3000")});
  ASSERT_TRUE(waitFor([&] { return !store->busy(); }));
  // Two errors were delivered but one toast is counted, so the event for the foreign product
  // stayed silent.
  EXPECT_EQ(toasts().count("T(plans.store.purchaseFailed)"), 1);

  // 10.00 covers the rest: the sheet closes itself and the order can be paid.
  kit.onBuy = {record("vosk.topup.1000", PurchaseStatus::purchased, "t-1000")};
  sheet.click(tile("vosk.topup.1000"));
  ASSERT_TRUE(waitFor([&] { return stub->property("dismissed").toBool(); }));
  // total - 300 + 1000 leaves 700 above the price, the amount that must remain after paying.
  EXPECT_EQ(controller->balance(), total + 700);
  // The checkout is a separate scene and needs its own step before its items show the new balance.
  page.advance();
  EXPECT_TRUE(named(pageRoot, "balanceSufficient")->isVisible());
  EXPECT_FALSE(named(pageRoot, "balanceTopUp")->isVisible());
  ASSERT_TRUE(screen.payEnabled());
  page.click(named(pageRoot, "payBar"));
  ASSERT_TRUE(waitFor([&] { return toasts().contains("T(orderCheckout.balancePaid)"); }));
  EXPECT_EQ(controller->status(), 1);
  // Checked at the provider as well, to show that the order was charged there: total + 700 - total
  // = 700.
  EXPECT_EQ(demoUser()["balance"], 700);
  controller->close();
}

// Without an order there is no shortfall, so the wallet's sheet marks no product. Each outcome
// then gets its own answer: a dialog for a purchase, a toast for a pending or failed one, and
// silence for a cancellation.
TEST_F(StoreChannelTopUp, TheWalletSheetAnswersEachPurchaseOutcome) {
  demoUser()["balance"] = 0;
  StoreTopUpSheet model(store.get());
  EXPECT_FALSE(model.forCheckout());
  for (const QVariant& p : model.products()) EXPECT_FALSE(p.toMap().value("highlighted").toBool());

  struct Case {
    const char* product;
    PurchaseStatus status;
    QString toast;  // empty: none
    bool dialog;
  } cases[] = {
      {"vosk.topup.1000", PurchaseStatus::purchased, {}, true},
      {"vosk.topup.500", PurchaseStatus::pending, "T(purchase.deferred)", false},
      {"vosk.topup.500", PurchaseStatus::canceled, {}, false},
      {"vosk.topup.3000", PurchaseStatus::error, "T(plans.store.purchaseFailed)", false},
  };
  // Each purchase gets its own transaction id, w-1 to w-4, so none repeats an earlier one.
  int txn = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.product);
    ui.toasts.clear();
    ui.confirms.clear();
    // The outcome is scripted before buy, since the kit replies with whatever onBuy holds at that
    // moment.
    kit.onBuy = {record(c.product, c.status, QString("w-%1").arg(++txn))};
    model.buy(c.product);
    ASSERT_TRUE(waitFor([&] { return !store->busy(); }));
    // The condition is never true, so this just keeps events running for a short while. A late or
    // extra toast then shows up in the exact comparison below.
    detail::spinUntil([] { return false; }, 30);
    EXPECT_EQ(toasts(), c.toast.isEmpty() ? QStringList{} : QStringList{c.toast});
    ASSERT_EQ(ui.confirms.size(), c.dialog ? 1u : 0u);
    if (c.dialog) EXPECT_EQ(ui.confirms[0].title, "T(purchase.success.topup.title)");
    // Answers the dialog so that it is not left open when the next case starts.
    if (c.dialog) ui.completeConfirm(false);
  }
  // Of the four cases just the purchased 1000 is credited; the pending, canceled and failed ones
  // add nothing.
  EXPECT_EQ(demoUser()["balance"], 1000);

  // Once the sheet is gone nothing more is shown.
  model.closeSheet();
  ui.toasts.clear();
  kit.onBuy = {record("vosk.topup.500", PurchaseStatus::pending, "w-late")};
  // Bought through the store directly, with the pending outcome that gave a toast above, so the
  // silence comes from the closed sheet.
  runTask(store->buyConsumable("vosk.topup.500"));
  detail::spinUntil([] { return false; }, 30);
  EXPECT_TRUE(toasts().isEmpty());
}
