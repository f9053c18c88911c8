/*
 * Reads one balance ledger row from a JSON object; a type text that is not in the table becomes
 * unknown and does not by itself reject the row.
 */
#include "app/service/models/balance_log_entry.h"

#include "app/service/models/json_read.h"

namespace vosk {

BalanceLogEntry BalanceLogEntry::fromJson(const Json& json) {
  BalanceLogEntry e;
  e.type = parseBalanceLogType(JsonRead::optText(json, "type"));
  e.amount = JsonRead::asInt(json, "amount");
  e.balanceAfter = JsonRead::asInt(json, "balance_after");
  JsonRead::optText(json, "ref_type");
  e.remark = JsonRead::text(json, "remark");
  e.createdAt = JsonRead::asNum(json, "created_at");
  return e;
}

}  // namespace vosk
