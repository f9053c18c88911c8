/*
 * Reads one commission ledger row from a JSON object; a type text that is not in the table becomes
 * unknown, and ref_id is kept as optional text rather than as a number.
 */
#include "app/service/models/commission_log_entry.h"

#include "app/service/models/json_read.h"

namespace vosk {

CommissionLogEntry CommissionLogEntry::fromJson(const Json& json) {
  CommissionLogEntry e;
  e.type = parseCommissionLogType(JsonRead::optText(json, "type"));
  e.change = JsonRead::asInt(json, "change");
  JsonRead::optText(json, "ref_type");
  e.refId = JsonRead::asRefText(JsonRead::find(json, "ref_id"));
  e.tradeNo = JsonRead::text(json, "trade_no");
  e.createdAt = JsonRead::asNum(json, "created_at");
  return e;
}

}  // namespace vosk
