// The subscription card and the depleted sheet loaded offscreen: taps on their controls reach
// the right actions, and the card switches form when its inputs change.
#include <gtest/gtest.h>

#include <QQmlAbstractUrlInterceptor>
#include <QQmlContext>
#include <QScopeGuard>
#include <cstring>

#include "app/shell/home/depleted_options.h"
#include "app/shell/home/subscription_card_model.h"
#include "qml_scene.h"
#include "subscription_fakes.h"

using namespace vosk;
using namespace vosk::test;

namespace {

class SubscriptionCardQml : public SubscriptionFixture {
 protected:
  SubscriptionCardModel model;
  void SetUp() override {
    SubscriptionFixture::SetUp();
    model.setPorts(ports());
  }
  QQuickItem* load(QmlScene& qml, const QByteArray& item) {
    qml.engine.rootContext()->setContextProperty("cardModel", &model);
    QQuickItem* root = qml.load(QByteArray("import QtQuick\nimport Vosk.Shell\nimport \"qrc:/shell/qml/home\"\n"
                                           "Item {\n") + item + "\n}\n");
    EXPECT_NE(root, nullptr) << qml.errors().toStdString();
    qml.advance(100);
    return root;
  }
  // The sheet's content with a stand-in controller that counts dismissals in `dismissed`.
  static QQuickItem* loadSheet(QmlScene& qml, DepletedOptions& options) {
    qml.engine.rootContext()->setContextProperty("sheetOptions", &options);
    return qml.load(R"QML(import QtQuick
import Vosk.Shell
import "qrc:/shell/qml/home"
Item {
    property int dismissed: 0
    QtObject { id: controller; function dismiss() { dismissed++ } }
    DepletedSheet { width: 480; options: sheetOptions; sheet: controller }
})QML");
  }
  static QQuickItem* named(QQuickItem* root, const char* name) {
    return QmlScene::findByProperty(root, "objectName", QString::fromLatin1(name));
  }
};

}  // namespace

TEST_F(SubscriptionCardQml, TapsReachTheCardsActions) {
  plans.list = {plan(7)};
  model.setInputs(active(), nullptr, false);
  QmlScene qml(QSize(560, 400));
  QQuickItem* root = load(qml, "SubscriptionCard { width: 528; x: 16; y: 16; model: cardModel }");
  ASSERT_NE(root, nullptr);
  QQuickItem* action = named(root, "cardAction");
  ASSERT_NE(action, nullptr);
  qml.click(action);
  EXPECT_EQ(sheets.renewed, std::vector<qint64>{7});
  EXPECT_EQ(named(root, "countdownStrip"), nullptr);

  // A tap on an info mark shows its hint at once.
  QQuickItem* info = named(root, "infoMark");
  ASSERT_NE(info, nullptr);
  qml.click(info);
  qml.advance(50);
  QObject* tip = root->findChild<QObject*>("infoTip");
  ASSERT_NE(tip, nullptr);
  EXPECT_TRUE(tip->property("visible").toBool());
  EXPECT_EQ(tip->property("text").toString(), en("home.sub.expiryHint"));

  // A used-up plan: the strip replaces the figures and opens the sheet.
  endFrame();
  auto depleted = active();
  depleted->u = 100 * kGB;
  model.setInputs(depleted, nullptr, false);
  qml.advance(50);
  QQuickItem* strip = named(root, "depletedStrip");
  ASSERT_NE(strip, nullptr);
  EXPECT_EQ(named(root, "remaining"), nullptr);
  qml.click(strip);
  ASSERT_EQ(ui.sheets.size(), 1u);
  EXPECT_EQ(ui.sheets[0].componentUrl, DepletedOptions::kSheetUrl);
  ui.completeSheet(QVariant());

  // An expiring plan gets the countdown footer, whose tap runs the card's action.
  endFrame();
  auto expiring = active();
  expiring->expiredAt = now() + 3600;
  model.setInputs(expiring, nullptr, false);
  qml.advance(50);
  QQuickItem* countdown = named(root, "countdownStrip");
  ASSERT_NE(countdown, nullptr);
  EXPECT_GT(countdown->height(), 0);
  qml.click(countdown);
  EXPECT_EQ(sheets.renewed.size(), 2u);

  // No plan: the shop link leads to the plans tab.
  endFrame();
  model.setInputs(nullptr, nullptr, false);
  qml.advance(50);
  QQuickItem* shop = named(root, "shopButton");
  ASSERT_NE(shop, nullptr);
  qml.click(shop);
  EXPECT_EQ(tabs, std::vector<int>{2});
}

// The loading skeleton, the only card with a shimmer.
bool skeletonShown(QQuickItem* item) {
  if (!item->isVisible()) return false;
  if (item->property("shimmer").isValid()) return true;
  for (QQuickItem* child : item->childItems())
    if (skeletonShown(child)) return true;
  return false;
}

// One card through every form its subscription takes, each form's card built when it is first
// needed; the short card replaces it in the row arrangement and a model given later reaches both.
TEST_F(SubscriptionCardQml, EachFormIsBuiltWhenTheSubscriptionTakesIt) {
  QmlScene qml(QSize(560, 400));
  struct RequestedFiles : QQmlAbstractUrlInterceptor {
    QUrl intercept(const QUrl& url, DataType type) override {
      if (type == QmlFile) names.insert(url.fileName());
      return url;
    }
    QSet<QString> names;
  } files;
  qml.engine.addUrlInterceptor(&files);
  const auto removed = qScopeGuard([&] { qml.engine.removeUrlInterceptor(&files); });
  model.setInputs(nullptr, nullptr, true);
  QQuickItem* root = load(qml, "SubscriptionCard { objectName: \"card\"; width: 528; x: 16; y: 16; model: cardModel }");
  ASSERT_NE(root, nullptr);
  QQuickItem* card = named(root, "card");
  auto expired = active();
  expired->expiredAt = now() - 10;
  const struct {
    const char* form;
    std::shared_ptr<Subscription> subscription;
    bool loading;
    const char* shown;  // an item only this form's card has
  } steps[] = {{"skeleton", nullptr, true, nullptr},
               {"active", active(), false, "cardAction"},
               {"expired", expired, false, "expiredAction"},
               {"empty", nullptr, false, "shopButton"},
               {"active", active(), false, "cardAction"}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.form);
    if (std::strcmp(step.form, "expired") == 0)
      EXPECT_FALSE(files.names.contains("SubscriptionCardExpired.qml")) << "built before it was needed";
    endFrame();
    model.setInputs(step.subscription, nullptr, step.loading);
    qml.advance(50);
    ASSERT_EQ(model.form(), QString::fromLatin1(step.form));
    for (const char* marker : {"cardAction", "expiredAction", "shopButton"}) {
      QQuickItem* item = named(root, marker);
      const bool expected = step.shown && std::strcmp(marker, step.shown) == 0;
      EXPECT_EQ(item != nullptr && item->isVisible(), expected) << marker;
    }
    EXPECT_EQ(skeletonShown(root), step.shown == nullptr);
    EXPECT_GT(card->implicitHeight(), 0);
  }

  // The row arrangement: the short card with the plan's name, the full card gone.
  card->setProperty("compactRow", true);
  qml.advance(50);
  EXPECT_EQ(named(root, "cardAction"), nullptr);
  EXPECT_NE(QmlScene::findByProperty(root, "text", QStringLiteral("Pro")), nullptr);
  EXPECT_GT(card->implicitHeight(), 0);

  // Another model given to the card reaches the card on show.
  SubscriptionCardModel other;
  other.setPorts(ports());
  other.setInputs(nullptr, nullptr, false);
  card->setProperty("model", QVariant::fromValue(static_cast<QObject*>(&other)));
  card->setProperty("compactRow", false);
  qml.advance(50);
  QQuickItem* shop = named(root, "shopButton");
  ASSERT_NE(shop, nullptr);
  EXPECT_TRUE(shop->isVisible());
}

TEST_F(SubscriptionCardQml, ATabControllerGivenInQmlGetsThePlansTab) {
  QmlScene qml(QSize(560, 200));
  QQuickItem* root = qml.load(R"QML(import QtQuick
import Vosk.Shell
import "qrc:/shell/qml/home"
Item {
    property var tabsSeen: []
    QtObject { id: shellTabs; function changeTab(index) { tabsSeen = tabsSeen.concat([index]) } }
    // The home page hands over the shell route's binding.
    SubscriptionCard { id: card; width: 500; binding: QtObject { property var tabs: shellTabs } }
    function shop() { card.model.openPlans() }
})QML");
  ASSERT_NE(root, nullptr) << qml.errors().toStdString();
  QMetaObject::invokeMethod(root, "shop");
  EXPECT_EQ(root->property("tabsSeen").toList(), QVariantList{2});
}

TEST_F(SubscriptionCardQml, SheetTilesCloseTheSheetAndRunTheirOption) {
  auto s = active();
  s->u = 100 * kGB;
  s->renewOrderEventId = 1;
  s->plan->resetPrice = 990;
  plans.list = {plan(7, 990)};
  DepletedOptions options(s, ports());
  QmlScene qml(QSize(480, 600));
  QQuickItem* root = loadSheet(qml, options);
  ASSERT_NE(root, nullptr) << qml.errors().toStdString();
  qml.advance(50);
  EXPECT_EQ(named(root, "newPeriodTile"), nullptr);
  EXPECT_EQ(named(root, "buyNewTile"), nullptr);
  QQuickItem* reset = named(root, "resetPackTile");
  ASSERT_NE(reset, nullptr);
  qml.click(reset);
  EXPECT_EQ(root->property("dismissed").toInt(), 1);
  ASSERT_EQ(sheets.resetPacks.size(), 1u);
  QQuickItem* renew = named(root, "renewTile");
  ASSERT_NE(renew, nullptr);
  qml.click(renew);
  EXPECT_EQ(root->property("dismissed").toInt(), 2);
  EXPECT_EQ(sheets.renewed, std::vector<qint64>{7});
}

TEST_F(SubscriptionCardQml, ADisabledTileIgnoresTaps) {
  auto s = active();
  s->u = 100 * kGB;
  s->allowNewPeriod = 1;
  s->resetPeriod = 1;  // 30 days left: not enough for another period
  DepletedOptions options(s, ports());
  QmlScene qml(QSize(480, 400));
  QQuickItem* root = loadSheet(qml, options);
  ASSERT_NE(root, nullptr) << qml.errors().toStdString();
  QQuickItem* tile = named(root, "newPeriodTile");
  ASSERT_NE(tile, nullptr);
  qml.click(tile);
  EXPECT_EQ(root->property("dismissed").toInt(), 0);
  EXPECT_TRUE(ui.confirms.empty());
}
