#pragma once
#include <QCoro/QCoroTask>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

#include "app/service/models/plan.h"

class QObject;

namespace vosk {

class PlanCatalog;
class PurchaseSheets;
class StoreSubscriptions;
struct Subscription;

// What the subscription card and the depleted-subscription sheet start: the plans tab, the
// renewal of the current plan, the reset package and an early new quota period. Every flow
// takes its own copy of the ports, so it may outlive the card or sheet that started it.
class SubscriptionActions {
 public:
  static constexpr int kPlansTab = 2;

  struct Ports {
    PlanCatalog* plans = nullptr;          // none: nothing to renew from (logged)
    StoreSubscriptions* store = nullptr;   // none: no store subscription (direct builds)
    PurchaseSheets* sheets = nullptr;      // none: the purchase sheets are not in this build
    std::function<void(int)> changeTab;    // the tab shell
    std::function<QCoro::Task<void>()> newPeriod;  // the new-period request
    std::function<void()> refreshSubscription;     // started, not awaited

    // The app-wide services of the container, and the tab shell's controller (any object with
    // an invokable changeTab(int)).
    static Ports fromRegistry(QObject* tabs);
  };

  // Which store subscription sends a renewal to the store's own management page: the card's
  // renew goes there for any store subscription, the home controller's and the sheet's only
  // for one that renews automatically.
  enum class StoreRule { anySubscription, autoRenewing };

  // HomeController.renewSubscription and HomeController.showDepletedOptions, on the registered
  // user service's current subscription; the subscription gate before a connect and the quota
  // dialogs call them. `tabs` is the tab shell's controller.
  static void renewSubscription(QObject* tabs);
  static void showDepletedOptions(QObject* tabs);

  static void openPlans(const Ports& ports);
  static QCoro::Task<void> renew(Ports ports, std::shared_ptr<const Subscription> subscription, StoreRule rule);
  // The short card's renew: a plan that cannot be renewed leads to the plans tab with a hint.
  static QCoro::Task<void> renewShort(Ports ports, std::shared_ptr<const Subscription> subscription);
  static QCoro::Task<void> buyResetPack(Ports ports, std::shared_ptr<const Subscription> subscription);
  // Asks for confirmation and sends the request; true when the new period was started.
  static QCoro::Task<bool> startNewPeriod(Ports ports);

  // The current plan: none without a positive plan id (silently) and none after one reload of
  // the plans (with the info toast "plans.renew.unavailable").
  static QCoro::Task<std::optional<Plan>> findPlan(Ports ports, std::optional<qint64> planId);

  // Starts a flow that nobody awaits; a failure shows the shared error toast.
  static void start(QCoro::Task<void> flow);
  static void start(QCoro::Task<bool> flow);
  static void showError(std::exception_ptr error);
};

}  // namespace vosk
