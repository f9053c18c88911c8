/*
 * Reads one message of a ticket's conversation; the sender is told by a flag that arrives as true
 * or 1.
 */
#include "app/service/models/ticket_message.h"

#include "app/service/models/json_read.h"

namespace vosk {

TicketMessage TicketMessage::fromJson(const Json& json) {
  TicketMessage m;
  m.text = JsonRead::text(json, "message");
  m.isMe = JsonRead::isTrueOrOne(json, "is_me");
  m.createdAt = JsonRead::asNum(json, "created_at");
  return m;
}

}  // namespace vosk
