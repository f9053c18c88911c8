/*
 * Reads one entry of the ticket list; status codes are kept as sent, so closed() can treat every
 * code but 1 as open.
 */
#include "app/service/models/ticket.h"

#include "app/service/models/json_read.h"

namespace vosk {

Ticket Ticket::fromJson(const Json& json) {
  Ticket t;
  t.id = JsonRead::asInt(json, "id");
  t.subject = JsonRead::text(json, "subject");
  t.status = JsonRead::asInt(json, "status");
  t.replyStatus = JsonRead::asInt(json, "reply_status");
  t.updatedAt = JsonRead::asNum(json, "updated_at");
  return t;
}

}  // namespace vosk
