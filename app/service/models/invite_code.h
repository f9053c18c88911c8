#pragma once
#include "app/service/transport/json_text.h"

#include <QString>

namespace vosk {

// One invitation code of the user (`invite/fetch`, `data.codes`).
struct InviteCode {
  qint64 id = 0;
  QString code;
  qint64 regCount = 0;
  qint64 paidCount = 0;
  qint64 commissionSum = 0;  // cents

  static InviteCode fromJson(const Json& json);
};

}  // namespace vosk
