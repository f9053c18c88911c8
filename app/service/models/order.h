#pragma once
#include "app/service/transport/json_text.h"

#include <QString>
#include <optional>

namespace vosk {

// One order (`order/fetch`). Amounts in cents.
struct Order {
  QString tradeNo;
  std::optional<qint64> planId;
  QString period;
  qint64 totalAmount = 0;
  std::optional<qint64> discountAmount;
  std::optional<qint64> balanceAmount;
  std::optional<qint64> surplusAmount;
  qint64 status = 0;  // 0 pending, 1 provisioning, 2 canceled, 3 completed, 4 dissolved
  std::optional<qint64> paidAt;
  std::optional<qint64> createdAt;
  QString planName;
  std::optional<QString> paymentName;
  std::optional<QString> paymentType;
  std::optional<qint64> type;  // 1 new, 2 renew, 3 upgrade, 4 reset, 9 deposit
  std::optional<qint64> expiresAt;
  std::optional<qint64> pendingTimeoutMinutes;
  std::optional<qint64> bonus;
  std::optional<qint64> getAmount;

  static Order fromJson(const Json& json);
};

}  // namespace vosk
