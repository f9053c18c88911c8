/*
 * Turns a redeem reply into a kind and a value. fromReply picks the object that holds the reward,
 * numberOr0 reads type and value from it, and kindOf maps the type.
 */
#include "app/service/models/giftcard_reward.h"

#include <cmath>

namespace vosk {
namespace {

qint64 numberOr0(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end()) return 0;
  if (it->is_number_integer()) return it->get<qint64>();
  if (it->is_number_float()) {
    // The bound 9.0e18 lies just below the qint64 limit of about 9.22e18.
    const double v = it->get<double>();
    // Out-of-range or non-finite values would be undefined to convert.
    return std::isfinite(v) && std::fabs(v) < 9.0e18 ? qint64(std::trunc(v)) : 0;
  }
  return 0;
}

}  // namespace

GiftcardKind GiftcardReward::kindOf(qint64 type) {
  switch (type) {
    case 1: return GiftcardKind::balance;
    case 2: return GiftcardKind::expireDays;
    case 3: return GiftcardKind::trafficGB;
    case 4: return GiftcardKind::trafficReset;
    case 5: return GiftcardKind::plan;
    default: return GiftcardKind::unknown;
  }
}

GiftcardReward GiftcardReward::fromReply(const Json& reply) {
  if (!reply.is_object()) return {};
  const auto data = reply.find("data");
  const Json& source = data != reply.end() && data->is_object() ? *data : reply;
  GiftcardReward reward;
  // An unreadable type arrives as 0, which no case of kindOf lists, so the kind becomes unknown.
  reward.kind = kindOf(numberOr0(source, "type"));
  reward.value = numberOr0(source, "value");
  return reward;
}

}  // namespace vosk
