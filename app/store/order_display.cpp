/*
 * Turns raw order fields into display texts, message keys and palette tones, keeping no state of
 * its own. statusLabel and typeLabelKey return keys still to be translated, while periodLabel and
 * storeLabel return finished text. numberIn and textIn read loosely typed fields of the JSON
 * record, so an absent field ends as none or empty text and not as an error. The money, countdown
 * and date functions for the screens take doubles and cut them to whole numbers before formatting.
 */
#include "app/store/order_display.h"

#include <cmath>

#include "app/foundation/format.h"
#include "app/foundation/text_lookup.h"
#include "app/service/models/json_read.h"

namespace vosk {

OrderCategory OrderDisplay::categoryOf(const QString& period) {
  if (period == QLatin1String("deposit") || period == QLatin1String("store_topup")) return OrderCategory::deposit;
  if (period == QLatin1String("reset_price")) return OrderCategory::reset;
  return OrderCategory::subscription;
}

QString OrderDisplay::categoryName(OrderCategory category) {
  switch (category) {
    case OrderCategory::deposit: return QStringLiteral("deposit");
    case OrderCategory::reset: return QStringLiteral("reset");
    // Leaving the switch here gives the function a return value on every path, and having no
    // default lets the compiler point out a category added later.
    case OrderCategory::subscription: break;
  }
  return QStringLiteral("subscription");
}

OrderStatusLabel OrderDisplay::statusLabel(std::optional<qint64> status) {
  // An absent status becomes -1 and so shares the default entry with unknown numbers.
  switch (status.value_or(-1)) {
    case 0: return {QStringLiteral("orders.status.pending"), QStringLiteral("warning")};
    case 1: return {QStringLiteral("orders.status.provisioning"), QStringLiteral("accent")};
    case 2: return {QStringLiteral("orders.status.canceled"), QStringLiteral("secondary")};
    case 3: return {QStringLiteral("orders.status.completed"), QStringLiteral("success")};
    case 4: return {QStringLiteral("orders.status.dissolved"), QStringLiteral("secondary")};
    default: return {QStringLiteral("common.empty"), QStringLiteral("secondary")};
  }
}

QString OrderDisplay::periodLabel(const QString& period) {
  static const std::pair<const char*, const char*> table[] = {
      {"month_price", "orders.period.month"},         {"quarter_price", "orders.period.quarter"},
      {"half_year_price", "orders.period.halfYear"},  {"year_price", "orders.period.year"},
      {"two_year_price", "orders.period.twoYear"},    {"three_year_price", "orders.period.threeYear"},
      {"onetime_price", "orders.period.onetime"},     {"reset_price", "orders.period.reset"},
      {"deposit", "orders.period.deposit"},           {"store_topup", "orders.period.deposit"},
  };
  // Tested first, because an empty period matches no table entry and would come back as empty
  // text.
  if (period.isEmpty()) return QStringLiteral("—");
  for (const auto& [wire, key] : table)
    if (period == QLatin1String(wire)) return TextLookup::text(QString::fromLatin1(key));
  return period;
}

// An absent payment type compares unequal, so it is not store-billed. Both amounts must be 0: a
// StoreIAP order with a total of 500 is treated as an ordinary one and shows its amount.
bool OrderDisplay::isStoreBilled(const std::optional<QString>& paymentType, qint64 totalAmount, qint64 balanceAmount) {
  return paymentType == QLatin1String("StoreIAP") && totalAmount == 0 && balanceAmount == 0;
}

QString OrderDisplay::storeLabel(const std::optional<QString>& paymentName) {
  // Letter case does not matter, and an absent name gives the App Store label.
  const bool google = paymentName.value_or(QString()).toLower().contains(QLatin1String("google"));
  return TextLookup::text(google ? QStringLiteral("orders.store.google") : QStringLiteral("orders.store.apple"));
}

// The text has three shapes, switching at one hour and one day: 3599 gives "59:59", 3600 gives
// "01:00:00", 86399 gives "23:59:59" and 86400 gives "1d 0h". Zero is still a countdown, "00:00".
std::optional<QString> OrderDisplay::countdown(qint64 seconds) {
  if (seconds < 0) return std::nullopt;
  const auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
  // Whole days are tested first because the last line would otherwise show 90000 seconds as
  // "25:00:00". Minutes and seconds are dropped in this shape.
  if (seconds >= 86400) return QStringLiteral("%1d %2h").arg(seconds / 86400).arg((seconds % 86400) / 3600);
  if (seconds < 3600) return two(seconds / 60) + QLatin1Char(':') + two(seconds % 60);
  return two(seconds / 3600) + QLatin1Char(':') + two((seconds % 3600) / 60) + QLatin1Char(':') + two(seconds % 60);
}

std::optional<QString> OrderDisplay::typeLabelKey(std::optional<qint64> type) {
  // An absent type is read as 0, which has no label.
  switch (type.value_or(0)) {
    case 1: return QStringLiteral("orders.type.new");
    case 2: return QStringLiteral("orders.type.renew");
    case 3: return QStringLiteral("orders.type.upgrade");
    case 4: return QStringLiteral("orders.type.reset");
    case 9: return QStringLiteral("orders.type.deposit");
    default: return std::nullopt;
  }
}

std::optional<qint64> OrderDisplay::numberIn(const Json& order, const char* key) {
  const Json* value = JsonRead::find(order, key);
  // Booleans, null, arrays and objects count as absent, so the lenient conversion only sees
  // numbers and texts.
  if (!value || !(value->is_number() || value->is_string())) return std::nullopt;
  return JsonRead::asIntLenient(value);
}

QString OrderDisplay::textIn(const Json& order, const char* key) {
  const Json* value = JsonRead::find(order, key);
  if (!value || value->is_null()) return {};
  // A record with a number where a text belongs still shows: its text form.
  return JsonRead::textForm(*value);
}

QString OrderDisplay::money(double cents) const { return Format::money(JsonRead::truncate(cents)); }

QString OrderDisplay::countdownText(double seconds) const {
  // NaN and infinity have no whole-number form, so they become -1, which countdown answers with
  // none and the screen sees as empty text.
  return countdown(std::isfinite(seconds) ? JsonRead::truncate(seconds) : -1).value_or(QString());
}

QString OrderDisplay::dateTime(double seconds) const {
  // A value that is not finite is passed on as no time at all, not as some arbitrary moment.
  return Format::dateTime(std::isfinite(seconds) ? std::optional<qint64>(JsonRead::truncate(seconds)) : std::nullopt);
}

}  // namespace vosk
