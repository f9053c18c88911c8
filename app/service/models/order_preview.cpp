/*
 * Reads an order's price preview and the lines of its breakdown, taking odd values as absent or as
 * defaults instead of throwing. The preview keeps a copy of the whole record, and its
 * adjustments() parses the lines from that copy through listOf() at each call. Each line keeps its
 * own meta object, from which rate() reads later.
 */
#include "app/service/models/order_preview.h"

#include <QLocale>
#include <cmath>

#include "app/service/models/json_read.h"

namespace vosk {
namespace {

// A money field: an integer as is, a decimal truncated, numeric text parsed; none otherwise.
std::optional<qint64> amountOf(const Json& json, const char* key) {
  const Json* value = JsonRead::find(json, key);
  if (!value || value->is_null() || value->is_boolean()) return std::nullopt;
  // 99.9 gives 99, but the text "99.9" gives none, as texts must be whole integers.
  return JsonRead::asIntLenient(value);
}

}  // namespace

// The match is exact, letter case included; for an unknown name the caller still has the received
// text in `type`.
OrderAdjustmentKind OrderAdjustment::kindOf(const QString& wire) {
  if (wire == QLatin1String("coupon")) return OrderAdjustmentKind::coupon;
  if (wire == QLatin1String("personal_discount")) return OrderAdjustmentKind::personalDiscount;
  if (wire == QLatin1String("partner_discount")) return OrderAdjustmentKind::partnerDiscount;
  if (wire == QLatin1String("surplus_credit")) return OrderAdjustmentKind::surplusCredit;
  if (wire == QLatin1String("balance_deduct")) return OrderAdjustmentKind::balanceDeduct;
  return OrderAdjustmentKind::unknown;
}

OrderAdjustment OrderAdjustment::fromJson(const Json& json) {
  OrderAdjustment a;
  // Lenient throughout: one odd line must not cost the user the whole breakdown.
  if (const Json* type = JsonRead::find(json, "type"); type && !type->is_null()) a.type = JsonRead::textForm(*type);
  // Must come after `type` is read, since the default empty text would give unknown.
  a.kind = kindOf(a.type);
  a.amount = JsonRead::asInt(json, "amount");
  if (const Json* label = JsonRead::find(json, "label"); label && !label->is_null()) a.label = JsonRead::textForm(*label);
  // Any other meta leaves the default empty object, in which rate() finds nothing.
  if (const Json* meta = JsonRead::find(json, "meta"); meta && meta->is_object()) a.meta = *meta;
  return a;
}

QList<OrderAdjustment> OrderAdjustment::listOf(const Json& record) {
  QList<OrderAdjustment> out;
  const Json* list = JsonRead::find(record, "adjustments");
  if (!list || !list->is_array()) return out;
  for (const Json& element : *list)
    if (element.is_object()) out.append(fromJson(element));
  return out;
}

std::optional<QString> OrderAdjustment::rate() const {
  const Json* value = JsonRead::find(meta, "rate");
  if (!value || !value->is_number()) return std::nullopt;
  const double rate = value->get<double>();
  if (!std::isfinite(rate) || rate <= 0) return std::nullopt;
  if (value->is_number_integer()) return JsonRead::textForm(*value);
  // The 'f' format avoids an exponent and the shortest precision drops needless zeros: 12.50 gives
  // "12.5" and 15.0 gives "15".
  return QString::number(rate, 'f', QLocale::FloatingPointShortest);
}

OrderPreview OrderPreview::fromJson(const Json& json) {
  OrderPreview p;
  // A reply that is no object gives no amounts and an empty `raw`, hence no adjustments.
  if (!json.is_object()) return p;
  p.raw = json;
  p.originalAmount = amountOf(json, "original_amount");
  p.totalAmount = amountOf(json, "total_amount");
  p.couponCode = JsonRead::asNonEmptyText(JsonRead::find(json, "coupon_code"));
  return p;
}

}  // namespace vosk
