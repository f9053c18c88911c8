/*
 * Works out which ways of getting data back a subscription allows, and runs the sheet that offers
 * them. show() builds the object, lends it to the sheet and waits for the sheet to close, while
 * the constructor fixes the offers once. A tap dismisses the sheet through the pointer given to
 * setSheet(), then starts a flow with the stored ports.
 */
#include "app/shell/home/depleted_options.h"

#include <QMetaObject>
#include <QQmlEngine>

#include "app/foundation/ui_host.h"
#include "app/service/models/subscription.h"
#include "app/shell/home/store_subscriptions.h"
#include "app/shell/home/subscription_figures.h"
#include "app/shell/i18n/app_translations.h"

namespace vosk {

DepletedOptions::DepletedOptions(std::shared_ptr<const Subscription> subscription, SubscriptionActions::Ports ports,
                                 QObject* parent)
    : QObject(parent), subscription_(std::move(subscription)), ports_(std::move(ports)) {
  store_ = ports_.store && ports_.store->hasSubscription();
  if (!subscription_) return;
  const Subscription& s = *subscription_;
  // A subscription without plan details still counts as renewable; a known plan must have renew
  // equal to 1.
  renew_ = s.renewOrderEventId == 1 && !store_ && (!s.plan || s.plan->renew == 1);
  // A missing plan, a missing price and a price of 0 all mean that no pack is offered.
  resetPack_ = s.plan && s.plan->resetPrice.value_or(0) > 0;
  newPeriod_ = s.allowNewPeriod == 1 && !store_;
  // Judged against the clock once, so the button's state does not change while the sheet is open.
  newPeriodEnabled_ = SubscriptionFigures::canStartNewPeriod(s, SubscriptionFigures::nowSeconds());
}

DepletedOptions::~DepletedOptions() = default;

QCoro::Task<void> DepletedOptions::show(std::shared_ptr<const Subscription> subscription,
                                        SubscriptionActions::Ports ports) {
  if (!subscription) co_return;
  // Owned here, not by the sheet's QML: the sheet only borrows it while it is open.
  auto options = std::make_unique<DepletedOptions>(std::move(subscription), std::move(ports));
  // Keeps the QML engine from deleting an object that the unique_ptr owns.
  QQmlEngine::setObjectOwnership(options.get(), QQmlEngine::CppOwnership);
  QVariantMap properties{{QStringLiteral("options"), QVariant::fromValue<QObject*>(options.get())}};
  const QString title = AppTranslations::instance().text(QStringLiteral("home.sub.depleted.sheet.title"));
  auto sheet = UiHost::instance().sheet(QString::fromLatin1(kSheetUrl), properties, SheetOptions{title, false});
  const QVariant closedWith = co_await std::move(sheet);
  Q_UNUSED(closedWith);
  // A flow started from the sheet holds its own copies; the options may go with the sheet.
  options.release()->deleteLater();
}

void DepletedOptions::setSheet(QObject* sheet) {
  if (sheet_ == sheet) return;
  sheet_ = sheet;
  emit sheetChanged();
}

void DepletedOptions::closeSheet() {
  // The QPointer reads as null once the sheet is destroyed, so a late call does nothing.
  if (sheet_) QMetaObject::invokeMethod(sheet_, "dismiss");
}

void DepletedOptions::buyPlan() {
  closeSheet();
  SubscriptionActions::openPlans(ports_);
}

void DepletedOptions::renew() {
  closeSheet();
  SubscriptionActions::start(
      SubscriptionActions::renew(ports_, subscription_, SubscriptionActions::StoreRule::autoRenewing));
}

void DepletedOptions::buyResetPack() {
  closeSheet();
  SubscriptionActions::start(SubscriptionActions::buyResetPack(ports_, subscription_));
}

void DepletedOptions::startNewPeriod() {
  // Never offered with a store subscription; a stray call leaves the sheet open.
  if (ports_.store && ports_.store->hasSubscription()) return;
  closeSheet();
  SubscriptionActions::start(SubscriptionActions::startNewPeriod(ports_));
}

void DepletedOptions::openStoreManagement() {
  // Leaves the sheet open, unlike the other actions.
  if (ports_.store) ports_.store->openManageSubscriptions();
}

}  // namespace vosk
