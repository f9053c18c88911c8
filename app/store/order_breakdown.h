#pragma once
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include "app/service/models/order_preview.h"
#include "app/service/transport/json_text.h"

namespace vosk {

// What the checkout and the order detail show of an order record, worked out in one place.
// A row is {label, value, plain (no currency mark), bold}; money values are money texts with
// their sign ("-3.00"). Amounts that are absent or unreadable count as 0. Every map is built
// for the screens as they read it.
class OrderBreakdown {
 public:
  // The display text of an adjustment line.
  static QString adjustmentLabel(const OrderAdjustment& adjustment);
  // The subtotal before the adjustments: `original_amount`, else the total less every
  // adjustment (the balance deduction included).
  static qint64 subtotalWithAdjustments(const Json& order, const QList<OrderAdjustment>& adjustments);

  // The checkout's breakdown card: {rows, totals}.
  static QVariantMap checkout(const Json& order);
  // The detail's payment card: {storeBilled, storeLabel, storeText, rows, totals}.
  static QVariantMap payment(const Json& order);
  // The detail's card for a top-up: {rows, totals, hint}.
  static QVariantMap deposit(const Json& order);
  // The detail's timeline: [{titleKey, time (text), state: "done"|"pending"|"canceled"}].
  static QVariantList timeline(const Json& order);
  // The header of both screens: {category, planId, planIcon (bool), icon, tint, title, subtitle,
  // storeBilled, storeLabel, amount (detail: the total), orderTotal (checkout: total + balance),
  // statusKey, statusTone, status, expiresAt, hasExpiry}.
  static QVariantMap header(const Json& order);
  // The detail's summary rows: [{key, value, kind: "tradeNo"|"text"|"coupon"}].
  static QVariantList summary(const Json& order, const QString& tradeNo);
};

}  // namespace vosk
