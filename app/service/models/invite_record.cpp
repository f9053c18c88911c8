/*
 * Reads one commission record from a JSON object; the code goes through asTrimmedText and can end
 * up unset.
 */
#include "app/service/models/invite_record.h"

#include "app/service/models/json_read.h"

namespace vosk {

InviteRecord InviteRecord::fromJson(const Json& json) {
  InviteRecord r;
  r.inviteCode = JsonRead::asTrimmedText(JsonRead::find(json, "invite_code"));
  r.getAmount = JsonRead::asInt(json, "get_amount");
  r.createdAt = JsonRead::asNum(json, "created_at");
  return r;
}

}  // namespace vosk
