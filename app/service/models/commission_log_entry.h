#pragma once
#include "app/service/models/activity_enums.h"

#include <QString>
#include <optional>

namespace vosk {

// One row of the commission ledger (`commissionLog/fetch`); amounts in cents.
struct CommissionLogEntry {
  CommissionLogType type = CommissionLogType::unknown;
  qint64 change = 0;
  std::optional<QString> refId;
  QString tradeNo;
  std::optional<qint64> createdAt;

  static CommissionLogEntry fromJson(const Json& json);
};

}  // namespace vosk
