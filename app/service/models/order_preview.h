#pragma once
#include "app/foundation/enum_names.h"
#include "app/service/transport/json_text.h"

#include <QList>
#include <QString>
#include <optional>

namespace vosk {

enum class OrderAdjustmentKind { coupon, personalDiscount, partnerDiscount, surplusCredit, balanceDeduct, unknown };

// One line of an order's price breakdown; a negative amount is a deduction.
struct OrderAdjustment {
  OrderAdjustmentKind kind = OrderAdjustmentKind::unknown;
  QString type;   // the wire name as received
  qint64 amount = 0;
  QString label;  // "" when absent
  Json meta = Json::object();

  static OrderAdjustmentKind kindOf(const QString& wire);
  static OrderAdjustment fromJson(const Json& json);
  // The `adjustments` of a preview or order record: its object elements in reply order; none
  // when it is not a list.
  static QList<OrderAdjustment> listOf(const Json& record);
  // The `rate` of meta when it is a number above 0, as its text ("15", "12.5").
  std::optional<QString> rate() const;
};

// What the service would charge for a plan and period (`order/preview`).
struct OrderPreview {
  // Absent when the reply has no readable amount: the sheet then keeps the plan's own price
  // rather than showing a made-up zero.
  std::optional<qint64> originalAmount;
  std::optional<qint64> totalAmount;
  std::optional<QString> couponCode;  // a non-empty text only
  Json raw = Json::object();

  QList<OrderAdjustment> adjustments() const { return OrderAdjustment::listOf(raw); }
  static OrderPreview fromJson(const Json& json);
};

}  // namespace vosk

VOSK_ENUM_NAMES(vosk::OrderAdjustmentKind, "coupon", "personalDiscount", "partnerDiscount", "surplusCredit",
                "balanceDeduct", "unknown");
