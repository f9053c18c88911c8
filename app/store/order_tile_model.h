#pragma once
#include <QVariantMap>

#include "app/service/models/order.h"

namespace vosk {

// What one orders-list tile shows of an order, worked out once per order:
//   tradeNo, category, icon, planTint (a plan's icon tinted by its gradient) and tint,
//   title, subtitle, storeBilled with storeLabel, or amount (money text of total + balance),
//   statusKey and statusTone, expiresAt (Unix seconds) with showExpiry (pending orders only).
class OrderTileModel {
 public:
  static QVariantMap of(const Order& order);
  // The icon of an order that shows no plan: subscriptions, wallet, restart (icon-font points).
  static QString categoryIcon(const QString& category);
};

}  // namespace vosk
