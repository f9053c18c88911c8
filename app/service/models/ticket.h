#pragma once
#include "app/service/transport/json_text.h"

#include <QString>
#include <optional>

namespace vosk {

// One support ticket of the ticket list.
struct Ticket {
  qint64 id = 0;
  QString subject;
  qint64 status = 0;       // 1 closed, anything else open
  qint64 replyStatus = 0;  // 1: the staff answered last
  std::optional<qint64> updatedAt;

  bool closed() const { return status == 1; }
  static Ticket fromJson(const Json& json);
};

}  // namespace vosk
