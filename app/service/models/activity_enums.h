#pragma once
// The enumerations of the activity, ledger and invitation records with their wire values. A
// wire value is matched exactly against the values in declaration order; no match: `unknown`.
#include "app/foundation/enum_names.h"
#include "app/service/transport/json_text.h"

#include <QString>
#include <optional>

namespace vosk {

enum class ActivityType { rechargeBonus, purchaseGift, purchaseCashback, inviteReward, unknown };
enum class ActivityRewardKind { balanceCents, balancePercent, planDays, trafficBytes, trafficPercent, unknown };
enum class ActivityGrantStatus { pending, granted, revoked, unknown };
enum class BalanceLogType {
  recharge,
  commissionTransfer,
  giftcard,
  orderDeduct,
  orderRefund,
  autoRenewal,
  adminAdjust,
  legacyMigrate,
  unknown
};
enum class CommissionLogType { earn, withdraw, withdrawRefund, transfer, adminAdjust, unknown };

ActivityType parseActivityType(const std::optional<QString>& wire);
BalanceLogType parseBalanceLogType(const std::optional<QString>& wire);
CommissionLogType parseCommissionLogType(const std::optional<QString>& wire);
// A number truncated, anything else's text parsed as a base-10 integer; codes 0, 1, 2, -1.
ActivityGrantStatus parseActivityGrantStatus(const Json* value);

QString wireValue(ActivityType type);  // "" for unknown
QString wireValue(BalanceLogType type);
QString wireValue(CommissionLogType type);
int wireCode(ActivityGrantStatus status);

}  // namespace vosk

VOSK_ENUM_NAMES(vosk::ActivityType, "rechargeBonus", "purchaseGift", "purchaseCashback", "inviteReward", "unknown");
VOSK_ENUM_NAMES(vosk::ActivityRewardKind, "balanceCents", "balancePercent", "planDays", "trafficBytes",
                "trafficPercent", "unknown");
VOSK_ENUM_NAMES(vosk::ActivityGrantStatus, "pending", "granted", "revoked", "unknown");
VOSK_ENUM_NAMES(vosk::BalanceLogType, "recharge", "commissionTransfer", "giftcard", "orderDeduct", "orderRefund",
                "autoRenewal", "adminAdjust", "legacyMigrate", "unknown");
VOSK_ENUM_NAMES(vosk::CommissionLogType, "earn", "withdraw", "withdrawRefund", "transfer", "adminAdjust", "unknown");
