#pragma once
#include <QCoro/QCoroTask>

#include "app/service/models/plan.h"

namespace vosk {

// The purchase sheets of the store screens that the subscription card and the activity centre
// lead to: the renewal periods of a plan, the reset-package purchase and the top-up. Each
// returns when its sheet closes.
class PurchaseSheets {
 public:
  virtual ~PurchaseSheets() = default;
  virtual QCoro::Task<void> showRenew(Plan plan) = 0;
  virtual QCoro::Task<void> showResetPack(Plan plan, qint64 daysLeft) = 0;
  // The balance top-up (the activity centre's deposit offers lead there).
  virtual QCoro::Task<void> showTopUp() { co_return; }
};

}  // namespace vosk
