/*
 * Takes a purchase from the tap on a plan to the store's own purchase or the order sheet. start()
 * passes through numbered steps in a fixed order, and a step may warn or ask and end the flow
 * there. Services come in through an Environment, which fromRegistry() fills from the registry.
 * onProceed runs at most once, right before the store purchase or the sheet, and not at all when
 * the flow ends earlier.
 */
#include "app/store/plan_purchase_flow.h"

#include <QPointer>
#include <QQmlEngine>

#include "app/foundation/format.h"
#include "app/foundation/service_registry.h"
#include "app/foundation/ui_host.h"
#include "app/foundation/with_timeout.h"
#include "app/service/data/order_repository.h"
#include "app/service/data/site_config_service.h"
#include "app/service/data/user_service.h"
#include "app/service/models/site_config.h"
#include "app/service/models/subscription.h"
#include "app/service/models/user_info.h"
#include "app/store/plan_checkout_sheet.h"
#include "app/store/store_controller.h"
#include "app/store/store_feedback.h"
#include "app/store/store_purchase_port.h"

namespace vosk {
namespace {

QCoro::Task<bool> confirm(const char* titleKey, QString body, const char* confirmKey = "common.continue") {
  ConfirmOptions options;
  options.title = StoreFeedback::text(titleKey);
  options.body = std::move(body);
  options.confirmLabel = StoreFeedback::text(confirmKey);
  options.cancelLabel = StoreFeedback::text("common.cancel");
  co_return co_await UiHost::instance().confirm(std::move(options));
}

QString num(qint64 value) { return QString::number(value); }

qint64 daysUntil(std::optional<qint64> seconds, qint64 now) {
  if (!seconds || *seconds <= now) return 0;
  // Rounds up to whole days: 1 second left is 1 day, 86400 seconds are still 1 and 86401 are 2. A
  // missing or past end gave 0 above.
  return (*seconds - now + 86399) / 86400;
}

}  // namespace

PlanPurchaseFlow::Environment PlanPurchaseFlow::fromRegistry() {
  auto& registry = ServiceRegistry::instance();
  Environment env;
  auto* users = registry.find<UserService>();
  // The user is taken once, so all steps judge the same account data. Subscription and site
  // settings are functions, called only when step 3 needs them.
  env.user = users ? users->user() : nullptr;
  env.subscription = [] {
    auto* service = ServiceRegistry::instance().find<UserService>();
    return service ? service->subscription() : nullptr;
  };
  env.site = []() -> std::shared_ptr<const SiteConfig> {
    auto* site = ServiceRegistry::instance().find<SiteConfigService>();
    // Without the service the default settings apply. Step 3 dereferences the result unchecked, so
    // an Environment's site function must not return null.
    return site ? site->config() : std::make_shared<const SiteConfig>();
  };
  env.store = registry.find<StorePurchasePort>();
  env.repository = registry.find<OrderRepository>();
  OrderRepository* repository = env.repository;
  // Captures the repository pointer alone; a reference to the local env would dangle after the
  // return.
  env.openSheet = [repository](Plan plan, PeriodKey period, qint64 price, QColor accent, std::optional<OrderPreview> preview) {
    return showCheckoutSheet(repository, std::move(plan), period, price, accent, std::move(preview));
  };
  return env;
}

QCoro::Task<void> PlanPurchaseFlow::start(QColor accent, PeriodKey period, Plan plan, qint64 price,
                                          std::function<void()> onProceed) {
  co_await start(fromRegistry(), accent, period, std::move(plan), price, std::move(onProceed));
}

// A missing repository, an error and a timeout all give an empty result instead of ending the
// purchase. The sheet then opens with the list price, and its start() asks for a preview once
// more.
QCoro::Task<std::optional<OrderPreview>> PlanPurchaseFlow::previewWithTimeout(OrderRepository* repository, Plan plan,
                                                                              PeriodKey period) {
  if (!repository) co_return std::nullopt;
  try {
    OrderPreview preview = co_await withTimeout(repository->preview(PeriodOption::priceKeyOf(period), plan.id, std::nullopt),
                                                kPreviewLimitMs, QStringLiteral("order preview"));
    co_return preview;
  } catch (...) {
    co_return std::nullopt;
  }
}

QCoro::Task<void> PlanPurchaseFlow::showCheckoutSheet(OrderRepository* repository, Plan plan, PeriodKey period, qint64 price,
                                                      QColor accent, std::optional<OrderPreview> preview) {
  // Owned here; the sheet's content only borrows it while it is shown.
  auto* model = new PlanCheckoutSheet(repository, std::move(plan), period, price, accent, std::move(preview));
  // The model has no parent, so this keeps the QML engine from treating it as its own and
  // collecting it.
  QQmlEngine::setObjectOwnership(model, QQmlEngine::CppOwnership);
  QPointer<PlanCheckoutSheet> guard(model);
  model->start();
  const SheetOptions options{StoreFeedback::text("plans.checkout.title"), true};
  QVariantMap properties;
  properties.insert(QStringLiteral("model"), QVariant::fromValue<QObject*>(model));
  co_await UiHost::instance().sheet(QString::fromLatin1(PlanCheckoutSheet::kUrl), properties, options);
  // Deleted later, not at once: the sheet can be closed from the model's own placeOrderTask(),
  // which may still be running when this resumes.
  if (guard) guard->deleteLater();
}

QCoro::Task<void> PlanPurchaseFlow::start(Environment env, QColor accent, PeriodKey period, Plan plan, qint64 price,
                                          std::function<void()> onProceed) {
  const std::shared_ptr<const UserInfo> user = env.user;
  const bool store = StoreController::isStoreChannel();
  const bool pack = plan.kind == PlanKind::pack;
  const QString priceKey = PeriodOption::priceKeyOf(period);
  // The reference is to the coroutine's own parameter, which lives until the flow ends. An empty
  // callback is allowed.
  const auto proceed = [&onProceed] {
    if (onProceed) onProceed();
  };

  // 1. A subscription the store manages is changed in the store, not here.
  if (env.store && pack && !store && user) {
    if (const std::optional<StoreSubscriptionInfo> sub = env.store->storeSubscription()) {
      const QString storeName =
          StoreFeedback::text(sub->platform == QLatin1String("google") ? "orders.store.google" : "orders.store.apple");
      // An empty planId also differs from plan.id, so a user without a pack is turned away here as
      // well. The same pack goes on after a yes, and step 3 then skips it because it handles only
      // a different one.
      if (user->planId != plan.id) {
        StoreFeedback::warning("plans.change.storeManaged", {{QStringLiteral("store"), storeName}});
        co_return;
      }
      const QString body = StoreFeedback::text("plans.store.renewStack.body", {{QStringLiteral("store"), storeName}});
      if (!co_await confirm("plans.store.renewStack.title", body)) co_return;
    }
  }

  // 2. A promoter's membership only changes to better benefits without asking.
  if (user && plan.kind == PlanKind::partner && user->isPromoter == 1 && user->promoterPlanId.value_or(0) > 0) {
    // A benefit the plan does not state counts as 0, the lowest value.
    const qint64 newDiscount = plan.promoterDiscount.value_or(0);
    const qint64 newRate = plan.promoterCommissionRate.value_or(0);
    const qint64 curDiscount = user->planBenefitDiscount;
    const qint64 curRate = user->planBenefitCommissionRate;
    // Equal is not better. With a current discount of 10 and rate of 5, an offer of 10 and 5 stops
    // here, 20 and 3 is asked about below, and 20 and 5 passes without a question.
    if (newDiscount <= curDiscount && newRate <= curRate) {
      StoreFeedback::warning("plans.partner.noUpgrade");
      co_return;
    }
    if (newDiscount < curDiscount || newRate < curRate) {
      const QString body = StoreFeedback::text("plans.partner.mixedChange.body",
                                               {{QStringLiteral("curDiscount"), num(curDiscount)},
                                                {QStringLiteral("curRate"), num(curRate)},
                                                {QStringLiteral("newDiscount"), num(newDiscount)},
                                                {QStringLiteral("newRate"), num(newRate)}});
      if (!co_await confirm("plans.partner.mixedChange.title", body)) co_return;
    }
  }

  // 3. Changing from one traffic pack to another.
  if (user && pack && user->planId.value_or(0) > 0 && user->planId != plan.id && !store) {
    const std::shared_ptr<const SiteConfig> site = env.site ? env.site() : std::make_shared<const SiteConfig>();
    if (!site->planChangeEnable) {
      StoreFeedback::warning("plans.change.disabled");
      co_return;
    }
    const std::shared_ptr<const Subscription> subscription = env.subscription ? env.subscription() : nullptr;
    // No expiry, or one below 1, marks a pack that never ends. If the subscription is not known,
    // the pack is treated as one that expires.
    const bool lifetime = subscription && (!subscription->expiredAt || *subscription->expiredAt < 1);
    // The lifetime cases come first, so surplusEnable picks the text only for packs that expire.
    // Going from forever to a year gives fromForever whatever that setting is.
    const char* body = lifetime && period == PeriodKey::forever_ ? "plans.change.foreverToForever"
                       : lifetime                             ? "plans.change.fromForever"
                       : site->surplusEnable                  ? "plans.change.surplusOn"
                                                              : "plans.change.surplusOff";
    const QString text = StoreFeedback::text(body);
    if (!co_await confirm("plans.change.title", text)) co_return;
  }

  // 4. The store's own purchase, in the store channel.
  if (store && pack && env.store) {
    const std::optional<StoreSubscriptionInfo> sub = env.store->storeSubscription();
    // Whether the store has a product for this plan and period decides how it is paid: through the
    // store, or further down through an order.
    if (const std::optional<QString> product = env.store->productFor(plan.id, priceKey)) {
      // An empty platform is not taken as a mismatch, so the purchase goes on.
      if (sub && !sub->platform.isEmpty() && sub->platform != StoreController::storePlatform()) {
        ConfirmOptions options;
        const QString platform =
            sub->platform == QLatin1String("apple") ? QStringLiteral("App Store") : QStringLiteral("Google Play");
        options.title = StoreFeedback::text("plans.store.crossPlatform.title");
        options.body = StoreFeedback::text("plans.store.crossPlatform.body", {{QStringLiteral("platform"), platform}});
        options.confirmLabel = StoreFeedback::text("common.ok");
        options.cancelLabel = StoreFeedback::text("common.cancel");
        // The answer is not used: this dialog only informs, and both buttons end the flow.
        co_await UiHost::instance().confirm(std::move(options));
        co_return;
      }
      // Covers a pack without an expiry date, while the change question below needs one, so the
      // user gets at most one of the two.
      if (user && user->planId.value_or(0) > 0 && !user->expiredAt) {
        const QString body = StoreFeedback::text("plans.store.lifetimeOverwrite.body");
        if (!co_await confirm("plans.store.lifetimeOverwrite.title", body)) co_return;
      }
      // Three outcomes, as the texts below show: true for a change that is deferred, false for an
      // upgrade, empty when it cannot be told.
      const std::optional<bool> change = env.store->classifyChange(plan, priceKey, *product);
      // The same plan is asked about only when the change is deferred. An empty result does not
      // equal true, so an unclear change within the same plan raises no question.
      if (user && user->planId.value_or(0) > 0 && user->expiredAt && (user->planId != plan.id || change == true)) {
        const char* body = !change ? "plans.change.storeUpgradeDowngrade"
                           : *change ? "plans.change.storeDeferred"
                                     : "plans.change.storeUpgrade";
        const QString text = StoreFeedback::text(body);
        if (!co_await confirm("plans.change.title", text)) co_return;
      }
      proceed();
      co_await env.store->buyWithResult(change, *product);
      co_return;
    }
    // Without a product the plan is paid through an order instead.
    if (sub) {
      // While the store subscription renews itself, no order is offered. Either answer ends the
      // flow, and agreeing also opens the subscription management.
      if (sub->autoRenew) {
        const QString body = StoreFeedback::text("plans.store.balanceBlocked.body");
        if (co_await confirm("plans.store.balanceBlocked.title", body, "plans.store.balanceBlocked.manage"))
          env.store->openManageSubscriptions();
        co_return;
      }
      // Milliseconds become seconds, the unit daysUntil() compares with the period's end.
      const qint64 now = Clock::instance().nowMs() / 1000;
      const qint64 days = daysUntil(sub->currentPeriodEnd, now);
      // A period that is already over gives 0 days, and the flow moves on to the order sheet
      // without asking.
      if (days > 0) {
        const QString body = StoreFeedback::text("plans.store.balanceCover.body",
                                                 {{QStringLiteral("days"), num(days)},
                                                  {QStringLiteral("date"), Format::date(sub->currentPeriodEnd)}});
        if (!co_await confirm("plans.store.balanceCover.title", body)) co_return;
      }
    }
  }

  // 5. The order preview sheet, unless this is the user's own plan that cannot be renewed.
  if (!user || user->planId != plan.id || plan.renew != 0) {
    // Waits for the figures before the sheet opens, but no longer than kPreviewLimitMs. The plan
    // is copied here because it is moved into the sheet afterwards.
    std::optional<OrderPreview> preview = co_await previewWithTimeout(env.repository, plan, period);
    // Called after the wait, so the caller hears of it only when the sheet is about to open.
    proceed();
    if (env.openSheet) co_await env.openSheet(std::move(plan), period, price, accent, std::move(preview));
    co_return;
  }
  StoreFeedback::warning("plans.renew.notRenewable");
}

}  // namespace vosk
