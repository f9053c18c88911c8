// The plans tab and its sheets in the running client against the local provider, as a user
// takes them: the tab lists packs and memberships with their periods, prices and badges; a card
// opens, a period is chosen and the purchase ends in the order's checkout; the help answers for
// this channel; a gift card typed as printed is redeemed and its reward shown; the profile's
// top-up chip opens the top-up with its bonus tiers, whose order lands in the checkout too.
#include <QJSValue>
#include <QPointer>
#include <QQuickItem>

#include "app/binding/tests/client_run_fixture.h"
#include "app/service/data/user_service.h"
#include "app/shell/home/shell_tab_controller.h"
#include "app/shell/overlays/app_dialog_controller.h"
#include "app/shell/overlays/sheet_controller.h"
#include "app/store/giftcard_sheet.h"
#include "app/store/plan_checkout_sheet.h"
#include "app/store/plan_list_controller.h"
#include "app/store/plans_help.h"
#include "app/store/plans_page.h"
#include "app/store/store_purchase_port.h"
#include "app/store/top_up_dialog.h"

namespace vosk::test {
namespace {

class ClientPlansTest : public ClientRunFixture {
 protected:
  // A remembered sign-in of the demo account reaches the shell with the account loaded.
  void startSignedIn() {
    ASSERT_NO_FATAL_FAILURE(bootToSignIn());
    auto& registry = ServiceRegistry::instance();
    ASSERT_NO_FATAL_FAILURE(rememberSignIn(QStringLiteral("tok-plans")));
    relaunch();
    ASSERT_TRUE(until([&] { return route() == "/shell" && registry.find<UserService>() && registry.find<UserService>()->user(); }))
        << route().toStdString();
  }
  QObject* topPopup() { return host ? host->uiHost().topPopup() : nullptr; }
  SheetController* sheetShowing(const char* url) {
    SheetController* found = nullptr;
    until([&] {
      auto* sheet = qobject_cast<SheetController*>(topPopup());
      if (sheet && sheet->contentUrl() == QLatin1String(url)) found = sheet;
      return found != nullptr;
    });
    return found;
  }
  template <typename T>
  T* sheetModel(const char* url) {
    auto* sheet = sheetShowing(url);
    return sheet ? qobject_cast<T*>(sheet->contentProperties().value("model").template value<QObject*>()) : nullptr;
  }
  PlansPage* plansPage() {
    QQuickItem* item = shownItem([](QQuickItem* i) { return qobject_cast<PlansPage*>(i->property("model").value<QObject*>()) != nullptr; });
    return item ? qobject_cast<PlansPage*>(item->property("model").value<QObject*>()) : nullptr;
  }
  static QList<qint64> ids(const PlanCardModel* cards) {
    QList<qint64> out;
    for (int row = 0; row < cards->count(); ++row) out << cards->value(row, "id").toLongLong();
    return out;
  }
  nlohmann::json& demoUser() { return server.store("accounts")["users"][0]; }
};

TEST_F(ClientPlansTest, ThePlansTabFromACardToTheCheckout) {
  ASSERT_NO_FATAL_FAILURE(startSignedIn());
  auto& registry = ServiceRegistry::instance();
  // This desktop build sells directly: no store purchases are registered.
  EXPECT_EQ(registry.find<StorePurchasePort>(), nullptr);
  auto* tabs = registry.find<ShellTabController>();
  tabs->changeTab(ShellTabController::kPlans);
  PlansPage* page = plansPage();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(until([&] { return page->status() == int(PageState::loaded); }));

  // Packs and memberships; the account's plan (2) first among the subscription packs.
  EXPECT_TRUE(page->bothKinds());
  EXPECT_TRUE(page->showPackTabs());
  EXPECT_EQ(page->subscriptionCount(), 4);
  EXPECT_EQ(page->lifetimeCount(), 2);
  EXPECT_EQ(ids(page->packCards()), (QList<qint64>{2, 1, 3, 6}));
  EXPECT_EQ(ids(page->memberCards()), (QList<qint64>{5, 8, 9}));
  EXPECT_FALSE(page->delisted());
  EXPECT_TRUE(page->packCards()->value(0, "current").toBool());
  // The provider turns the savings badge on: Standard's year saves against its month.
  QVariantMap year;
  for (const QVariant& p : page->packCards()->value(0, "periods").toList())
    if (p.toMap()["period"].toInt() == int(PeriodKey::year)) year = p.toMap();
  EXPECT_EQ(year["save"].toInt(), 20);  // 23900 / 12 against 2500
  page->selectPackTab(1);
  EXPECT_EQ(ids(page->packCards()), (QList<qint64>{4, 7}));
  page->selectPackTab(0);

  // A card opens (one per list), a period is chosen, the purchase reaches the order sheet.
  page->toggle("pack-subscription", 3);
  page->toggle("pack-subscription", 6);
  EXPECT_EQ(page->expandedPlan("pack-subscription"), 6);
  // The open card shows the figures of its chosen period, and follows a new choice.
  QQuickItem* opened = shownItem([](QQuickItem* i) { return i->objectName() == QLatin1String("planCard_6"); });
  ASSERT_NE(opened, nullptr);
  auto* stats = opened->findChild<QQuickItem*>("planStats");
  ASSERT_NE(stats, nullptr);
  const auto validityMonths = [&] {
    const QVariantList items = stats->property("items").toList();
    return items.isEmpty() ? QString() : items.last().toMap()["n"].toString();
  };
  ASSERT_TRUE(until([&] { return validityMonths() == "12"; })) << validityMonths().toStdString();
  opened->setProperty("selectedPeriod", int(PeriodKey::quarter));
  EXPECT_EQ(validityMonths(), "3");
  // The account reloads (the list rebuilds with the same plans): the open card stays as it is,
  // with the period chosen on it.
  const QPointer<QQuickItem> keptCard(opened);
  ASSERT_TRUE(runTask(registry.find<UserService>()->refresh(true)));
  ASSERT_FALSE(keptCard.isNull());
  EXPECT_EQ(keptCard->property("selectedPeriod").toInt(), int(PeriodKey::quarter));
  EXPECT_EQ(validityMonths(), "3");
  page->toggle("pack-subscription", 6);
  EXPECT_EQ(page->expandedPlan("pack-subscription"), -1);
  page->buy(6, int(PeriodKey::threeYear));
  ASSERT_TRUE(answerDialog(true));  // changing from the current plan is confirmed
  auto* checkout = sheetModel<PlanCheckoutSheet>(PlanCheckoutSheet::kUrl);
  ASSERT_NE(checkout, nullptr);
  EXPECT_EQ(checkout->subtotal(), 159900);
  checkout->placeOrder();
  // The demo account's open order is shown instead of a second one; else the new checkout.
  ASSERT_TRUE(until([&] { return route().startsWith("/orders/"); })) << route().toStdString();
  ASSERT_TRUE(until([&] { return page->busyPlanId() == -1; }));
  AppRoutes::pop();
  ASSERT_TRUE(until([&] { return route() == "/shell"; }));

  // A plan asked for from elsewhere: the membership page, its card open.
  auto* plans = registry.find<PlanListController>();
  EXPECT_TRUE(runTask(plans->selectPlan(8)));
  EXPECT_EQ(page->kind(), 1);
  EXPECT_EQ(page->expandedPlan("partner"), 8);
  EXPECT_EQ(plans->focusRequest(), -1);

  // The help of the direct channel with memberships: five questions, the membership one last.
  page->openHelp();
  auto* help = sheetShowing(PlansHelp::kUrl);
  ASSERT_NE(help, nullptr);
  const QVariantList items = help->contentProperties()["items"].toList();
  ASSERT_EQ(items.size(), 5);
  EXPECT_EQ(items.last().toMap()["q"], "plans.help.q5");
  qobject_cast<SheetController*>(topPopup())->close(QVariant());
  ASSERT_TRUE(until([&] { return topPopup() == nullptr; }));

  // A gift card as printed, with hyphens: redeemed, the sheet closes and the reward shows.
  const qint64 balance = demoUser()["balance"].get<qint64>();
  page->openRedeem();
  auto* gift = sheetModel<GiftcardSheet>(GiftcardSheet::kUrl);
  ASSERT_NE(gift, nullptr);
  gift->setCode("BALANCE-500");
  gift->redeem();
  AppDialogController* reward = nullptr;
  ASSERT_TRUE(until([&] { return (reward = qobject_cast<AppDialogController*>(topPopup())) != nullptr; }));
  EXPECT_EQ(reward->contentUrl(), GiftcardSheet::kRewardUrl);
  EXPECT_EQ(reward->contentProperties()["row"].toMap()["labelKey"], "plans.redeem.reward.balance");
  EXPECT_EQ(demoUser()["balance"], balance + 500);
  reward->confirmPressed();
  ASSERT_TRUE(until([&] { return topPopup() == nullptr; }));
  // The same code again: refused by the service, the sheet stays with the code.
  page->openRedeem();
  gift = sheetModel<GiftcardSheet>(GiftcardSheet::kUrl);
  ASSERT_NE(gift, nullptr);
  gift->setCode("BALANCE500");
  gift->redeem();
  ASSERT_TRUE(until([&] { return !gift->busy(); }));
  EXPECT_TRUE(gift->shown());
  qobject_cast<SheetController*>(topPopup())->close(QVariant());
  ASSERT_TRUE(until([&] { return topPopup() == nullptr; }));

  // The profile's top-up chip: tiers from the service, a preset with its bonus, the order.
  tabs->changeTab(ShellTabController::kProfile);
  QQuickItem* profile = shownItem([](QQuickItem* i) { return i->property("openTopUp").value<QJSValue>().isCallable(); });
  ASSERT_NE(profile, nullptr);
  QJSValue open = profile->property("openTopUp").value<QJSValue>();
  ASSERT_TRUE(open.isCallable());
  const QJSValue called = open.call();
  ASSERT_FALSE(called.isError()) << called.toString().toStdString();
  auto* topUp = sheetModel<TopUpDialog>(TopUpDialog::kUrl);
  ASSERT_NE(topUp, nullptr);
  ASSERT_TRUE(until([&] { return !topUp->loadingTiers(); }));
  EXPECT_EQ(topUp->ladder().size(), 4);  // the tier without a bonus is left out
  topUp->choosePreset(20000);
  EXPECT_EQ(topUp->amountText(), "200");
  EXPECT_EQ(topUp->bonusNote()["pct"].toInt(), 10);
  EXPECT_EQ(topUp->bonusNote()["total"].toLongLong(), 22000);
  topUp->setAmountText("100000");
  topUp->submit();
  EXPECT_EQ(topUp->errorKey(), "profile.topup.tooLarge");
  topUp->setAmountText("200");
  topUp->submit();
  ASSERT_TRUE(until([&] { return route().startsWith("/orders/"); })) << route().toStdString();
  AppRoutes::pop();
  ASSERT_TRUE(until([&] { return route() == "/shell" && topPopup() == nullptr; })) << route().toStdString();
}

}  // namespace
}  // namespace vosk::test
