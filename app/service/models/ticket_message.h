#pragma once
#include "app/service/transport/json_text.h"

#include <QString>
#include <optional>

namespace vosk {

// One message of a ticket's conversation (`ticket/fetch` with an id).
struct TicketMessage {
  QString text;
  bool isMe = false;  // false: a message of support
  std::optional<qint64> createdAt;

  static TicketMessage fromJson(const Json& json);
};

}  // namespace vosk
