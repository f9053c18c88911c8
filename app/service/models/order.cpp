/*
 * Maps one order record onto a flat Order. Optional numbers stay none when missing or unparseable,
 * while the total and the status fall back to 0.
 */
#include "app/service/models/order.h"

#include "app/service/models/json_read.h"
#include "app/service/models/json_type_error.h"

namespace vosk {

Order Order::fromJson(const Json& json) {
  Order o;
  o.tradeNo = JsonRead::text(json, "trade_no");
  o.planId = JsonRead::asNum(json, "plan_id");
  o.period = JsonRead::text(json, "period");
  o.totalAmount = JsonRead::asInt(json, "total_amount");
  o.discountAmount = JsonRead::asNum(json, "discount_amount");
  o.balanceAmount = JsonRead::asNum(json, "balance_amount");
  o.surplusAmount = JsonRead::asNum(json, "surplus_amount");
  o.status = JsonRead::asInt(json, "status");
  o.paidAt = JsonRead::asNum(json, "paid_at");
  o.createdAt = JsonRead::asNum(json, "created_at");
  if (const Json* plan = JsonRead::find(json, "plan"); plan && plan->is_object()) {
    try {
      o.planName = JsonRead::text(*plan, "name");
    } catch (const JsonTypeError& e) {
      // Rethrown with the parent's key in front, so the error names "plan.name" instead of a
      // top-level "name".
      throw JsonTypeError(QStringLiteral("plan.") + e.where(), e.problem());
    }
  }
  o.paymentName = JsonRead::optText(json, "payment_name");
  o.paymentType = JsonRead::optText(json, "payment_type");
  o.type = JsonRead::asNum(json, "type");
  o.expiresAt = JsonRead::asNum(json, "expires_at");
  o.pendingTimeoutMinutes = JsonRead::asNum(json, "pending_timeout_minutes");
  const Json* bonus = JsonRead::find(json, "bonus");
  // The second spelling is tried only when "bonus" is missing or null. A "bonus" that is present
  // but unparseable gives none, even if "bounus" holds a number.
  o.bonus = JsonRead::asNum(bonus && !bonus->is_null() ? bonus : JsonRead::find(json, "bounus"));
  o.getAmount = JsonRead::asNum(json, "get_amount");
  return o;
}

}  // namespace vosk
