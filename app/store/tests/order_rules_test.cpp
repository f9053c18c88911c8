// The store's pure rules, table by table: fees in whole cents, the method and checkout records,
// labels and countdowns, the breakdowns of the checkout and the detail, the list tiles, plan
// prices, and what may become a route or be opened as a payment page.
#include <gtest/gtest.h>

#include "app/foundation/text_lookup.h"
#include "app/service/data/order_api.h"
#include "app/service/models/checkout_result.h"
#include "app/service/models/json_type_error.h"
#include "app/service/models/order_preview.h"
#include "app/service/models/payment_method.h"
#include "app/store/order_breakdown.h"
#include "app/store/order_display.h"
#include "app/store/order_routes.h"
#include "app/store/order_tile_model.h"
#include "app/store/plan_prices.h"

using namespace vosk;
using nlohmann::ordered_json;

namespace {

// Replaces the translations with a plain echo, so the expectations name the text key and its
// values and do not depend on a language.
class OrderRules : public ::testing::Test {
 protected:
  void SetUp() override {
    // Puts the key and the parameters into one string, for example "T(order.adjust.personal.rate
    // pct=15)". A text without the "T(" was therefore not looked up but taken over as it is.
    TextLookup::install([](const QString& key, const TextLookup::Params& params) {
      QString out = "T(" + key;
      for (const auto& [name, value] : params) out += " " + name + "=" + value;
      return out + ")";
    });
  }
  void TearDown() override { TextLookup::install({}); }
};

// Adds the id and the name, so that a case only has to state the fields it is about. `fields` is a
// copy, and both values overwrite the ones a case may have set.
PaymentMethod method(ordered_json fields) {
  fields["id"] = 1;
  fields["name"] = "m";
  return PaymentMethod::fromJson(fields);
}

// Turns rows into "label=value" strings, so that a whole breakdown can be compared as one list,
// including its order.
QStringList labelsOf(const QVariantList& rows) {
  QStringList out;
  for (const QVariant& r : rows) out << r.toMap().value("label").toString() + "=" + r.toMap().value("value").toString();
  return out;
}

}  // namespace

// The fee is the fixed part plus the percentage of the amount, both in cents: 30 + 2.5% of 1000 =
// 30 + 25 = 55. In the last two cases, 100% of 9e18 still fits a 64-bit number, but another 9e18
// on top does not, and the result stops at the largest value instead of wrapping around to a
// negative fee.
TEST_F(OrderRules, FeesAreWholeCentsRoundedHalfAwayFromZero) {
  struct Case {
    ordered_json fixed;
    ordered_json percent;
    qint64 amount;
    qint64 fee;
  } cases[] = {
      {30, 2.5, 1000, 55},
      {0, 0.5, 100, 1},             // 0.5 exactly: away from zero
      {0, 1.15, 1000, 12},          // 11.5, although 1.15 has no exact binary form
      {0, 0.6, 3900, 23},           // 23.4
      {0, 2, 1, 0},                 // 0.02
      {150, 0, 1000, 150},
      {0, nullptr, 1000, 0},
      {-30, -2.5, 1000, 0},         // negative settings are no fee
      {"45", 0, 1000, 45},          // numeric text for the fixed part
      {0, 100, 9'000'000'000'000'000'000LL, 9'000'000'000'000'000'000LL},
      {9'000'000'000'000'000'000LL, 100, 9'000'000'000'000'000'000LL, std::numeric_limits<qint64>::max()},
  };
  for (const auto& c : cases) {
    ordered_json fields = {{"handling_fee_fixed", c.fixed}};
    // A null percentage means that the field is left out altogether, so that case covers a record
    // without the setting.
    if (!c.percent.is_null()) fields["handling_fee_percent"] = c.percent;
    SCOPED_TRACE(fields.dump() + " on " + std::to_string(c.amount));
    EXPECT_EQ(method(fields).feeFor(c.amount), c.fee);
  }
}

TEST_F(OrderRules, FeeLabelsShowWholePercentagesWithoutDecimals) {
  // Whole percentages lose their decimals, while the fixed part keeps two and a plus sign. A part
  // that is zero is left out, down to an empty text when there is no fee at all.
  EXPECT_EQ(method({{"handling_fee_percent", 2}}).feeText(), "2%");
  EXPECT_EQ(method({{"handling_fee_percent", 2.5}, {"handling_fee_fixed", 30}}).feeText(), "2.5% +0.30");
  EXPECT_EQ(method({{"handling_fee_fixed", 150}}).feeText(), "+1.50");
  EXPECT_EQ(method({{"handling_fee_fixed", 0}}).feeText(), "");
  // A negative percentage is not shown as a fee, in line with `feeFor`, which charges nothing for
  // it.
  EXPECT_FALSE(method({{"handling_fee_percent", -1}}).hasFee());
}

TEST_F(OrderRules, MethodRecordsReadTheirFlagsAndRefuseWrongTypes) {
  // 1.7 is accepted while 2 below is not, which fits a number that is cut to its whole part and
  // compared with 1.
  for (const ordered_json& yes : {ordered_json(true), ordered_json(1), ordered_json(1.7), ordered_json("1"), ordered_json("true")})
    EXPECT_TRUE(method({{"client_cache", yes}}).clientCache) << yes.dump();
  // Text is compared exactly: "true" and "1" count, "TRUE" and "yes" do not. Anything that is not
  // recognised leaves caching off, so a payment is not stored by mistake.
  for (const ordered_json& no : {ordered_json("yes"), ordered_json(2), ordered_json(false), ordered_json(nullptr), ordered_json("TRUE")})
    EXPECT_FALSE(method({{"client_cache", no}}).clientCache) << no.dump();
  EXPECT_FALSE(method({}).clientCache);
  EXPECT_FALSE(method({{"icon", "   "}}).icon.has_value());
  EXPECT_EQ(PaymentMethod::fromJson({{"id", "7"}}).id, 7);
  // A missing name becomes an empty text, and a fractional id is accepted. A name of the wrong
  // type, as in the list below, throws instead.
  EXPECT_EQ(PaymentMethod::fromJson({{"id", 7.9}}).name, "");
  // The percentage refuses numeric text, although the fixed part of the fee accepts it in the fee
  // table above.
  for (const ordered_json& bad : {ordered_json{{"name", 5}}, ordered_json{{"payment", ordered_json::array()}},
                                  ordered_json{{"icon", true}}, ordered_json{{"handling_fee_percent", "2.5"}}})
    EXPECT_THROW(PaymentMethod::fromJson(bad), JsonTypeError) << bad.dump();
}

// Two rules work together. The kind comes from the type, which may be a number or numeric text.
// The payload exists only if the data is text and the kind is known, so type 1 with 42 stays a
// redirect without an address.
TEST_F(OrderRules, CheckoutRepliesReadTheirKindAndPayload) {
  struct Case {
    ordered_json reply;
    CheckoutKind kind;
    std::optional<QString> payload;
  } cases[] = {
      {{{"type", 0}, {"data", "qr text"}}, CheckoutKind::qrImage, "qr text"},
      {{{"type", "1"}, {"data", "https://pay"}}, CheckoutKind::redirectUrl, "https://pay"},
      {{{"type", 2.0}, {"data", "alipays://x"}}, CheckoutKind::externalRedirect, "alipays://x"},
      {{{"type", -1}, {"data", true}}, CheckoutKind::balancePaid, std::nullopt},
      {{{"type", 1}, {"data", 42}}, CheckoutKind::redirectUrl, std::nullopt},
      {{{"type", 7}, {"data", "x"}}, CheckoutKind::unknown, std::nullopt},
      {{{"type", "one"}}, CheckoutKind::unknown, std::nullopt},
      {{{"type", true}}, CheckoutKind::unknown, std::nullopt},
      {ordered_json::object(), CheckoutKind::unknown, std::nullopt},
      {ordered_json::array({1}), CheckoutKind::unknown, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply.dump());
    const CheckoutResult r = CheckoutResult::fromJson(c.reply);
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.payload(), c.payload);
  }
  // An empty payload cannot be opened again, so such a result must not be kept as a running
  // payment.
  EXPECT_FALSE(CheckoutResult::fromJson({{"type", 0}, {"data", ""}}).reusable());
  // Each kind has to survive the way to its number and back, since stored payments are written
  // with that number. For `unknown` this means that its number may not collide with one of the
  // four known ones.
  for (CheckoutKind k : {CheckoutKind::balancePaid, CheckoutKind::qrImage, CheckoutKind::redirectUrl,
                         CheckoutKind::externalRedirect, CheckoutKind::unknown})
    EXPECT_EQ(CheckoutResult::kindOf(CheckoutResult::wireCode(k)), k);
}

TEST_F(OrderRules, ASaveReplyGivesATradeNumberOrAStateError) {
  EXPECT_EQ(OrderApi::tradeNumberOf("T2026"), "T2026");
  // A long whole number has to keep each digit. Passed through a rounded or exponent form, it
  // would name a different order.
  EXPECT_EQ(OrderApi::tradeNumberOf(2026030112345LL), "2026030112345");
  EXPECT_EQ(OrderApi::tradeNumberOf(42.0), "42");
  // 42.0 above is accepted because it is whole. 4.5 is refused along with the other types, because
  // a guessed trade number would lead to an order that does not exist.
  for (const ordered_json& bad : {ordered_json(nullptr), ordered_json(true), ordered_json(4.5), ordered_json::object(),
                                  ordered_json::array({"T1"})})
    EXPECT_THROW(OrderApi::tradeNumberOf(bad), std::exception) << bad.dump();
}

TEST_F(OrderRules, CountdownsAndLabels) {
  // Negative seconds give no text at all, while 0 still shows "00:00". Hours appear from one hour
  // on: 3661 = 1 h + 1 min + 1 s. From 86400 the text changes to days and hours and drops the
  // minutes, so 25 hours read "1d 1h".
  struct Case {
    qint64 seconds;
    std::optional<QString> text;
  } countdowns[] = {{-1, std::nullopt}, {0, "00:00"},         {59, "00:59"},     {3599, "59:59"},
                    {3661, "01:01:01"}, {86399, "23:59:59"}, {86400, "1d 0h"}, {25 * 3600, "1d 1h"}};
  for (const auto& c : countdowns) EXPECT_EQ(OrderDisplay::countdown(c.seconds), c.text) << c.seconds;

  EXPECT_EQ(OrderDisplay::categoryOf("store_topup"), OrderCategory::deposit);
  EXPECT_EQ(OrderDisplay::categoryOf("reset_price"), OrderCategory::reset);
  // An empty period counts as a subscription, so an order without one still has a category.
  EXPECT_EQ(OrderDisplay::categoryOf(""), OrderCategory::subscription);
  EXPECT_EQ(OrderDisplay::periodLabel("half_year_price"), "T(orders.period.halfYear)");
  // A period without a known label is shown as it came, and only an empty one becomes a dash.
  EXPECT_EQ(OrderDisplay::periodLabel("weekly"), "weekly");
  EXPECT_EQ(OrderDisplay::periodLabel(""), "—");
  EXPECT_EQ(OrderDisplay::statusLabel(4).key, "orders.status.dissolved");
  // A status outside the known range gets the neutral text, and a missing one the quiet tone, so a
  // new number from the service does not break the page.
  EXPECT_EQ(OrderDisplay::statusLabel(5).key, "common.empty");
  EXPECT_EQ(OrderDisplay::statusLabel(std::nullopt).tone, "secondary");
  // The payment type alone is not enough: the same order with an amount of 500 does not count as
  // billed by the store.
  EXPECT_TRUE(OrderDisplay::isStoreBilled(QString("StoreIAP"), 0, 0));
  EXPECT_FALSE(OrderDisplay::isStoreBilled(QString("StoreIAP"), 0, 500));
  EXPECT_EQ(OrderDisplay::storeLabel(QString("Google Play Billing")), "T(orders.store.google)");
  // Without a name the label falls back to Apple.
  EXPECT_EQ(OrderDisplay::storeLabel(std::nullopt), "T(orders.store.apple)");
}

// The label depends first on the type. A coupon shows its own text or a general one if that is
// empty, and the two discounts show their rate only if it is above 0 and the meta is an object. An
// unknown type falls back to its label, and a type that is no text to "unknown".
TEST_F(OrderRules, AdjustmentLabels) {
  struct Case {
    ordered_json line;
    QString label;
  } cases[] = {
      {{{"type", "coupon"}, {"label", "SPRING"}}, "SPRING"},
      {{{"type", "coupon"}, {"label", ""}}, "T(order.adjust.coupon)"},
      {{{"type", "personal_discount"}, {"meta", {{"rate", 15}}}}, "T(order.adjust.personal.rate pct=15)"},
      {{{"type", "personal_discount"}, {"meta", {{"rate", 0}}}}, "T(order.adjust.personal)"},
      {{{"type", "partner_discount"}, {"meta", {{"rate", 12.5}}}}, "T(order.adjust.membership.rate pct=12.5)"},
      {{{"type", "partner_discount"}, {"meta", "15"}}, "T(order.adjust.membership)"},
      {{{"type", "surplus_credit"}}, "T(order.adjust.surplus)"},
      {{{"type", "balance_deduct"}}, "T(order.adjust.balance)"},
      {{{"type", "gift"}, {"label", "Gift"}}, "Gift"},
      {{{"type", 3}}, "T(order.adjust.unknown)"},
  };
  for (const auto& c : cases) EXPECT_EQ(OrderBreakdown::adjustmentLabel(OrderAdjustment::fromJson(c.line)), c.label) << c.line.dump();
  // Entries that are no objects are skipped instead of spoiling the list, so one of three remains.
  // Its amount arrives as text and is read as -300.
  const auto list = OrderAdjustment::listOf({{"adjustments", {{{"type", "coupon"}, {"amount", "-300"}}, "oops", 5}}});
  ASSERT_EQ(list.size(), 1);
  EXPECT_EQ(list[0].amount, -300);
  EXPECT_TRUE(OrderAdjustment::listOf({{"adjustments", "none"}}).isEmpty());
}

// The checkout and the detail read the same order and are compared side by side, because they are
// meant to differ only in small points such as the sign of a zero line.
TEST_F(OrderRules, BreakdownsOfTheCheckoutAndTheDetail) {
  // Without an original amount, the subtotal is worked out backwards. In the first case it is 8700
  // + 300 + 1000 = 10000, or 100.00: the balance line counts although it has no row. In the third
  // it is 1000 + 200 + 50 + 100 = 1350, or 13.50. The second case has an original amount and shows
  // it as it is. The spaces around the coupon code are cut off.
  struct Case {
    const char* name;
    ordered_json order;
    QStringList checkoutRows;
    QStringList detailRows;
  } cases[] = {
      {"adjustments without original: subtotal is total minus all of them; the balance line is hidden",
       {{"total_amount", 8700}, {"adjustments", {{{"type", "coupon"}, {"amount", -300}}, {{"type", "balance_deduct"}, {"amount", -1000}}}}},
       {"T(order.detail.subtotal)=100.00", "T(order.adjust.coupon)=-3.00"},
       {"T(order.detail.subtotal)=100.00", "T(order.adjust.coupon)=-3.00"}},
      {"a zero line carries a sign at the checkout only",
       {{"total_amount", 500}, {"original_amount", 500}, {"adjustments", {{{"type", "surplus_credit"}, {"amount", 0}}}}},
       {"T(order.detail.subtotal)=5.00", "T(order.adjust.surplus)=+0.00"},
       {"T(order.detail.subtotal)=5.00", "T(order.adjust.surplus)=0.00"}},
      {"no adjustments: discount with its code, surplus",
       {{"total_amount", 1000}, {"discount_amount", 200}, {"surplus_amount", 50}, {"balance_amount", 100}, {"coupon_code", " SPRING "}},
       {"T(order.detail.subtotal)=13.50", "T(order.detail.discount) · SPRING=-2.00", "T(order.detail.surplus)=-0.50"},
       {"T(order.detail.subtotal)=13.50", "T(order.detail.discount) · SPRING=-2.00", "T(order.detail.surplus)=-0.50"}},
      {"unreadable amounts count 0", {{"total_amount", "lots"}, {"discount_amount", ordered_json::array()}},
       {"T(order.detail.subtotal)=0.00"}, {"T(order.detail.subtotal)=0.00"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(labelsOf(OrderBreakdown::checkout(c.order)["rows"].toList()), c.checkoutRows);
    EXPECT_EQ(labelsOf(OrderBreakdown::payment(c.order)["rows"].toList()), c.detailRows);
  }

  // The total covers only what is left after the balance, so the amount due is 1500 + 1000 = 2500,
  // shown as 25.00 and then split into its two sources.
  const ordered_json split = {{"status", 0}, {"total_amount", 1500}, {"balance_amount", 1000}};
  EXPECT_EQ(labelsOf(OrderBreakdown::checkout(split)["totals"].toList()),
            (QStringList{"T(order.detail.amountDue)=25.00", "T(order.detail.paidByBalance)=10.00", "T(order.detail.paidByStore)=15.00"}));
  ordered_json paid = split;
  // Once paid, the same 25.00 is called a total and no longer an amount due.
  paid["status"] = 3;
  EXPECT_EQ(labelsOf(OrderBreakdown::payment(paid)["totals"].toList()).first(), "T(order.detail.total)=25.00");

  // A top-up keeps the bonus apart from the payment: 50.00 is paid, and 50.00 + 5.00 = 55.00 is
  // credited. The checkout ends with the same credited line.
  const ordered_json topUp = {{"period", "deposit"}, {"status", 0}, {"total_amount", 5000}, {"bonus", 500}};
  const QVariantMap deposit = OrderBreakdown::deposit(topUp);
  EXPECT_EQ(labelsOf(deposit["rows"].toList()), (QStringList{"T(order.detail.deposit.paid)=50.00", "T(order.detail.deposit.bonus)=+5.00"}));
  EXPECT_EQ(labelsOf(deposit["totals"].toList()), (QStringList{"T(order.detail.total)=50.00", "T(order.detail.deposit.credited)=55.00"}));
  EXPECT_EQ(deposit["hint"].toString(), "T(order.detail.deposit.hint amount=55.00)");
  EXPECT_EQ(labelsOf(OrderBreakdown::checkout(topUp)["totals"].toList()).last(), "T(order.detail.deposit.credited)=55.00");

  // For an order billed by the store the rows are left out altogether, since its total of 0 says
  // nothing about the price. Readers must check `storeBilled` before they use `rows`.
  const QVariantMap store = OrderBreakdown::payment({{"payment_type", "StoreIAP"}, {"payment_name", "google"}, {"total_amount", 0}});
  EXPECT_TRUE(store["storeBilled"].toBool());
  EXPECT_FALSE(store.contains("rows"));
}

TEST_F(OrderRules, TimelinesFollowTheStatus) {
  // Reduces each step to "title:state", so the expectations show the number of steps and their
  // order as well.
  const auto states = [](ordered_json order) {
    QStringList out;
    for (const QVariant& s : OrderBreakdown::timeline(order))
      out << s.toMap()["titleKey"].toString() + ":" + s.toMap()["state"].toString();
    return out;
  };
  // An order without a status is treated as unpaid: created, with the payment still pending.
  EXPECT_EQ(states(ordered_json::object()), (QStringList{"order.detail.createdAt:done", "order.detail.paidAt:pending"}));
  EXPECT_EQ(states({{"status", 1}}), (QStringList{"order.detail.createdAt:done", "order.detail.paidAt:done",
                                                  "orders.status.provisioning:pending"}));
  // Canceling takes the place of the payment step, so the timeline does not show a payment that
  // did not happen.
  EXPECT_EQ(states({{"status", 2}}), (QStringList{"order.detail.createdAt:done", "orders.status.canceled:canceled"}));
  EXPECT_EQ(states({{"status", "3"}}), (QStringList{"order.detail.createdAt:done", "order.detail.paidAt:done",
                                                    "orders.status.completed:done"}));
  EXPECT_EQ(states({{"status", 4}}).last(), "orders.status.dissolved:canceled");
  // Without a paid time, the payment step takes the time of the last update instead of a dash.
  const QVariantList paid = OrderBreakdown::timeline({{"status", 3}, {"updated_at", 1'800'000'000}});
  EXPECT_NE(paid[1].toMap()["time"].toString(), "—");  // falls back to the update time
}

TEST_F(OrderRules, TilesAndHeaders) {
  Order deposit;
  deposit.period = "deposit";
  deposit.totalAmount = 5000;
  // Credited 52.50 for 50.00 paid, so the subtitle names the credited amount. Once both are 5000
  // it is left out, because it would only repeat the price.
  deposit.getAmount = 5250;
  deposit.createdAt = 1'800'000'000;
  const QVariantMap d = OrderTileModel::of(deposit);
  EXPECT_EQ(d["title"].toString(), "T(orders.deposit.title)");
  EXPECT_TRUE(d["subtitle"].toString().startsWith("T(orders.deposit.credited amount=52.50)  ·  "));
  deposit.getAmount = 5000;
  EXPECT_FALSE(OrderTileModel::of(deposit)["subtitle"].toString().contains("credited"));

  // An order that has a plan id but no plan name. The title falls back to the trade number text,
  // and the tile does not get the tint of a plan.
  Order nameless;
  nameless.planId = 2;
  nameless.period = "month_price";
  nameless.balanceAmount = 300;
  nameless.totalAmount = 1200;
  const QVariantMap n = OrderTileModel::of(nameless);
  EXPECT_EQ(n["title"].toString(), "T(orders.tradeNo)");
  EXPECT_FALSE(n["planTint"].toBool());
  EXPECT_EQ(n["subtitle"].toString(), "T(orders.period.month)");
  // The tile shows the full price, 300 from the balance plus 1200 = 15.00, and not just the part
  // left to pay.
  EXPECT_EQ(n["amount"].toString(), "15.00");

  Order store;
  store.paymentType = "StoreIAP";
  store.paymentName = "Apple";
  store.status = 0;
  // The order is still open and has an end time, so the tile shows the expiry.
  store.expiresAt = 1'800'000'100;
  const QVariantMap s = OrderTileModel::of(store);
  EXPECT_TRUE(s["storeBilled"].toBool());
  EXPECT_EQ(s["storeLabel"].toString(), "T(orders.store.apple)");
  EXPECT_TRUE(s["showExpiry"].toBool());

  // The name is a number and becomes a dash, but the plan object itself is enough for the plan
  // icon.
  const QVariantMap header = OrderBreakdown::header({{"plan", {{"id", 3}, {"name", 5}}}, {"period", "year_price"}});
  EXPECT_EQ(header["title"].toString(), "—");
  EXPECT_TRUE(header["planIcon"].toBool());
  EXPECT_EQ(OrderBreakdown::header({{"plan_id", "3"}})["planId"].toLongLong(), 0);  // only a number names a plan
}

TEST_F(OrderRules, PlanPricesAndTheirDefaultPeriod) {
  // Gives each period the same price, so only the set of periods can decide the default.
  const auto map = [](std::initializer_list<PeriodKey> periods) {
    PriceMap m;
    for (PeriodKey p : periods) m.append({p, 100});
    return m;
  };
  EXPECT_EQ(PlanPrices::defaultPeriod(map({PeriodKey::month, PeriodKey::forever_})), PeriodKey::month);
  // A month wins if it is offered. Without it, the year comes before the quarter, and a recurring
  // period before the one that lasts forever. An empty map still gives the month, so callers have
  // a value to work with.
  EXPECT_EQ(PlanPrices::defaultPeriod(map({PeriodKey::quarter, PeriodKey::year, PeriodKey::forever_})), PeriodKey::year);
  EXPECT_EQ(PlanPrices::defaultPeriod(map({PeriodKey::twoYear, PeriodKey::forever_})), PeriodKey::twoYear);
  EXPECT_EQ(PlanPrices::defaultPeriod(map({PeriodKey::forever_})), PeriodKey::forever_);
  EXPECT_EQ(PlanPrices::defaultPeriod({}), PeriodKey::month);

  Plan plan;
  // A price of 0 counts as not offered, so the one-time price is the only one left and the plan is
  // a lifetime plan. A month price of 100 changes that.
  plan.monthPrice = 0;
  plan.onetimePrice = 9900;
  EXPECT_TRUE(PlanPrices::isLifetime(plan));
  plan.monthPrice = 100;
  EXPECT_FALSE(PlanPrices::isLifetime(plan));
  // A partner plan is not a lifetime plan, even though the one-time price is again its only price.
  plan.kind = PlanKind::partner;
  plan.monthPrice.reset();
  EXPECT_FALSE(PlanPrices::isLifetime(plan));
  EXPECT_EQ(PlanPrices::byPeriod(Plan{}).size(), 0);
  // Key and period have to match in both directions, because the service names prices by key while
  // the app works with the enum.
  EXPECT_EQ(PeriodOption::fromPriceKey("onetime_price"), PeriodKey::forever_);
  EXPECT_EQ(PeriodOption::priceKeyOf(PeriodKey::halfYear), "half_year_price");
}

TEST_F(OrderRules, WhatMayBecomeARouteOrBeOpened) {
  for (const char* ok : {"T20260301100001", "2026-03_01", "a"}) EXPECT_TRUE(OrderRoutes::isSafeTradeNo(ok)) << ok;
  // Each of these would change the meaning of a route if it were inserted as it is: a slash or
  // dots lead elsewhere, "?" starts a query, and "%2F" can decode to a slash. Characters outside
  // ASCII are refused too, which is why the text is read as UTF-8.
  for (const char* bad : {"", "a/b", "../shell", "T1?x=1", "T 1", "T%2F", "订单"})
    EXPECT_FALSE(OrderRoutes::isSafeTradeNo(QString::fromUtf8(bad))) << bad;
  // Length counts as well: 65 permitted characters are refused.
  EXPECT_FALSE(OrderRoutes::isSafeTradeNo(QString(65, 'a')));
  EXPECT_EQ(OrderRoutes::checkout("T1"), QString("/orders/checkout/T1"));
  // A trade number that is refused yields no route at all, so callers have to handle the empty
  // result.
  EXPECT_FALSE(OrderRoutes::detail("T/1").has_value());

  // What may be opened depends on the kind of answer and not on the address alone. The same
  // alipays address is refused as a redirect and accepted as an external one, while a file, a
  // network path, a script and a system settings address are refused even there. Plain http passes
  // for a redirect, with a port and a query as well.
  struct Case {
    const char* url;
    CheckoutKind kind;
    bool allowed;
  } cases[] = {
      {"https://pay.example.test/x", CheckoutKind::redirectUrl, true},
      {"http://127.0.0.1:8080/pay?trade_no=T1", CheckoutKind::redirectUrl, true},
      {"alipays://platformapi/startapp", CheckoutKind::redirectUrl, false},
      {"alipays://platformapi/startapp", CheckoutKind::externalRedirect, true},
      {"weixin://wxpay/bizpayurl?pr=1", CheckoutKind::externalRedirect, true},
      {"file:///C:/Windows/System32/calc.exe", CheckoutKind::externalRedirect, false},
      {"\\\\host\\share\\pay.exe", CheckoutKind::externalRedirect, false},
      {"javascript:alert(1)", CheckoutKind::externalRedirect, false},
      {"ms-settings:", CheckoutKind::externalRedirect, false},
  };
  for (const auto& c : cases) EXPECT_EQ(PaymentLink::isAllowed(c.url, c.kind), c.allowed) << c.url;
}
