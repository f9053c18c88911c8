/*
 * Reads the invitation statistics from an array in which the position alone gives a number its
 * meaning.
 */
#include "app/service/models/invite_stat.h"

#include "app/service/models/json_read.h"

namespace vosk {

InviteStat InviteStat::fromList(const Json& value) {
  InviteStat s;
  if (!value.is_array()) return s;
  const auto at = [&](std::size_t i) -> qint64 {
    // A short list or a non-number gives 0 without shifting the rest: [3, "x", 5] sets invited 3,
    // settled 0 and pending 5.
    return i < value.size() && value[i].is_number() ? JsonRead::asInt(&value[i]) : 0;
  };
  s.invited = at(0);
  s.settled = at(1);
  s.pending = at(2);
  s.ratePercent = at(3);
  s.available = at(4);
  return s;
}

}  // namespace vosk
