#pragma once
#include "app/service/transport/json_text.h"

#include <QString>
#include <optional>

namespace vosk {

// One commission-earning order of an invited user (`invite/details`).
struct InviteRecord {
  std::optional<QString> inviteCode;
  qint64 getAmount = 0;  // cents
  std::optional<qint64> createdAt;

  static InviteRecord fromJson(const Json& json);
};

}  // namespace vosk
