#pragma once
#include "app/service/models/activity_enums.h"

#include <QString>
#include <optional>

namespace vosk {

// One row of the balance ledger (`balanceLog/fetch`); amounts in cents.
struct BalanceLogEntry {
  BalanceLogType type = BalanceLogType::unknown;
  qint64 amount = 0;
  qint64 balanceAfter = 0;
  QString remark;
  std::optional<qint64> createdAt;

  static BalanceLogEntry fromJson(const Json& json);
};

}  // namespace vosk
