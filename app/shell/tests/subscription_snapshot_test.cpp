// Renders the subscription card in each of its forms and the depleted-subscription sheet
// offscreen in light and dark, Chinese and English, with long names and large figures, and
// writes them to $VOSK_SNAPSHOT_DIR to be looked at.
#include <gtest/gtest.h>

#include <QQmlContext>

#include "app/shell/home/depleted_options.h"
#include "app/shell/home/subscription_card_model.h"
#include "app/shell/theme/app_typography.h"
#include "qml_scene.h"
#include "subscription_fakes.h"

using namespace vosk;
using namespace vosk::test;

namespace {

constexpr qint64 kTB = 1024 * kGB;

class SubscriptionSnapshots : public SubscriptionFixture,
                              public ::testing::WithParamInterface<std::tuple<bool, const char*>> {
 protected:
  // Keeps models and options alive for the whole test, since QML gets raw pointers to them. As a
  // member of the derived class it is destroyed before the fixture's plans, store and sheets,
  // which the ports point to.
  std::vector<std::unique_ptr<QObject>> owned;

  SubscriptionCardModel* card(std::shared_ptr<const Subscription> s, std::shared_ptr<const UserInfo> user = nullptr,
                              bool loading = false) {
    auto model = std::make_unique<SubscriptionCardModel>();
    model->setPorts(ports());
    model->setInputs(std::move(s), std::move(user), loading);
    owned.push_back(std::move(model));
    // The pointer stays valid when owned grows, because the vector moves the unique_ptrs and not
    // the objects.
    return static_cast<SubscriptionCardModel*>(owned.back().get());
  }
  DepletedOptions* sheetOptions(std::shared_ptr<const Subscription> s) {
    owned.push_back(std::make_unique<DepletedOptions>(std::move(s), ports()));
    return static_cast<DepletedOptions*>(owned.back().get());
  }

  std::shared_ptr<Subscription> longPlan() const {
    auto s = active();
    s->plan->name = QStringLiteral("全球高级无限畅享家庭共享套餐 Premium Family Unlimited Worldwide Edition");
    return s;
  }

  double textScale = 1.0;

  // The depleted-subscription sheet as the home page opens it, on the options named `options`.
  static QByteArray depletedSheet(const QByteArray& options) {
    // The id is built from the options name, so allOptions gives allOptionsContent and two sheets
    // can share one document without clashing. The same id feeds contentImplicitHeight, which
    // sizes the container from its content.
    const QByteArray id = options + "Content";
    return R"QML(
        SheetContainer { width: parent.width; scrollable: false; maxHeight: 1000
            title: Tr.revision, Tr.tr("home.sub.depleted.sheet.title")
            contentImplicitHeight: )QML" + id + R"QML(.implicitHeight
            height: implicitHeight
            contentItem: DepletedSheet { id: )QML" + id + "; width: parent.width; options: " + options + " } }\n";
  }

  // Loads the body into a fresh scene for the current theme and locale and saves one image. The
  // column leaves 16 px on both sides, so a 560 px page gives cards of 528 px. Two renders with
  // the same name, scale, theme and locale would share a file name.
  void render(const char* name, QSize size, const QByteArray& body, const QVariantMap& objects) {
    const auto [dark, locale] = GetParam();
    // The width stays and the height grows: 560 x 640 at scale 1.3 becomes 560 x 832.
    QmlScene qml(QSize(size.width(), qRound(size.height() * textScale)));  // taller texts, taller cards
    qml.theme.setDark(dark);
    AppTypography::forEngine(&qml.engine)->setScale(textScale);
    // Set before loading, so the model bindings find these names when the document is created.
    for (auto it = objects.begin(); it != objects.end(); ++it) qml.engine.rootContext()->setContextProperty(it.key(), it.value());
    QQuickItem* root = qml.load(QByteArray(R"QML(import QtQuick
import Vosk
import Vosk.Shell
import "qrc:/shell/qml/home"
Rectangle {
    color: AppPalette.background
    Column {
        x: 16; y: 16; width: parent.width - 32; spacing: 16
)QML") + body + "\n    }\n}\n");
    // A fatal assertion leaves render() alone; the calling test goes on to its next statement.
    ASSERT_NE(root, nullptr) << name << ": " << qml.errors().toStdString();
    qml.advance(600);
    const QImage image = qml.render();
    ASSERT_FALSE(image.isNull());
    // The corner lies in the page margin, so a page where the cards drew nothing would have almost
    // no differing pixels.
    EXPECT_GT(pixelsDifferentFromCorner(image), 2000) << name;
    // At 1.3 the suffix is _scale130, giving for example subscription_active_scale130_dark_en_US;
    // at 1.0 it is left out.
    const QString scaled = textScale == 1.0 ? QString() : QStringLiteral("_scale%1").arg(qRound(textScale * 100));
    saveSnapshot(image, QStringLiteral("subscription_%1%2_%3_%4").arg(QString::fromLatin1(name), scaled, dark ? "dark" : "light", locale));
  }

  void renderActive() {
    // SetUp() chose en_US, so the parameter's locale is applied before the models and the scene
    // are created.
    AppTranslations::instance().setLocale(std::get<1>(GetParam()));
    auto big = longPlan();
    big->transferEnable = 1000 * kTB;
    big->u = 12 * kTB;
    big->d = 800 * kTB + 123 * kGB;  // 81 % used: a warning bar
    big->resetDay = 0;
    auto unlimited = active();
    // The 3 GB used remain against a limit of 0, a case where a used share cannot come from a
    // division.
    unlimited->transferEnable = 0;
    unlimited->expiredAt.reset();
    unlimited->resetDay.reset();
    render("active", {560, 560}, R"QML(
          SubscriptionCard { width: parent.width; model: activeCard }
          SubscriptionCard { width: parent.width; model: bigCard }
          SubscriptionCard { width: parent.width; model: unlimitedCard }
    )QML",
           {{"activeCard", obj(card(active()))}, {"bigCard", obj(card(big))}, {"unlimitedCard", obj(card(unlimited))}});
  }

  void renderExpiringAndDepleted() {
    AppTranslations::instance().setLocale(std::get<1>(GetParam()));
    auto expiring = active();
    // This is 18,729 s ahead, or 5 h 12 min 9 s; the fake clock keeps real time from eating into
    // it while the test runs.
    expiring->expiredAt = now() + 5 * 3600 + 12 * 60 + 9;
    expiring->u = 40 * kGB;
    expiring->d = 52 * kGB;  // 8 % left: a danger bar
    auto expiringDays = longPlan();
    expiringDays->expiredAt = now() + 2 * kDaySec + 600;
    store.has = false;
    auto depleted = longPlan();
    // 60 + 45 = 105 GB of 100 GB, so this plan is over its limit and not merely at it.
    depleted->u = 60 * kGB;
    depleted->d = 45 * kGB;
    render("expiring_depleted", {560, 640}, R"QML(
          SubscriptionCard { width: parent.width; model: expiringCard }
          SubscriptionCard { width: parent.width; model: expiringDaysCard }
          SubscriptionCard { width: parent.width; model: depletedCard }
    )QML",
           {{"expiringCard", obj(card(expiring))},
            {"expiringDaysCard", obj(card(expiringDays))},
            {"depletedCard", obj(card(depleted))}});
  }

  void renderCompactShortAndLoading() {
    AppTranslations::instance().setLocale(std::get<1>(GetParam()));
    auto depleted = active();
    // active() leaves 2 GB in d, so the total is 102 GB of 100 GB.
    depleted->u = 100 * kGB;
    auto expired = active();
    expired->expiredAt = now() - 10;
    // The row's three cards share 528 px less two gaps of 12 px, so each is 168 px wide.
    // activeCard feeds two cards at once.
    render("compact_short", {560, 640}, R"QML(
          SubscriptionCard { width: parent.width; compact: true; model: activeCard }
          SubscriptionCard { width: parent.width; compact: true; model: longCard }
          SubscriptionCard { width: 340; model: narrowCard }
          Row { width: parent.width; spacing: 12
              SubscriptionCard { compactRow: true; width: (parent.width - 24) / 3; height: 110; model: activeCard }
              SubscriptionCard { compactRow: true; width: (parent.width - 24) / 3; height: 110; model: depletedCard }
              SubscriptionCard { compactRow: true; width: (parent.width - 24) / 3; height: 110; model: expiredCard }
          }
          SubscriptionCard { width: parent.width; model: loadingCard }
    )QML",
           {{"activeCard", obj(card(active()))},
            {"longCard", obj(card(longPlan()))},
            {"narrowCard", obj(card(longPlan()))},
            {"depletedCard", obj(card(depleted))},
            {"expiredCard", obj(card(expired))},
            {"loadingCard", obj(card(nullptr, nullptr, true))}});
  }

  static QVariant obj(QObject* o) { return QVariant::fromValue(o); }
};

}  // namespace

TEST_P(SubscriptionSnapshots, CardForms) {
  AppTranslations::instance().setLocale(std::get<1>(GetParam()));
  auto expired = longPlan();
  expired->expiredAt = now() - 3 * kDaySec;
  auto expiredNoRenew = active();
  expiredNoRenew->expiredAt = now() - 400 * kDaySec;
  expiredNoRenew->plan->renew = 0;
  render("empty_expired", {560, 420}, R"QML(
        SubscriptionCard { width: parent.width; model: emptyCard }
        SubscriptionCard { width: parent.width; model: expiredCard }
        SubscriptionCard { width: parent.width; model: expiredNoRenewCard }
  )QML",
         {{"emptyCard", obj(card(nullptr))},
          {"expiredCard", obj(card(expired))},
          {"expiredNoRenewCard", obj(card(expiredNoRenew))}});
}

TEST_P(SubscriptionSnapshots, CardActive) { renderActive(); }

TEST_P(SubscriptionSnapshots, CardExpiringAndDepleted) { renderExpiringAndDepleted(); }

TEST_P(SubscriptionSnapshots, CardCompactShortAndLoading) { renderCompactShortAndLoading(); }

TEST_P(SubscriptionSnapshots, DepletedSheet) {
  AppTranslations::instance().setLocale(std::get<1>(GetParam()));
  auto all = active();
  // all gets an order event, a reset price and the new-period fields, while only keeps what
  // active() gave it; both have used 102 GB of 100 GB.
  all->u = 100 * kGB;
  all->renewOrderEventId = 1;
  all->plan->resetPrice = 990;
  all->allowNewPeriod = 1;
  all->resetPeriod = 1;
  all->expiredAt = now() + 20 * kDaySec;  // not enough time: the new period is disabled
  auto only = active();
  only->u = 100 * kGB;
  DepletedOptions* allOptions = sheetOptions(all);
  DepletedOptions* onlyOptions = sheetOptions(only);
  render("depleted_sheet", {480, 720}, depletedSheet("allOptions") + depletedSheet("onlyOptions"),
         {{"allOptions", obj(allOptions)}, {"onlyOptions", obj(onlyOptions)}});

  // Changed after the first render because allOptions was given ports to this same store; fresh
  // options are then built on the same subscription.
  store.has = true;
  DepletedOptions* storeOptions = sheetOptions(all);
  render("depleted_sheet_store", {480, 420}, depletedSheet("storeOptions"),
         {{"storeOptions", obj(storeOptions)}});
}

// The richest forms again with the largest text scale, to be looked at for texts that no
// longer fit.
TEST_P(SubscriptionSnapshots, CardsAtTheLargestTextScale) {
  // Goes into the scene height, the typography and the file names, so these images do not replace
  // those at normal size. GoogleTest builds a new fixture for each test, so nothing has to be
  // reset.
  textScale = 1.3;
  renderActive();
  renderExpiringAndDepleted();
  renderCompactShortAndLoading();
}

// Two themes by two locales give four runs of each test above.
INSTANTIATE_TEST_SUITE_P(ThemesAndLocales, SubscriptionSnapshots,
                         ::testing::Combine(::testing::Bool(), ::testing::Values("zh_CN", "en_US")));
