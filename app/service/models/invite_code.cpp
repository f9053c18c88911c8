/*
 * Reads one invitation code with its two counts and its commission total from a JSON object, each
 * from its own key.
 */
#include "app/service/models/invite_code.h"

#include "app/service/models/json_read.h"

namespace vosk {

InviteCode InviteCode::fromJson(const Json& json) {
  InviteCode c;
  c.id = JsonRead::asInt(json, "id");
  c.code = JsonRead::text(json, "code");
  c.regCount = JsonRead::asInt(json, "reg_count");
  c.paidCount = JsonRead::asInt(json, "paid_count");
  c.commissionSum = JsonRead::asInt(json, "commission_sum");
  return c;
}

}  // namespace vosk
