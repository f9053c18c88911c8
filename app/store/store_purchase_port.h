#pragma once
#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

#include "app/service/models/plan.h"
#include "app/shell/home/store_subscriptions.h"

namespace vosk {

// The account's subscription in an app store, as the store side reports it.
struct StoreSubscriptionInfo {
  QString platform;  // "google" or "apple"
  QString productId;
  std::optional<qint64> planId;
  QString period;  // a price key
  bool autoRenew = false;
  std::optional<qint64> currentPeriodEnd;  // Unix seconds
};

// What the plan purchase flow needs of the store side in the distributions that sell through
// an app store. Only those register one (under this type and StoreSubscriptions); without it
// the flow skips the store's rules, as this Windows build always does.
class StorePurchasePort : public StoreSubscriptions {
 public:
  virtual std::optional<StoreSubscriptionInfo> storeSubscription() const = 0;
  // The store product that sells a plan for a period (its price key), if any.
  virtual std::optional<QString> productFor(qint64 planId, const QString& priceKey) const = 0;
  // true: the change waits for the renewal; false: an upgrade at once; none: undecided.
  virtual std::optional<bool> classifyChange(const Plan& plan, const QString& priceKey, const QString& productId) const = 0;
  // The store purchase with its dialogs and toasts; completes when it has ended.
  virtual QCoro::Task<void> buyWithResult(std::optional<bool> change, QString productId) = 0;
};

}  // namespace vosk
