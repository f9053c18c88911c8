/*
 * Runs the subscription flows as coroutines over a Ports bundle that callers either fill
 * themselves or take from the service registry. A flow first lets a store subscription take
 * precedence where its rule says so, then resolves the current plan through findPlan, and finally
 * opens a purchase sheet. Flows take ports and subscription by value because they suspend, and the
 * caller may be gone when they resume. A flow handed to start is wrapped in guarded, so an
 * exception ends as an error toast and a report instead of leaving the detached task.
 */
#include "app/shell/home/subscription_actions.h"

#include <QMetaObject>
#include <QMetaMethod>
#include <QObject>
#include <QVariant>

#include "app/foundation/app_logger.h"
#include "app/foundation/detached_task.h"
#include "app/foundation/error_reports.h"
#include "app/foundation/service_registry.h"
#include "app/foundation/ui_host.h"
#include "app/service/data/user_api.h"
#include "app/service/data/user_service.h"
#include "app/service/models/subscription.h"
#include "app/shell/home/depleted_options.h"
#include "app/shell/home/plan_catalog.h"
#include "app/shell/home/purchase_sheets.h"
#include "app/shell/home/store_subscriptions.h"
#include "app/shell/home/subscription_figures.h"
#include "app/shell/i18n/app_translations.h"

namespace vosk {
namespace {

QString text(const char* key) { return AppTranslations::instance().text(QString::fromLatin1(key)); }

// The flow with its failure shown; its result, if any, is not wanted.
template <typename T>
QCoro::Task<void> guarded(QCoro::Task<T> flow) {
  try {
    co_await std::move(flow);
  } catch (...) {
    SubscriptionActions::showError(std::current_exception());
  }
}

// Without purchase sheets the renewal ends after a log line, and the user sees nothing from here.
QCoro::Task<void> openRenewSheet(SubscriptionActions::Ports ports, Plan plan) {
  if (!ports.sheets) {
    AppLogger::warn(QStringLiteral("renewal sheet is not available in this build"));
    co_return;
  }
  auto sheet = ports.sheets->showRenew(std::move(plan));
  co_await std::move(sheet);
}

}  // namespace

// The service pointers are looked up once, now, and stay null when nothing is registered. The two
// request callbacks look their service up again at call time, so they follow a service that was
// registered or replaced after the ports were built.
SubscriptionActions::Ports SubscriptionActions::Ports::fromRegistry(QObject* tabs) {
  ServiceRegistry& registry = ServiceRegistry::instance();
  Ports ports;
  ports.plans = registry.find<PlanCatalog>();
  ports.store = registry.find<StoreSubscriptions>();
  ports.sheets = registry.find<PurchaseSheets>();
  // The callback may run long after the tab controller is destroyed; the guarded pointer then
  // reads null and the tab change becomes a no-op.
  QPointer<QObject> tabController(tabs);
  ports.changeTab = [tabController](int index) {
    if (!tabController) return;
    // A C++ controller takes an int, a QML one a variant.
    if (tabController->metaObject()->indexOfMethod("changeTab(int)") >= 0)
      QMetaObject::invokeMethod(tabController, "changeTab", Q_ARG(int, index));
    else
      QMetaObject::invokeMethod(tabController, "changeTab", Q_ARG(QVariant, index));
  };
  ports.newPeriod = []() -> QCoro::Task<void> {
    UserApi* api = ServiceRegistry::instance().find<UserApi>();
    // Thrown inside the coroutine, this reaches whoever awaits the request, not the code that
    // merely created the task.
    if (!api) throw std::runtime_error("the account service is not available");
    auto request = api->newPeriod();
    co_await std::move(request);
  };
  ports.refreshSubscription = [] {
    if (UserService* user = ServiceRegistry::instance().find<UserService>())
      detachTask(user->refreshSubscription(), QStringLiteral("subscription refresh"));
  };
  return ports;
}

namespace {
// Null both when no user service is registered and when the service has no subscription; the flows
// accept either.
std::shared_ptr<const Subscription> currentSubscription() {
  UserService* user = ServiceRegistry::instance().find<UserService>();
  return user ? user->subscription() : nullptr;
}
}  // namespace

// Uses the autoRenewing rule, so a store subscription that has stopped renewing still goes through
// the plan lookup and the renewal sheet.
void SubscriptionActions::renewSubscription(QObject* tabs) {
  start(renew(Ports::fromRegistry(tabs), currentSubscription(), StoreRule::autoRenewing));
}

void SubscriptionActions::showDepletedOptions(QObject* tabs) {
  start(DepletedOptions::show(currentSubscription(), Ports::fromRegistry(tabs)));
}

void SubscriptionActions::openPlans(const Ports& ports) {
  if (ports.changeTab) ports.changeTab(kPlansTab);
}

// Looks in the loaded plans first and reloads at most once. With id 7 absent, the list is loaded
// and searched again; if 7 is still absent, the toast appears and the result is empty. A null,
// zero or negative id ends before any lookup, without a toast.
QCoro::Task<std::optional<Plan>> SubscriptionActions::findPlan(Ports ports, std::optional<qint64> planId) {
  if (!planId || *planId <= 0) co_return std::nullopt;
  if (!ports.plans) {
    // Not "withdrawn": this build has no plan list to look in.
    AppLogger::warn(QStringLiteral("plan list is not available in this build"));
    co_return std::nullopt;
  }
  if (auto plan = ports.plans->find(*planId)) co_return plan;
  auto reload = ports.plans->load();
  co_await std::move(reload);
  if (auto plan = ports.plans->find(*planId)) co_return plan;
  UiHost::instance().toast(AppToastType::info, text("plans.renew.unavailable"));
  co_return std::nullopt;
}

QCoro::Task<void> SubscriptionActions::renew(Ports ports, std::shared_ptr<const Subscription> subscription,
                                             StoreRule rule) {
  // The store check comes before the null check, so a store subscriber reaches the management page
  // even with no subscription record. For a store subscription that does not renew automatically,
  // anySubscription opens that page, while autoRenewing falls through to the plan lookup.
  if (ports.store && ports.store->hasSubscription() &&
      (rule == StoreRule::anySubscription || ports.store->isAutoRenewing())) {
    ports.store->openManageSubscriptions();
    co_return;
  }
  if (!subscription) co_return;
  auto lookup = findPlan(ports, subscription->planId);
  const std::optional<Plan> plan = co_await std::move(lookup);
  // An empty result needs no message here, since findPlan has already shown or logged what there
  // was to tell.
  if (!plan) co_return;
  auto sheet = openRenewSheet(ports, *plan);
  co_await std::move(sheet);
}

// Checks the store first, so a plan with renew other than 1 does not send a store subscriber to
// the plans tab. When the subscription carries no plan record, the renewable check is skipped and
// renew looks the plan up by its id.
QCoro::Task<void> SubscriptionActions::renewShort(Ports ports, std::shared_ptr<const Subscription> subscription) {
  if (ports.store && ports.store->hasSubscription()) {
    ports.store->openManageSubscriptions();
    co_return;
  }
  if (subscription && subscription->plan && subscription->plan->renew != 1) {
    UiHost::instance().toast(AppToastType::info, text("plans.renew.notRenewable"));
    openPlans(ports);
    co_return;
  }
  auto renewal = renew(std::move(ports), std::move(subscription), StoreRule::anySubscription);
  co_await std::move(renewal);
}

QCoro::Task<void> SubscriptionActions::buyResetPack(Ports ports, std::shared_ptr<const Subscription> subscription) {
  if (!subscription) co_return;
  auto lookup = findPlan(ports, subscription->planId);
  const std::optional<Plan> plan = co_await std::move(lookup);
  if (!plan) co_return;
  // A plan without a positive reset price has no package to buy.
  if (!plan->resetPrice || *plan->resetPrice <= 0) co_return;
  if (!ports.sheets) {
    AppLogger::warn(QStringLiteral("reset package sheet is not available in this build"));
    co_return;
  }
  // Counted after the plan lookup, which may have waited for a reload, so the sheet gets the days
  // left as of its opening.
  const qint64 daysLeft = SubscriptionFigures::daysUntil(subscription->expiredAt, SubscriptionFigures::nowSeconds());
  auto sheet = ports.sheets->showResetPack(*plan, daysLeft);
  co_await std::move(sheet);
}

// The request travels as the dialog's action, and the success toast and refresh follow only a true
// result from the dialog. False covers both a store subscription, where no dialog opens, and a
// dialog that did not confirm.
QCoro::Task<bool> SubscriptionActions::startNewPeriod(Ports ports) {
  if (ports.store && ports.store->hasSubscription()) co_return false;
  ConfirmOptions options;
  options.title = text("home.sub.depleted.newPeriod.confirm.title");
  options.body = text("home.sub.depleted.newPeriod.confirm.body");
  options.confirmLabel = text("home.sub.depleted.newPeriod.confirm.ok");
  // Copied out so that the action owns the request and does not refer to this coroutine's ports.
  auto request = ports.newPeriod;
  options.action = [request]() -> QCoro::Task<void> {
    if (!request) throw std::runtime_error("the new-period request is not available");
    auto sent = request();
    co_await std::move(sent);
  };
  auto dialog = UiHost::instance().confirm(std::move(options));
  const bool confirmed = co_await std::move(dialog);
  if (!confirmed) co_return false;
  UiHost::instance().toast(AppToastType::success, text("home.sub.depleted.newPeriod.success"));
  if (ports.refreshSubscription) ports.refreshSubscription();
  co_return true;
}

void SubscriptionActions::start(QCoro::Task<void> flow) { detachTask(guarded(std::move(flow)), QStringLiteral("subscription action")); }

// Separate overload for startNewPeriod's kind of task; nobody receives its bool.
void SubscriptionActions::start(QCoro::Task<bool> flow) {
  detachTask(guarded(std::move(flow)), QStringLiteral("subscription action"));
}

void SubscriptionActions::showError(std::exception_ptr error) {
  UiHost::instance().toast(AppToastType::error, ErrorReports::messageOf(error));
  ErrorReports::captureUnexpected(error);
}

}  // namespace vosk
