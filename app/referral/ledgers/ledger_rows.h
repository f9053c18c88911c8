#pragma once
#include <QVariantMap>

#include "app/service/models/balance_log_entry.h"
#include "app/service/models/commission_log_entry.h"

namespace vosk {

// The cards of the fund history: icon name, title, the line under it, the signed amount (its
// sign and money text; positive amounts in the success colour) and the line under the amount.
class LedgerRows {
 public:
  static QVariantMap balance(const BalanceLogEntry& entry);
  static QVariantMap commission(const CommissionLogEntry& entry);
  // "+12.34" for 0 and above, "-12.34" below.
  static QString signedMoney(qint64 cents);
};

}  // namespace vosk
