#pragma once
#include "app/service/transport/json_text.h"

namespace vosk {

// The invitation statistics (`invite/fetch`, `data.stat`): five numbers by position.
struct InviteStat {
  qint64 invited = 0;
  qint64 settled = 0;
  qint64 pending = 0;
  qint64 ratePercent = 0;
  qint64 available = 0;  // cents

  static InviteStat fromList(const Json& value);
};

}  // namespace vosk
