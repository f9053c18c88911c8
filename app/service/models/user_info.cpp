/*
 * Reads the account reply into a UserInfo in a single pass. Times and plan ids are read as
 * optional values, while counts, money and rates are plain integers. Switches are handled in two
 * ways: some keep the integer that was sent, others are reduced to a bool here.
 */
#include "app/service/models/user_info.h"

#include "app/service/models/json_read.h"

namespace vosk {

UserInfo UserInfo::fromJson(const Json& json) {
  UserInfo u;
  u.email = JsonRead::text(json, "email");
  u.deviceLimit = JsonRead::asInt(json, "device_limit");
  u.lastLoginAt = JsonRead::asNum(json, "last_login_at");
  u.createdAt = JsonRead::asNum(json, "created_at");
  u.autoRenewal = JsonRead::asInt(json, "auto_renewal");
  u.remindExpire = JsonRead::asInt(json, "remind_expire");
  u.remindTraffic = JsonRead::asInt(json, "remind_traffic");
  u.expiredAt = JsonRead::asNum(json, "expired_at");
  u.balance = JsonRead::asInt(json, "balance");
  u.commissionBalance = JsonRead::asInt(json, "commission_balance");
  u.planId = JsonRead::asNum(json, "plan_id");
  u.uuid = JsonRead::text(json, "uuid");
  u.isPromoter = JsonRead::asInt(json, "is_promoter");
  u.promoterPlanId = JsonRead::asNum(json, "promoter_plan_id");
  u.discount = JsonRead::asInt(json, "discount");
  u.planBenefitDiscount = JsonRead::asInt(json, "plan_benefit_discount");
  u.planBenefitCommissionRate = JsonRead::asInt(json, "plan_benefit_commission_rate");
  // Not stored; the call remains as a type check, raising JsonTypeError when the field is not
  // text.
  JsonRead::optText(json, "avatar_url");
  // Only 1 marks an anonymous account; any other integer reads as false.
  u.isAnonymous = JsonRead::asInt(json, "is_anonymous") == 1;
  u.inviteBuildEnabled = JsonRead::isTrueOrOne(json, "invite_build_enabled");
  const Json* partner = JsonRead::find(json, "partner");
  // The checks run left to right, so a missing or non-object partner gives false without being
  // looked into.
  u.partnerForceDirect = partner && partner->is_object() && JsonRead::isTrueOrOne(*partner, "force_direct");
  u.totpEnabled = JsonRead::isTrueOrOne(json, "totp_enabled");
  return u;
}

}  // namespace vosk
