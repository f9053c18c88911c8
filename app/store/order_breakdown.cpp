/*
 * Turns an order's JSON into the label and value rows, timeline steps and header fields that the
 * order views display. The functions keep no state and read the order afresh on each call, with
 * missing amounts counted as 0. Checkout and payment share priceRows and differ in how a zero
 * adjustment is signed. Throughout, total_amount is the part left after the balance was used, so
 * the full price due is total_amount plus balance_amount. Deposits have rows of their own, built
 * from the paid amount and the bonus.
 */
#include "app/store/order_breakdown.h"

#include "app/foundation/format.h"
#include "app/foundation/text_lookup.h"
#include "app/service/models/json_read.h"
#include "app/store/order_display.h"
#include "app/store/order_tile_model.h"
#include "app/store/plan_style.h"

namespace vosk {
namespace {

QString tr(const char* key, const TextLookup::Params& params = {}) { return TextLookup::text(QString::fromLatin1(key), params); }
// A missing amount reads as 0, so callers can add fields up without testing them; where absence
// matters, they call numberIn directly.
qint64 amount(const Json& order, const char* key) { return OrderDisplay::numberIn(order, key).value_or(0); }

QVariantMap row(const QString& label, const QString& value, bool plain = false, bool bold = false) {
  return {{QStringLiteral("label"), label}, {QStringLiteral("value"), value}, {QStringLiteral("plain"), plain},
          {QStringLiteral("bold"), bold}};
}

// "-" before a deduction, "+" before anything else (the checkout signs every line).
QString signedAlways(qint64 cents) {
  // The sign is written here and the formatter gets the magnitude: -250 gives "-" and the text for
  // 250, while 0 gives "+" and the text for 0.
  return (cents < 0 ? QStringLiteral("-") : QStringLiteral("+")) + Format::money(cents < 0 ? -cents : cents);
}
// The detail signs only what is not 0.
QString signedUnlessZero(qint64 cents) {
  if (cents == 0) return Format::money(0);
  return signedAlways(cents);
}

std::optional<qint64> bonusOf(const Json& order) {
  const Json* bonus = JsonRead::find(order, "bonus");
  // A "bonus" that is present and not null decides alone, even when it is 0. The "bounus" key is
  // read only when "bonus" is absent or null.
  if (bonus && !bonus->is_null()) return OrderDisplay::numberIn(order, "bonus");
  return OrderDisplay::numberIn(order, "bounus");
}

// The rows above the divider for a subscription or reset order.
QVariantList priceRows(const Json& order, bool signZero) {
  QVariantList rows;
  const QList<OrderAdjustment> adjustments = OrderAdjustment::listOf(order);
  const qint64 total = amount(order, "total_amount");
  // An order with an adjustment list is described by that list alone. The separate discount and
  // surplus fields are then left out, as showing both would count the same deductions twice.
  if (!adjustments.isEmpty()) {
    rows.append(row(tr("order.detail.subtotal"), Format::money(OrderBreakdown::subtotalWithAdjustments(order, adjustments))));
    for (const OrderAdjustment& a : adjustments) {
      // The balance is a way of paying, not a price cut; the totals below the divider show it from
      // balance_amount.
      if (a.kind == OrderAdjustmentKind::balanceDeduct) continue;
      rows.append(row(OrderBreakdown::adjustmentLabel(a), signZero ? signedAlways(a.amount) : signedUnlessZero(a.amount)));
    }
    return rows;
  }
  const qint64 discount = amount(order, "discount_amount");
  const qint64 surplus = amount(order, "surplus_amount");
  // Without adjustments the subtotal is rebuilt by adding the deductions back. With discount 200,
  // surplus 300, total 1000 and balance 500 it is 2000, and the two deduction rows lead down to
  // the 1500 due.
  rows.append(row(tr("order.detail.subtotal"), Format::money(discount + surplus + total + amount(order, "balance_amount"))));
  if (discount > 0) {
    QString label = tr("order.detail.discount");
    const QString coupon = OrderDisplay::textIn(order, "coupon_code").trimmed();
    if (!coupon.isEmpty()) label += QStringLiteral(" · ") + coupon;
    rows.append(row(label, QStringLiteral("-") + Format::money(discount)));
  }
  if (surplus > 0) rows.append(row(tr("order.detail.surplus"), QStringLiteral("-") + Format::money(surplus)));
  return rows;
}

std::optional<qint64> planIdOf(const Json& order) {
  const Json* id = JsonRead::find(order, "plan_id");
  // The nested plan's id stands in only for an absent or null plan_id. A plan_id of another type,
  // such as text, yields no id without looking at the plan.
  if (!id || id->is_null()) {
    const Json* plan = JsonRead::find(order, "plan");
    id = plan && plan->is_object() ? JsonRead::find(*plan, "id") : nullptr;
  }
  if (!id || !id->is_number()) return std::nullopt;
  return JsonRead::asIntLenient(id);
}

}  // namespace

QString OrderBreakdown::adjustmentLabel(const OrderAdjustment& a) {
  // Coupon and unknown adjustments prefer the label that came with the order. The other kinds use
  // translated texts and ignore it, and the two discounts add their percentage when a rate is
  // known.
  switch (a.kind) {
    case OrderAdjustmentKind::coupon: return a.label.isEmpty() ? tr("order.adjust.coupon") : a.label;
    case OrderAdjustmentKind::personalDiscount:
      if (const auto rate = a.rate()) return tr("order.adjust.personal.rate", {{QStringLiteral("pct"), *rate}});
      return tr("order.adjust.personal");
    case OrderAdjustmentKind::partnerDiscount:
      if (const auto rate = a.rate()) return tr("order.adjust.membership.rate", {{QStringLiteral("pct"), *rate}});
      return tr("order.adjust.membership");
    case OrderAdjustmentKind::surplusCredit: return tr("order.adjust.surplus");
    case OrderAdjustmentKind::balanceDeduct: return tr("order.adjust.balance");
    case OrderAdjustmentKind::unknown: break;
  }
  return a.label.isEmpty() ? tr("order.adjust.unknown") : a.label;
}

qint64 OrderBreakdown::subtotalWithAdjustments(const Json& order, const QList<OrderAdjustment>& adjustments) {
  if (const auto original = OrderDisplay::numberIn(order, "original_amount")) return *original;
  qint64 sum = 0;
  // The sum includes the balance deduction, because total_amount is already reduced by it. With
  // total 700, coupon -200 and balance -100 the subtotal is 1000; less the coupon, that matches
  // the 800 due.
  for (const OrderAdjustment& a : adjustments) sum += a.amount;
  return amount(order, "total_amount") - sum;
}

QVariantMap OrderBreakdown::checkout(const Json& order) {
  const qint64 total = amount(order, "total_amount");
  const qint64 balance = amount(order, "balance_amount");
  const bool deposit = OrderDisplay::categoryOf(OrderDisplay::textIn(order, "period")) == OrderCategory::deposit;
  // The bonus is read for any order but used only for deposits, both in the rows and in the
  // credited total.
  const qint64 bonus = bonusOf(order).value_or(0);
  QVariantList rows;
  if (deposit) {
    rows.append(row(tr("order.detail.deposit.paid"), Format::money(total)));
    if (bonus > 0) rows.append(row(tr("order.detail.deposit.bonus"), QStringLiteral("+") + Format::money(bonus)));
  } else {
    rows = priceRows(order, true);
  }
  QVariantList totals;
  totals.append(row(tr("order.detail.amountDue"), Format::money(balance + total), false, true));
  if (balance > 0) totals.append(row(tr("order.detail.paidByBalance"), Format::money(balance)));
  // The split is listed only when both parts are above 0. Balance 300 and total 700 give 1000 due,
  // then 300 and 700; with balance 0 the amount due stands alone.
  if (balance > 0 && total > 0) totals.append(row(tr("order.detail.paidByStore"), Format::money(total)));
  // The credited amount prefers get_amount and falls back to the sum, so 5000 paid with a bonus of
  // 500 shows 5500.
  if (deposit && bonus > 0)
    totals.append(row(tr("order.detail.deposit.credited"),
                      Format::money(OrderDisplay::numberIn(order, "get_amount").value_or(total + bonus))));
  return {{QStringLiteral("rows"), rows}, {QStringLiteral("totals"), totals}};
}

QVariantMap OrderBreakdown::payment(const Json& order) {
  const qint64 total = amount(order, "total_amount");
  const qint64 balance = amount(order, "balance_amount");
  QVariantMap out;
  const std::optional<QString> paymentType = JsonRead::asNonEmptyText(JsonRead::find(order, "payment_type"));
  const bool storeBilled = OrderDisplay::isStoreBilled(paymentType, total, balance);
  out.insert(QStringLiteral("storeBilled"), storeBilled);
  // A store-billed order returns early with the store's texts and has no "rows" or "totals" keys,
  // so a reader must test storeBilled first.
  if (storeBilled) {
    const QString store = OrderDisplay::storeLabel(OrderDisplay::textIn(order, "payment_name"));
    out.insert(QStringLiteral("storeLabel"), store);
    out.insert(QStringLiteral("storeText"), tr("order.detail.storeBilled", {{QStringLiteral("store"), store}}));
    return out;
  }
  out.insert(QStringLiteral("rows"), priceRows(order, false));
  QVariantList totals;
  // An empty optional does not equal 0, so an order without a status is labelled as a total and
  // not as an amount still due.
  const bool pending = OrderDisplay::numberIn(order, "status") == 0;
  totals.append(row(tr(pending ? "order.detail.amountDue" : "order.detail.total"), Format::money(total + balance), false, true));
  if (balance > 0) totals.append(row(tr("order.detail.paidByBalance"), Format::money(balance)));
  if (balance > 0 && total > 0) totals.append(row(tr("order.detail.paidByStore"), Format::money(total)));
  out.insert(QStringLiteral("totals"), totals);
  return out;
}

QVariantMap OrderBreakdown::deposit(const Json& order) {
  const qint64 paid = amount(order, "total_amount");
  const qint64 bonus = bonusOf(order).value_or(0);
  const qint64 credited = OrderDisplay::numberIn(order, "get_amount").value_or(paid + bonus);
  QVariantList rows{row(tr("order.detail.deposit.paid"), Format::money(paid), true)};
  // Deposit rows are marked plain, unlike those of checkout and payment, and a bonus of 0 leaves
  // out both its row and the credited total.
  if (bonus > 0) rows.append(row(tr("order.detail.deposit.bonus"), QStringLiteral("+") + Format::money(bonus), true));
  QVariantList totals{row(tr("order.detail.total"), Format::money(paid), false, true)};
  if (bonus > 0) totals.append(row(tr("order.detail.deposit.credited"), Format::money(credited)));
  QString hint;
  // The hint speaks of what will be credited, so it is filled only for a pending order with a
  // bonus; otherwise it is an empty string.
  if (OrderDisplay::numberIn(order, "status") == 0 && bonus > 0)
    hint = tr("order.detail.deposit.hint", {{QStringLiteral("amount"), Format::money(credited)}});
  return {{QStringLiteral("rows"), rows}, {QStringLiteral("totals"), totals}, {QStringLiteral("hint"), hint}};
}

QVariantList OrderBreakdown::timeline(const Json& order) {
  // A missing status becomes -1, which matches none of the final steps and is shown like an unpaid
  // order: created, then payment pending.
  const qint64 status = OrderDisplay::numberIn(order, "status").value_or(-1);
  const auto time = [&](const char* key) { return Format::dateTime(OrderDisplay::numberIn(order, key)); };
  const auto step = [](const char* key, const QString& when, const char* state) {
    return QVariantMap{{QStringLiteral("titleKey"), QString::fromLatin1(key)},
                       {QStringLiteral("time"), when},
                       {QStringLiteral("state"), QString::fromLatin1(state)}};
  };
  QVariantList steps{step("order.detail.createdAt", time("created_at"), "done")};
  // Statuses 1, 3 and 4 count as paid and 2 is canceled. A canceled order gets no payment step at
  // all, so its timeline goes straight from created to canceled.
  if (status == 1 || status == 3 || status == 4) {
    // Without a paid_at the time of the last update stands in, so the payment step may show the
    // same time as the step after it.
    const QString paid = OrderDisplay::numberIn(order, "paid_at") ? time("paid_at") : time("updated_at");
    steps.append(step("order.detail.paidAt", paid, "done"));
  } else if (status != 2) {
    steps.append(step("order.detail.paidAt", Format::dateTime(std::nullopt), "pending"));
  }
  // At most one of these applies. Status 1 therefore ends with a step in progress, 3 with a
  // finished one, and 4 with a canceled mark after the completed payment.
  if (status == 1) steps.append(step("orders.status.provisioning", time("updated_at"), "pending"));
  if (status == 2) steps.append(step("orders.status.canceled", time("updated_at"), "canceled"));
  if (status == 3) steps.append(step("orders.status.completed", time("updated_at"), "done"));
  if (status == 4) steps.append(step("orders.status.dissolved", time("updated_at"), "canceled"));
  return steps;
}

QVariantMap OrderBreakdown::header(const Json& order) {
  const QString period = OrderDisplay::textIn(order, "period");
  const OrderCategory category = OrderDisplay::categoryOf(period);
  const QString categoryName = OrderDisplay::categoryName(category);
  const std::optional<qint64> planId = planIdOf(order);
  const qint64 total = amount(order, "total_amount");
  const qint64 balance = amount(order, "balance_amount");
  QVariantMap out;
  out.insert(QStringLiteral("category"), categoryName);
  out.insert(QStringLiteral("planId"), planId.value_or(0));
  // Requiring an id above 0 also proves that planId holds a value, which the dereferences in the
  // branch below rely on. The tint and accent keys exist only in that branch.
  const bool planIcon = category == OrderCategory::subscription && planId.value_or(0) > 0;
  out.insert(QStringLiteral("planIcon"), planIcon);
  if (planIcon) {
    const auto gradient = PlanStyle::gradientFor(*planId, false);
    out.insert(QStringLiteral("icon"), PlanStyle::iconFor(*planId, false));
    out.insert(QStringLiteral("tint"), gradient.second);
    out.insert(QStringLiteral("accent"), gradient.first);
  } else {
    out.insert(QStringLiteral("icon"), OrderTileModel::categoryIcon(categoryName));
  }
  QString title;
  QString subtitle;
  if (category == OrderCategory::reset) {
    title = tr("orders.reset.title");
  } else if (category == OrderCategory::deposit) {
    title = tr("orders.deposit.title");
    // Without get_amount the credited sum equals the total and no subtitle appears. A total of
    // 5000 with a get_amount of 5500 names the 5500.
    const qint64 credited = OrderDisplay::numberIn(order, "get_amount").value_or(total);
    if (total < credited) subtitle = tr("orders.deposit.credited", {{QStringLiteral("amount"), Format::money(credited)}});
  } else {
    const Json* plan = JsonRead::find(order, "plan");
    const Json* name = plan && plan->is_object() ? JsonRead::find(*plan, "name") : nullptr;
    // The type test must come before get_ref, which throws when the value is not a string. A
    // missing, empty or non-text name shows a dash.
    title = name && name->is_string() && !name->get_ref<const std::string&>().empty()
                ? QString::fromStdString(name->get<std::string>())
                : QStringLiteral("—");
    subtitle = OrderDisplay::periodLabel(period);
  }
  out.insert(QStringLiteral("title"), title);
  out.insert(QStringLiteral("subtitle"), subtitle);
  const std::optional<QString> paymentType = JsonRead::asNonEmptyText(JsonRead::find(order, "payment_type"));
  const bool storeBilled = OrderDisplay::isStoreBilled(paymentType, total, balance);
  out.insert(QStringLiteral("storeBilled"), storeBilled);
  if (storeBilled) out.insert(QStringLiteral("storeLabel"), OrderDisplay::storeLabel(OrderDisplay::textIn(order, "payment_name")));
  // "amount" is what remains to pay outside the balance, "orderTotal" the full price: total 700
  // with balance 300 gives 700 and 1000.
  out.insert(QStringLiteral("amount"), Format::money(total));
  out.insert(QStringLiteral("orderTotal"), Format::money(total + balance));
  const std::optional<qint64> status = OrderDisplay::numberIn(order, "status");
  const OrderStatusLabel label = OrderDisplay::statusLabel(status);
  // The number falls back to -1 while the label is chosen from the optional itself, so a missing
  // status is not mistaken for 0, which is pending.
  out.insert(QStringLiteral("status"), status.value_or(-1));
  out.insert(QStringLiteral("statusKey"), label.key);
  out.insert(QStringLiteral("statusTone"), label.tone);
  const std::optional<qint64> expires = OrderDisplay::numberIn(order, "expires_at");
  // The flag tells a missing expiry apart from the 0 that replaces it in the next field.
  out.insert(QStringLiteral("hasExpiry"), expires.has_value());
  out.insert(QStringLiteral("expiresAt"), expires.value_or(0));
  return out;
}

QVariantList OrderBreakdown::summary(const Json& order, const QString& tradeNo) {
  // The kind travels with each entry so that the view can treat the trade number and coupon
  // differently from plain text.
  const auto entry = [](const char* key, const QString& value, const char* kind) {
    return QVariantMap{{QStringLiteral("key"), QString::fromLatin1(key)}, {QStringLiteral("value"), value},
                       {QStringLiteral("kind"), QString::fromLatin1(kind)}};
  };
  QVariantList rows{entry("order.detail.tradeNo", tradeNo, "tradeNo")};
  const OrderCategory category = OrderDisplay::categoryOf(OrderDisplay::textIn(order, "period"));
  if (category == OrderCategory::subscription)
    if (const auto typeKey = OrderDisplay::typeLabelKey(OrderDisplay::numberIn(order, "type")))
      rows.append(entry("order.detail.type", TextLookup::text(*typeKey), "text"));
  const QString paymentName = OrderDisplay::textIn(order, "payment_name");
  // For a store purchase the payment name is turned into the store's label; other payment types
  // show it as it came, and an empty result drops the row.
  const QString payment =
      OrderDisplay::textIn(order, "payment_type") == QLatin1String("StoreIAP") ? OrderDisplay::storeLabel(paymentName) : paymentName;
  if (!payment.isEmpty()) rows.append(entry("order.detail.payment", payment, "text"));
  const QString code = OrderDisplay::textIn(order, "coupon_code").trimmed();
  // The code decides whether there is a coupon row, so a coupon name without a code is not shown.
  // With both, the name comes first.
  if (!code.isEmpty()) {
    const QString name = OrderDisplay::textIn(order, "coupon_name").trimmed();
    rows.append(entry("order.detail.coupon", name.isEmpty() ? code : name + QStringLiteral(" · ") + code, "coupon"));
  }
  return rows;
}

}  // namespace vosk
