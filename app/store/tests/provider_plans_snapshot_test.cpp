// The plans tab and its sheets offscreen over the local provider's catalogue, light and dark,
// Chinese and English: packs with an open card and its period grid, the non-expiring packs,
// the memberships, the withdrawn-plan notice, the help, the gift card form, the reward dialog,
// the discount summary and the top-up with its tiers. The renders go to $VOSK_SNAPSHOT_DIR.
#include <QQmlContext>

#include "app/account/profile_screens.h"
#include "app/foundation/text_lookup.h"
#include "app/service/data/app_config_bundle_service.h"
#include "app/service/data/data_services.h"
#include "app/service/data/order_repository.h"
#include "app/service/data/plan_api.h"
#include "app/service/data/site_config_service.h"
#include "app/service/data/user_service.h"
#include "app/service/tests/service_fixture.h"
#include "app/shell/i18n/app_translations.h"
#include "app/shell/tests/qml_scene.h"
#include "app/store/giftcard_sheet.h"
#include "app/store/plan_list_controller.h"
#include "app/store/plans_help.h"
#include "app/store/plans_page.h"
#include "app/store/store_screens.h"
#include "app/store/tests/store_scene.h"
#include "app/store/top_up_dialog.h"

using namespace vosk;
using namespace vosk::test;

namespace {

class PlansSnapshots : public ServiceFixture, public ::testing::WithParamInterface<std::tuple<bool, const char*>> {
 protected:
  std::unique_ptr<DataServices> data;
  std::unique_ptr<PlanApi> planApi;
  std::unique_ptr<PlanListController> plans;

  void SetUp() override {
    ServiceFixture::SetUp();
    signIn("tok-demo");
    TextLookup::install([](const QString& key, const TextLookup::Params& params) {
      return AppTranslations::instance().text(key, params);
    });
    AppTranslations::instance().setLocale(std::get<1>(GetParam()));
    ProfileScreens::registerTypes();
    StoreScreens::registerTypes();
    data = std::make_unique<DataServices>(stack->api(), nullptr);
    planApi = std::make_unique<PlanApi>(&stack->api());
    plans = std::make_unique<PlanListController>(planApi.get());
  }
  void TearDown() override {
    plans.reset();
    data.reset();
    TextLookup::install({});
    ServiceFixture::TearDown();
  }
  nlohmann::json& demoUser() { return server.store("accounts")["users"][0]; }
  void loadAll() {
    runTask(data->users().refresh(true));
    runTask(data->site().refresh());
    runTask(data->bundle().refresh());
    runTask(plans->load());
  }
  std::unique_ptr<PlansPage> page() {
    PlansPage::Sources sources{plans.get(), &data->users(), &data->site(), &data->bundle()};
    return std::make_unique<PlansPage>(sources);
  }

  void render(const char* name, int height, const char* body, QObject* model, const QVariant& value = {}) {
    const auto [dark, locale] = GetParam();
    QmlScene qml(QSize(560, height));
    qml.theme.setDark(dark);
    qml.engine.rootContext()->setContextProperty("testModel", model);
    qml.engine.rootContext()->setContextProperty("testValue", value);
    const QByteArray doc = storeSceneDocument(body);
    QQuickItem* root = qml.load(doc);
    ASSERT_NE(root, nullptr) << name << ": " << qml.errors().toStdString();
    qml.advance(1300);
    const QImage image = qml.render();
    ASSERT_FALSE(image.isNull()) << name;
    EXPECT_GT(pixelsDifferentFromCorner(image), 1500) << name;
    saveSnapshot(image, QStringLiteral("plans_%1_%2_%3").arg(name, dark ? "dark" : "light", locale));
  }
};

}  // namespace

TEST_P(PlansSnapshots, ThePlansTab) {
  demoUser()["discount"] = 10;
  demoUser()["plan_benefit_discount"] = 20;
  loadAll();
  auto model = page();
  ASSERT_EQ(model->status(), int(PageState::loaded));
  model->toggle("pack-subscription", 2);
  render("packs", 1100, "PlansPage { anchors.fill: parent; model: testModel }", model.get());
  model->toggle("pack-subscription", 6);
  render("period_grid", 1200, "PlansPage { anchors.fill: parent; model: testModel }", model.get());
  model->selectPackTab(1);
  model->toggle("pack-lifetime", 7);
  render("lifetime", 900, "PlansPage { anchors.fill: parent; model: testModel }", model.get());
  model->selectKind(1);
  model->toggle("partner", 5);
  render("memberships", 1000, "PlansPage { anchors.fill: parent; model: testModel }", model.get());
  render("discount_sheet", 520, "SheetFrame { title: Tr.tr(\"plans.discount.title\"); DiscountSummary { width: parent.width; summary: testModel.discountSummary() } }",
         model.get());

  // The account's plan is no longer sold.
  demoUser()["plan_id"] = 42;
  demoUser()["discount"] = 0;
  demoUser()["plan_benefit_discount"] = 0;
  runTask(data->users().refresh(true));
  auto withdrawn = page();
  ASSERT_TRUE(withdrawn->delisted());
  render("delisted", 900, "PlansPage { anchors.fill: parent; model: testModel }", withdrawn.get());
}

TEST_P(PlansSnapshots, TheSheets) {
  loadAll();
  render("help_sheet", 760, "SheetFrame { title: Tr.tr(\"plans.help.title\"); PlansHelpSheet { width: parent.width; items: testValue; open: 1 } }",
         nullptr, PlansHelp::items(false, true, true, true));

  GiftcardSheet gift;
  gift.setCode("ABCD_1234");
  runTask(gift.redeemTask());
  render("giftcard_sheet", 420, "SheetFrame { title: Tr.tr(\"plans.redeem.title\"); GiftcardSheet { width: parent.width; model: testModel } }", &gift);

  for (auto [name, reward] : {std::pair{"reward_balance", GiftcardReward{GiftcardKind::balance, 500}},
                              {"reward_plan_forever", GiftcardReward{GiftcardKind::plan, 0}},
                              {"reward_generic", GiftcardReward{GiftcardKind::unknown, 7}}}) {
    render(name, 640, "DialogFrame { GiftcardRewardDialog { width: parent.width; row: testValue } }", nullptr,
           GiftcardSheet::rewardRow(reward));
  }

  OrderRepository orders(&stack->api());
  TopUpDialog topUp(&orders);
  runTask(topUp.loadTiers());
  topUp.choosePreset(20000);
  render("topup", 640, "SheetFrame { title: Tr.tr(\"profile.topup.title\"); TopUpDialog { width: parent.width; model: testModel } }", &topUp);
  TopUpDialog tooLarge(&orders);
  runTask(tooLarge.loadTiers());
  tooLarge.setAmountText("123456789012345678");
  runTask(tooLarge.submitTask());
  render("topup_too_large", 640, "SheetFrame { title: Tr.tr(\"profile.topup.title\"); TopUpDialog { width: parent.width; model: testModel } }",
         &tooLarge);
}

INSTANTIATE_TEST_SUITE_P(Looks, PlansSnapshots,
                         ::testing::Combine(::testing::Bool(), ::testing::Values("zh_CN", "en_US")),
                         [](const auto& info) {
                           return QString("%1_%2").arg(std::get<0>(info.param) ? "dark" : "light", std::get<1>(info.param)).toStdString();
                         });

namespace {

// The plans tab's list in a short window: it makes the cards in and near its view, makes the
// others as they scroll in, and a card made again shows the period chosen on it before.
class PlanListScrolling : public PlansSnapshots {};

TEST_P(PlanListScrolling, CardsAreMadeAsTheyComeIntoViewAndKeepTheirPeriod) {
  loadAll();
  auto model = page();
  ASSERT_EQ(model->status(), int(PageState::loaded));
  model->toggle("pack-subscription", 2);  // the first card open: tall, the last out of reach
  QmlScene qml(QSize(560, 420));
  qml.engine.rootContext()->setContextProperty("testModel", model.get());
  QQuickItem* root = qml.load(storeSceneDocument("PlansPage { anchors.fill: parent; model: testModel }"));
  ASSERT_NE(root, nullptr) << qml.errors().toStdString();
  qml.advance(600);
  const auto card = [&](qint64 id) { return QmlScene::findByProperty(root, "objectName", QStringLiteral("planCard_%1").arg(id)); };
  ASSERT_NE(card(2), nullptr);
  EXPECT_EQ(card(6), nullptr);
  card(2)->setProperty("selectedPeriod", int(PeriodKey::month));
  // Brought into view (as a plan asked for from elsewhere is), the last card is made.
  QQuickItem* packList = QmlScene::findByProperty(root, "objectName", QStringLiteral("packList"));
  ASSERT_NE(packList, nullptr);
  QVariant made;
  ASSERT_TRUE(QMetaObject::invokeMethod(packList, "cardFor", Q_RETURN_ARG(QVariant, made), Q_ARG(QVariant, 6)));
  qml.advance(100);
  EXPECT_NE(card(6), nullptr);

  // Another category and back: every card is made anew.
  model->selectPackTab(1);
  qml.advance(300);
  EXPECT_EQ(card(2), nullptr);
  model->selectPackTab(0);
  qml.advance(300);
  ASSERT_NE(card(2), nullptr);
  EXPECT_EQ(card(2)->property("selectedPeriod").toInt(), int(PeriodKey::month));
  // The card below the open one (second in the list's order) is within the view's reach too.
  EXPECT_NE(card(1), nullptr);
  // The cards the list let go are deleted by the event loop, which a test runs by hand.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

INSTANTIATE_TEST_SUITE_P(Short, PlanListScrolling, ::testing::Values(std::make_tuple(false, "en_US")));

}  // namespace

// The figures band of an open plan card: the divider before every cell but the first covers the
// centre of a whole pixel column wherever the cells' fractional edges fall (a renderer that fills
// the pixels whose centres a rectangle covers, as OpenGL does, drew a thinner one at some widths
// and not at others).
TEST(PlanStatsBand, EveryDividerBetweenTheCellsCoversAPixel) {
  ProfileScreens::registerTypes();
  StoreScreens::registerTypes();
  for (const int width : {616, 600, 455, 329}) {
    QmlScene qml(QSize(width, 106));
    const QByteArray cell = "{ icon: '', value: '1', valueKey: '', unit: '', unitKey: '', labelKey: '', n: 0 }";
    QQuickItem* root = qml.load(storeSceneDocument(
        QByteArray("PlanStats { y: 10; width: parent.width; items: [" + cell + ", " + cell + ", " + cell + "] }").constData()));
    ASSERT_NE(root, nullptr) << qml.errors().toStdString();
    qml.advance(100);
    const QList<QRectF> dividers =
        QmlScene::sceneRects(root, [](QQuickItem* item) { return item->objectName() == QLatin1String("statDivider"); });
    ASSERT_EQ(dividers.size(), 2) << "width " << width;
    for (const QRectF& d : dividers) {
      const double column = std::ceil(d.left() - 0.5);
      EXPECT_LT(column + 0.5, d.right()) << "width " << width << ": divider " << d.left() << ".." << d.right();
    }
  }
}
