#pragma once
#include <QCoro/QCoroTask>

#include "app/service/models/plan.h"

namespace vosk {

// The purchase sheets of the store screens that the subscription card leads to: the renewal
// periods of a plan and the reset-package purchase. Each returns when its sheet closes.
class PurchaseSheets {
 public:
  virtual ~PurchaseSheets() = default;
  virtual QCoro::Task<void> showRenew(Plan plan) = 0;
  virtual QCoro::Task<void> showResetPack(Plan plan, qint64 daysLeft) = 0;
};

}  // namespace vosk
