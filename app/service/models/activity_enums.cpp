/*
 * Converts enumerators to and from their wire values through constant tables in which an entry's
 * index equals the enumerator's numeric value. Parsing searches a table and casts the index it
 * finds; writing uses the enumerator as the index. An enumerator that is added, removed or moved
 * therefore needs the same change in its table, and unknown must stay last.
 */
#include "app/service/models/activity_enums.h"

#include "app/service/models/json_read.h"

#include <array>

namespace vosk {
namespace {

constexpr std::array<const char*, 4> kActivityTypes = {"recharge_bonus", "purchase_gift", "purchase_cashback",
                                                       "invite_reward"};
constexpr std::array<const char*, 8> kBalanceLogTypes = {"recharge",     "commission_transfer", "giftcard",
                                                         "order_deduct", "order_refund",        "auto_renewal",
                                                         "admin_adjust", "legacy_migrate"};
constexpr std::array<const char*, 5> kCommissionLogTypes = {"earn", "withdraw", "withdraw_refund", "transfer",
                                                            "admin_adjust"};
// Index 3 belongs to unknown, so -1 gives unknown just as an unlisted code does.
constexpr std::array<int, 4> kGrantCodes = {0, 1, 2, -1};

// E must number its enumerators from 0 in table order, since the index becomes the result:
// "giftcard" at index 2 of its table gives BalanceLogType::giftcard.
template <typename E, std::size_t N>
E match(const std::array<const char*, N>& wire, const std::optional<QString>& value, E unknown) {
  if (!value) return unknown;
  for (std::size_t i = 0; i < N; ++i)
    if (*value == QLatin1String(wire[i])) return static_cast<E>(i);
  return unknown;
}

template <typename E, std::size_t N>
QString wireOf(const std::array<const char*, N>& wire, E value) {
  // The value of unknown equals N (4 for ActivityType), so the bounds check gives an empty string
  // instead of reading past the table.
  const auto i = static_cast<std::size_t>(value);
  return i < N ? QString::fromLatin1(wire[i]) : QString();
}

}  // namespace

ActivityType parseActivityType(const std::optional<QString>& wire) {
  return match(kActivityTypes, wire, ActivityType::unknown);
}
BalanceLogType parseBalanceLogType(const std::optional<QString>& wire) {
  return match(kBalanceLogTypes, wire, BalanceLogType::unknown);
}
CommissionLogType parseCommissionLogType(const std::optional<QString>& wire) {
  return match(kCommissionLogTypes, wire, CommissionLogType::unknown);
}

ActivityGrantStatus parseActivityGrantStatus(const Json* value) {
  std::optional<qint64> code;
  // A number and its text form lead to the same status: 1 and "1" both give granted.
  if (value && value->is_number()) code = JsonRead::asInt(value);
  else if (value) code = JsonRead::parseInteger(JsonRead::textForm(*value));
  if (!code) return ActivityGrantStatus::unknown;
  for (std::size_t i = 0; i < kGrantCodes.size(); ++i)
    if (kGrantCodes[i] == *code) return static_cast<ActivityGrantStatus>(i);
  return ActivityGrantStatus::unknown;
}

QString wireValue(ActivityType type) { return wireOf(kActivityTypes, type); }
QString wireValue(BalanceLogType type) { return wireOf(kBalanceLogTypes, type); }
QString wireValue(CommissionLogType type) { return wireOf(kCommissionLogTypes, type); }
// Every declared enumerator has an entry here: unknown is 3 and gives -1.
int wireCode(ActivityGrantStatus status) { return kGrantCodes[static_cast<std::size_t>(status)]; }

}  // namespace vosk
