/*
 * Maps one catalogue record to a Plan. Prices and limits stay none when missing or unparseable,
 * which keeps "not offered" apart from a price of 0.
 */
#include "app/service/models/plan.h"

#include "app/service/models/json_read.h"

namespace vosk {

Plan Plan::fromJson(const Json& json) {
  Plan p;
  p.id = JsonRead::asInt(json, "id");
  p.transferEnable = JsonRead::asNum(json, "transfer_enable");
  p.deviceLimit = JsonRead::asNum(json, "device_limit");
  p.name = JsonRead::text(json, "name");
  p.sort = JsonRead::asInt(json, "sort");
  p.renew = JsonRead::asInt(json, "renew");
  // A text is only stored here and parsed at the first get(), so malformed content does not fail
  // the record; a value that is neither text nor null does.
  if (const Json* content = JsonRead::find(json, "content"); content && content->is_string())
    p.content = LazyPlanContent::ofUtf8(content->get_ref<const std::string&>());
  else
    p.content = LazyPlanContent::of(PlanContent::parse(JsonRead::optText(json, "content")));  // none, or the type error
  p.monthPrice = JsonRead::asNum(json, "month_price");
  p.quarterPrice = JsonRead::asNum(json, "quarter_price");
  p.halfYearPrice = JsonRead::asNum(json, "half_year_price");
  p.yearPrice = JsonRead::asNum(json, "year_price");
  p.twoYearPrice = JsonRead::asNum(json, "two_year_price");
  p.threeYearPrice = JsonRead::asNum(json, "three_year_price");
  p.onetimePrice = JsonRead::asNum(json, "onetime_price");
  p.resetPrice = JsonRead::asNum(json, "reset_price");
  // The text "1" also selects partner; a missing or unparseable type reads as 0 and gives pack.
  p.kind = JsonRead::asInt(json, "plan_type") == 1 ? PlanKind::partner : PlanKind::pack;
  p.promoterDiscount = JsonRead::asNum(json, "promoter_discount");
  p.promoterCommissionRate = JsonRead::asNum(json, "promoter_commission_rate");
  // Stricter than plan_type: the text "1" gives false here.
  p.inviteBuildEnabled = JsonRead::isTrueOrOne(json, "invite_build_enabled");
  return p;
}

}  // namespace vosk
