/*
 * Holds the account record as a plain value that UserInfo::fromJson fills in one go.
 */
#pragma once
#include "app/service/transport/json_text.h"

#include <QString>
#include <optional>

namespace vosk {

// The signed-in account as `user/info` returns it. Money in cents, rates in percent.
struct UserInfo {
  QString email;
  qint64 deviceLimit = 0;
  // Optional so that a time that was not given stays distinct from 0; the same goes for the other
  // optional fields.
  std::optional<qint64> lastLoginAt;
  std::optional<qint64> createdAt;
  // Kept as the integer sent, as are the two reminder settings, and not reduced to a bool.
  qint64 autoRenewal = 0;
  qint64 remindExpire = 0;
  qint64 remindTraffic = 0;
  std::optional<qint64> expiredAt;
  qint64 balance = 0;
  qint64 commissionBalance = 0;
  std::optional<qint64> planId;
  QString uuid;
  qint64 isPromoter = 0;
  std::optional<qint64> promoterPlanId;
  qint64 discount = 0;
  qint64 planBenefitDiscount = 0;
  qint64 planBenefitCommissionRate = 0;
  bool isAnonymous = false;
  bool inviteBuildEnabled = false;
  bool partnerForceDirect = false;
  bool totpEnabled = false;

  static UserInfo fromJson(const Json& json);
};

}  // namespace vosk
