/*
 * Flattens an order into a map of finished values, so a tile needs no rules of its own. Some keys
 * depend on the order: tint is present only beside a plan's icon, and a row has either storeLabel
 * or amount. The map is a snapshot, which is why OrderListController builds it again when an
 * order's status changes.
 */
#include "app/store/order_tile_model.h"

#include "app/foundation/format.h"
#include "app/foundation/text_lookup.h"
#include "app/store/order_display.h"
#include "app/store/plan_style.h"

namespace vosk {

// These are private-use code points, which show as pictures only in a matching icon font.
QString OrderTileModel::categoryIcon(const QString& category) {
  if (category == QLatin1String("deposit")) return QString(QChar(0xe850));  // wallet
  if (category == QLatin1String("reset")) return QString(QChar(0xf053));    // restart
  return QString(QChar(0xe064));                                          // subscriptions
}

QVariantMap OrderTileModel::of(const Order& o) {
  static const QString separator = QStringLiteral("  ·  ");
  const OrderCategory category = OrderDisplay::categoryOf(o.period);
  const QString categoryName = OrderDisplay::categoryName(category);
  const QString created = Format::dateTime(o.createdAt);
  // A dash means there is no creation time; the subtitle then leaves the part out.
  const bool hasCreated = created != QStringLiteral("—");

  QVariantMap row;
  row.insert(QStringLiteral("tradeNo"), o.tradeNo);
  row.insert(QStringLiteral("category"), categoryName);
  // The comparison with 0 also proves that planId is set, which the dereferences below rely on. A
  // subscription without a plan name or with plan 0 gets the category icon.
  const bool planTint = category == OrderCategory::subscription && o.planId.value_or(0) > 0 && !o.planName.isEmpty();
  row.insert(QStringLiteral("planTint"), planTint);
  if (planTint) {
    row.insert(QStringLiteral("icon"), PlanStyle::iconFor(*o.planId, false));
    row.insert(QStringLiteral("tint"), PlanStyle::gradientFor(*o.planId, false).second);
  } else {
    row.insert(QStringLiteral("icon"), categoryIcon(categoryName));
  }

  QString title;
  QString subtitle;
  switch (category) {
    case OrderCategory::reset:
      title = TextLookup::text(QStringLiteral("orders.reset.title"));
      if (hasCreated) subtitle = created;
      break;
    case OrderCategory::deposit: {
      title = TextLookup::text(QStringLiteral("orders.deposit.title"));
      QString credited;
      // The credited amount is shown only when it exceeds the price: a total of 1000 with 1200
      // credited shows it, 1000 with 1000 does not, nor does an absent amount.
      if (o.getAmount && o.totalAmount < *o.getAmount)
        credited = TextLookup::text(QStringLiteral("orders.deposit.credited"),
                                    {{QStringLiteral("amount"), Format::money(*o.getAmount)}});
      // The separator appears only between two parts, so neither one alone carries a stray dot.
      if (!credited.isEmpty() && hasCreated)
        subtitle = credited + separator + created;
      else
        subtitle = !credited.isEmpty() ? credited : (hasCreated ? created : QString());
      break;
    }
    case OrderCategory::subscription:
      title = o.planName.isEmpty() ? TextLookup::text(QStringLiteral("orders.tradeNo")) : o.planName;
      // An empty period gives a dash, so the separator added below still follows some text.
      subtitle = OrderDisplay::periodLabel(o.period);
      if (hasCreated) subtitle += separator + created;
      break;
  }
  row.insert(QStringLiteral("title"), title);
  row.insert(QStringLiteral("subtitle"), subtitle);

  const qint64 balance = o.balanceAmount.value_or(0);
  const bool storeBilled = OrderDisplay::isStoreBilled(o.paymentType, o.totalAmount, balance);
  row.insert(QStringLiteral("storeBilled"), storeBilled);
  // A store-billed order has 0 in both amounts, so its store is named where a price would read as
  // zero. Otherwise the part paid from the balance is added back: 700 and 300 show as 1000.
  if (storeBilled)
    row.insert(QStringLiteral("storeLabel"), OrderDisplay::storeLabel(o.paymentName));
  else
    row.insert(QStringLiteral("amount"), Format::money(o.totalAmount + balance));
  const OrderStatusLabel status = OrderDisplay::statusLabel(o.status);
  row.insert(QStringLiteral("statusKey"), status.key);
  row.insert(QStringLiteral("statusTone"), status.tone);
  // Only a pending order (status 0) with an expiry counts down. The 0 that expiresAt holds without
  // one is a filler, to be read only when this is true.
  row.insert(QStringLiteral("showExpiry"), o.status == 0 && o.expiresAt.has_value());
  row.insert(QStringLiteral("expiresAt"), o.expiresAt.value_or(0));
  return row;
}

}  // namespace vosk
