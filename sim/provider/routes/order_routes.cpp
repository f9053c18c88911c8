/*
 * Simulates a shop's orders on the orders and accounts stores. An order is priced and saved as
 * pending (status 0), becomes paid (1) through the balance or the payment page, and is completed
 * (3) by later status checks; the bought plan or top-up reaches the account only at that last
 * step. Canceled and timed-out orders get status 2. Handlers find the account first, then its
 * order, change the records in place and save the stores they touched. Plans and demo orders are
 * seeded before the routes are added.
 */
#include "sim/provider/routes/order_routes.h"

#include <QUrlQuery>
#include <algorithm>

#include "sim/provider/provider_server.h"
#include "sim/provider/routes/accounts.h"
#include "sim/provider/routes/plan_routes.h"
#include "sim/provider/routes/route_paging.h"

namespace vosk::sim {
namespace {

using json = nlohmann::json;
// Version of the demo data. A stored document with a lower version is replaced as a whole at
// seeding, so raising this number discards the stored orders.
constexpr int kVersion = 2;
// Time a new order stays payable, in seconds. The open demo order, dated 15 minutes back, has 105
// minutes left.
constexpr long long kPendingSeconds = 2 * 3600;
const QString kStore = QStringLiteral("orders");

// Repairs the document's shape before handing it out, so callers can index "orders" without
// checks. The reference is to the live store: changes count at once, but the caller has to save
// them.
json& book(ProviderServer& server) {
  json& doc = server.store(kStore);
  if (!doc.is_object()) doc = json::object();
  if (!doc.contains("orders") || !doc["orders"].is_array()) doc["orders"] = json::array();
  return doc;
}
void save(ProviderServer& server) { server.saveStore(kStore); }

// Reads leniently: a missing key, null, text or a boolean gives the fallback, and a fraction is
// cut toward zero, so 2.9 reads as 2. A null expired_at therefore counts as 0.
long long intOf(const json& object, const char* key, long long fallback = 0) {
  if (!object.is_object()) return fallback;
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return fallback;
  return it->is_number_integer() ? it->get<long long>() : (long long)it->get<double>();
}
std::string textOf(const json& object, const char* key) {
  if (!object.is_object()) return {};
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The service answers in the language the client asked for.
std::string say(const RouteContext& ctx, const char* en, const char* zh) {
  return ctx.header("Accept-Language").startsWith("zh") ? zh : en;
}
// Refusals made here share one error code and status 400; only the text tells them apart.
RouteReply refuse(const RouteContext& ctx, const char* en, const char* zh) {
  return RouteReply::error(QStringLiteral("APP_PARAM_INVALID"), QString::fromStdString(say(ctx, en, zh)), 400);
}

// Integer percentage with halves rounded away from zero: 10 percent of 995 is 9950, plus 50 makes
// 10000, divided by 100 gives 100. Division cuts toward zero, so negative amounts need the -50 to
// round the same way.
long long roundedShare(long long amount, long long percent) {
  return (amount * percent + (amount >= 0 ? 50 : -50)) / 100;
}

// A percent above 0 is used and fixed ignored; otherwise fixed is taken off in the price's own
// unit, hundredths, so 500 is 5.00.
struct Coupon {
  const char* code;
  const char* name;
  long long percent;
  long long fixed;
};
constexpr Coupon kCoupons[] = {
    {"SAVE10", "Spring 10% off", 10, 0},
    {"HALF50", "Half price", 50, 0},
    {"FLAT5", "5 off", 0, 500},
};
// Letter case is ignored, so "save10" finds SAVE10, but spaces are not trimmed. The result points
// into the constant table and stays valid; an unknown code gives null. The lambda takes unsigned
// char because toupper is undefined for negative values.
const Coupon* couponFor(const std::string& code) {
  std::string upper = code;
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  for (const Coupon& c : kCoupons)
    if (upper == c.code) return &c;
  return nullptr;
}

// What an order of a plan and period costs this account: every adjustment the service applies,
// in order, each on what is left to pay.
struct Pricing {
  long long original = 0;
  long long total = 0;
  long long balance = 0;   // the part the balance covers
  long long discount = 0;  // the coupon's part
  json adjustments = json::array();
  std::string couponCode;
  std::string couponName;
};

// The steps run in a fixed order, each on what the last one left. For a price of 4500 with SAVE10
// and a personal discount of 8: 450 off leaves 4050, then 324 off leaves 3726. A balance of 4000
// covers that, so balance is 3726 and total 0; a balance of 3000 is not touched and total stays
// 3726.
Pricing priceFor(const json& user, const json& plan, long long price, const std::string& coupon) {
  Pricing p;
  p.original = price;
  long long left = price;
  const auto apply = [&](const char* type, long long amount, const std::string& label, json meta) {
    // Capping at left keeps the price from going below zero: 500 off a price of 300 takes 300.
    // Reductions of zero or less leave no entry, and the entry holds the amount as a negative
    // number.
    amount = std::min(amount, left);
    if (amount <= 0) return;
    left -= amount;
    p.adjustments.push_back({{"type", type}, {"amount", -amount}, {"label", label}, {"meta", std::move(meta)}});
  };
  if (const Coupon* c = coupon.empty() ? nullptr : couponFor(coupon)) {
    const long long off = c->percent > 0 ? roundedShare(left, c->percent) : c->fixed;
    p.couponCode = c->code;
    p.couponName = c->name;
    // apply may cap the coupon, so the discount is measured from the change in left instead of
    // taken from off.
    const long long before = left;
    apply("coupon", off, std::string(c->code) + " · " + c->name, json::object());
    p.discount = before - left;
  }
  if (const long long pct = intOf(user, "discount"); pct > 0)
    apply("personal_discount", roundedShare(left, pct), "", {{"rate", pct}});
  if (const long long pct = intOf(user, "plan_benefit_discount"); pct > 0)
    apply("partner_discount", roundedShare(left, pct), "", {{"rate", pct}});
  // Surplus credit counts only when an account that has a plan moves to a different one; a first
  // purchase, a renewal and a traffic reset of the current plan do not use it.
  const long long planId = intOf(plan, "id", -1);
  if (const long long credit = intOf(user, "surplus_credit"); credit > 0 && intOf(user, "plan_id") > 0 && intOf(user, "plan_id") != planId)
    apply("surplus_credit", credit, "", json::object());
  // A balance that covers the whole rest pays it; a smaller one is left for the payment methods.
  if (const long long balance = intOf(user, "balance"); left > 0 && balance >= left) {
    // Must be set before apply, which brings left down to 0.
    p.balance = left;
    apply("balance_deduct", left, "", json::object());
  }
  p.total = left;
  return p;
}

// A result of 0 means the period has no length in months; complete then sets expired_at to null,
// as for onetime_price.
long long priceKeyMonths(const std::string& period) {
  if (period == "month_price") return 1;
  if (period == "quarter_price") return 3;
  if (period == "half_year_price") return 6;
  if (period == "year_price") return 12;
  if (period == "two_year_price") return 24;
  if (period == "three_year_price") return 36;
  return 0;
}

// The account's view of its orders: those of others are never shown, and a pending order past
// its time is canceled as the service would.
json* userOrders(ProviderServer& server, const json& user, json* out) {
  // The return value is the whole live list with the orders of all accounts, while out receives
  // copies of this account's orders. A caller that searches the live list has to filter by user
  // again. An order without user_id belongs to account 1.
  json& orders = book(server)["orders"];
  const long long id = intOf(user, "id", 1);
  const long long now = server.nowSec();
  bool changed = false;
  *out = json::array();
  for (json& o : orders) {
    if (intOf(o, "user_id", 1) != id) continue;
    // An order without expires_at falls back to now + 1 and so never times out here; one that ends
    // exactly now is still pending.
    if (intOf(o, "status") == 0 && intOf(o, "expires_at", now + 1) < now) {
      o["status"] = 2;
      o["updated_at"] = now;
      changed = true;
    }
    out->push_back(o);
  }
  // Saving only after a change keeps plain reads from writing the store.
  if (changed) save(server);
  return &orders;
}

// Going through userOrders runs the timeout step first, so a handler that then tests for status 0
// does not act on an overdue order. Another account's trade number gives null, the same as an
// unknown one. The pointer leads into the live array and is lost when an order is inserted there.
json* findOwn(ProviderServer& server, const json& user, const std::string& tradeNo) {
  json unused;
  json* orders = userOrders(server, user, &unused);
  const long long id = intOf(user, "id", 1);
  for (json& o : *orders)
    if (textOf(o, "trade_no") == tradeNo && intOf(o, "user_id", 1) == id) return &o;
  return nullptr;
}

// The record as the client sees it: the stand-in's own bookkeeping left out.
json publicRecord(const json& o) {
  // Works on a copy, so the stored order keeps its bookkeeping; erasing a key that is absent does
  // nothing.
  json out = o;
  for (const char* key : {"user_id", "provision_checks", "deposit_amount", "payment_method"}) out.erase(key);
  return out;
}

// Orders hold only the account's id, so completing one has to find the account again; null when
// the store has no such user.
json* userOf(ProviderServer& server, long long id) {
  json& accounts = server.store(QStringLiteral("accounts"));
  if (!accounts.is_object() || !accounts.contains("users")) return nullptr;
  for (json& u : accounts["users"])
    if (intOf(u, "id", -1) == id) return &u;
  return nullptr;
}

// A completed order takes effect on its account.
void complete(ProviderServer& server, json& o) {
  // The status is set before the account is looked up, so an order whose account is gone still
  // completes, without further effect. Only the accounts store is saved here; the caller saves the
  // orders.
  const long long now = server.nowSec();
  o["status"] = 3;
  o["updated_at"] = now;
  json* user = userOf(server, intOf(o, "user_id", 1));
  if (!user) return;
  const std::string period = textOf(o, "period");
  // A top-up credits get_amount, which includes the bonus: paying 5000 adds 5250. A record without
  // it credits total_amount.
  if (period == "deposit") {
    (*user)["balance"] = intOf(*user, "balance") + intOf(o, "get_amount", intOf(o, "total_amount"));
  } else if (period == "reset_price") {
    (*user)["u"] = 0;
    (*user)["d"] = 0;
  } else if (const json* plan = PlanRoutes::plan(server, intOf(o, "plan_id", -1))) {
    // Has to be compared before plan_id is overwritten. It decides whether remaining time is kept
    // and whether the used traffic is reset.
    const bool same = intOf(*user, "plan_id") == intOf(*plan, "id");
    (*user)["plan_id"] = intOf(*plan, "id");
    (*user)["plan_name"] = textOf(*plan, "name");
    (*user)["transfer_enable"] = intOf(*plan, "transfer_enable") * 1024LL * 1024 * 1024;
    (*user)["device_limit"] = intOf(*plan, "device_limit", intOf(*user, "device_limit"));
    (*user)["reset_price"] = intOf(*plan, "reset_price");
    if (const long long months = priceKeyMonths(period); months > 0) {
      // A month counts as 30 days. Renewing for a quarter with 10 days left ends 10 + 90 = 100
      // days from now; switching to another plan ends after 90, and a lapsed plan also starts from
      // now.
      const long long base = same ? std::max(intOf(*user, "expired_at"), now) : now;
      (*user)["expired_at"] = base + months * 30 * 86400;
    } else {
      (*user)["expired_at"] = nullptr;
    }
    if (!same) {
      (*user)["u"] = 0;
      (*user)["d"] = 0;
    }
  }
  server.saveStore(QStringLiteral("accounts"));
}

// Marks the order only: moving money and saving are left to the caller, and the account gets its
// plan or top-up later, in complete. provision_checks sets how many checks still answer "paid"
// before that happens.
void pay(ProviderServer& server, json& o, const std::string& paymentName) {
  const long long now = server.nowSec();
  o["status"] = 1;
  o["paid_at"] = now;
  o["updated_at"] = now;
  o["payment_name"] = paymentName;
  o["provision_checks"] = 1;
}

// The reply field steers checkout: -1 pays from the balance, and other values are sent to the
// client as the answer's type. Across the methods client_cache is a number, a boolean or text, and
// icon is null, empty or absent, so a client has to cope with each form.
json paymentMethods() {
  return json::array({
      {{"id", 1}, {"name", "Alipay"}, {"payment", "AlipayF2F"}, {"icon", nullptr}, {"handling_fee_fixed", 0},
       {"handling_fee_percent", 0.6}, {"client_cache", 1}, {"reply", 0}},
      {{"id", 2}, {"name", "Bank card (online)"}, {"payment", "CardCheckout"}, {"icon", ""}, {"handling_fee_fixed", 30},
       {"handling_fee_percent", 2.5}, {"client_cache", true}, {"reply", 1}},
      {{"id", 3}, {"name", "WeChat Pay (app)"}, {"payment", "WechatApp"}, {"handling_fee_fixed", 0},
       {"handling_fee_percent", 0}, {"client_cache", "0"}, {"reply", 2}},
      {{"id", 4}, {"name", "Account balance"}, {"payment", "Balance"}, {"handling_fee_fixed", 0},
       {"handling_fee_percent", 0}, {"client_cache", false}, {"reply", -1}},
      {{"id", 5}, {"name", "Stripe credit"}, {"payment", "StripeCredit"}, {"handling_fee_fixed", 0},
       {"handling_fee_percent", 0}, {"client_cache", false}, {"reply", 1}},
  });
}

// The list is put into the orders document on first use and read from there afterwards, so an
// edited stored list wins over the defaults. Callers get a copy and may change it freely.
json methodsOf(ProviderServer& server) {
  json& doc = book(server);
  if (!doc.contains("methods") || !doc["methods"].is_array()) doc["methods"] = paymentMethods();
  return doc["methods"];
}

// Fixed bonuses for the small tiers, a share of the amount from 100.00 up; one tier spells its
// bonus "bonus", the others the service's "bounus".
json depositTiers() {
  return json::array({{{"amount", 2000}, {"bounus", 0}, {"linear", false}},
                      {{"amount", 5000}, {"bonus", 250}, {"linear", false}},
                      {{"amount", 10000}, {"bounus", 800}, {"linear", true}},
                      {{"amount", 20000}, {"bounus", 2000}, {"linear", true}},
                      {{"amount", 50000}, {"bounus", 6000}, {"linear", true}}});
}

// Each tier the amount reaches overwrites the bonus, so the highest one wins only because the
// tiers are listed in ascending order. 3000 earns 0, 7000 earns the fixed 250, and 15000 earns
// 15000 * 800 / 10000 = 1200.
long long bonusFor(long long amount) {
  long long bonus = 0;
  for (const json& t : depositTiers()) {
    const long long tierAmount = intOf(t, "amount");
    // Leaving out tiers below 1 also keeps the division below from dividing by zero.
    if (tierAmount > amount || tierAmount < 1) continue;
    const long long tierBonus = t.contains("bounus") ? intOf(t, "bounus") : intOf(t, "bonus");
    bonus = t.value("linear", true) ? amount * tierBonus / tierAmount : tierBonus;
  }
  return bonus;
}

// The counter lives in the orders document. From the seeded 1000 the first new order takes 1001
// and ends in 101001, clear of the demo orders, which end in 100001 to 100012. Nothing is saved
// here: saveOrder writes counter and order together.
std::string newTradeNo(ProviderServer& server) {
  json& doc = book(server);
  const long long next = intOf(doc, "next", 1000) + 1;
  doc["next"] = next;
  return "T" + server.clock().now().toUTC().toString(QStringLiteral("yyyyMMdd")).toStdString() + std::to_string(100000 + next);
}

// ---- routes ------------------------------------------------------------------------------

RouteReply fetchPage(ProviderServer& server, RouteContext& ctx) {
  RouteReply refusal;
  json* user = Accounts::userFor(server, ctx, &refusal);
  if (!user) return refusal;
  json mine;
  userOrders(server, *user, &mine);
  json shown = json::array();
  // Filtering and stripping come before paging, so page positions do not depend on other accounts'
  // orders.
  for (const json& o : mine) shown.push_back(publicRecord(o));
  return RoutePaging::page(shown, ctx.body);
}

// Runs the same pricing as saveOrder for a plan order but stores no order and draws no trade
// number.
RouteReply preview(ProviderServer& server, RouteContext& ctx) {
  RouteReply refusal;
  json* user = Accounts::userFor(server, ctx, &refusal);
  if (!user) return refusal;
  const json* plan = PlanRoutes::plan(server, intOf(ctx.body, "plan_id", -1));
  const std::string period = textOf(ctx.body, "period");
  // The period's name is also the plan's price key, so a period for which the plan has no number
  // reads as 0 and is refused.
  const long long price = plan ? intOf(*plan, period.c_str()) : 0;
  if (!plan || price <= 0) return refuse(ctx, "This plan is not sold for that period", "该套餐不提供此周期");
  const std::string coupon = textOf(ctx.body, "coupon_code");
  if (!coupon.empty() && !couponFor(coupon)) return refuse(ctx, "This promo code is not valid", "优惠码无效");
  const Pricing p = priceFor(*user, *plan, price, coupon);
  json data = {{"original_amount", p.original}, {"total_amount", p.total}, {"adjustments", p.adjustments}};
  data["coupon_code"] = p.couponCode.empty() ? json(nullptr) : json(p.couponCode);
  return RouteReply::data(data);
}

RouteReply saveOrder(ProviderServer& server, RouteContext& ctx) {
  RouteReply refusal;
  json* user = Accounts::userFor(server, ctx, &refusal);
  if (!user) return refusal;
  const long long now = server.nowSec();
  // A missing or empty period means a top-up. The branches below add the fields of their kind to
  // the shared record.
  const std::string period = textOf(ctx.body, "period").empty() ? "deposit" : textOf(ctx.body, "period");
  json o = {{"user_id", intOf(*user, "id", 1)}, {"period", period}, {"status", 0}, {"created_at", now},
            {"updated_at", now}, {"expires_at", now + kPendingSeconds}, {"balance_amount", 0}, {"discount_amount", 0},
            {"surplus_amount", 0}};
  if (period == "deposit") {
    const long long amount = intOf(ctx.body, "deposit_amount");
    // Accepts 1 to 9999998. A missing or non-numeric amount reads as 0 and is refused.
    if (amount <= 0 || amount >= 9999999) return refuse(ctx, "Enter a valid top-up amount", "请输入有效的充值金额");
    const long long bonus = bonusFor(amount);
    o.update({{"plan_id", 0}, {"type", 9}, {"total_amount", amount}, {"original_amount", amount}, {"bonus", bonus},
              {"get_amount", amount + bonus}, {"deposit_amount", amount}});
  } else {
    const json* plan = PlanRoutes::plan(server, intOf(ctx.body, "plan_id", -1));
    if (!plan) return refuse(ctx, "This plan is not available", "该套餐不可购买");
    const bool reset = period == "reset_price";
    const long long price = intOf(*plan, period.c_str());
    if (price <= 0) return refuse(ctx, "This plan is not sold for that period", "该套餐不提供此周期");
    // A traffic reset ignores a coupon instead of refusing it; the account's own discounts still
    // apply in priceFor.
    const std::string coupon = reset ? std::string() : textOf(ctx.body, "coupon_code");
    if (!coupon.empty() && !couponFor(coupon)) return refuse(ctx, "This promo code is not valid", "优惠码无效");
    // This only records what the balance is to cover. The money leaves the account at payment,
    // where the balance is checked again because it may have changed.
    const Pricing p = priceFor(*user, *plan, price, coupon);
    // Decides the order type: 4 for a traffic reset, 1 for an account without a plan, 2 for the
    // plan it already has, 3 for a different plan.
    const long long current = intOf(*user, "plan_id");
    o.update({{"plan_id", intOf(*plan, "id")},
              {"plan", {{"id", intOf(*plan, "id")}, {"name", textOf(*plan, "name")}}},
              {"type", reset ? 4 : current <= 0 ? 1 : current == intOf(*plan, "id") ? 2 : 3},
              {"original_amount", p.original},
              {"total_amount", p.total},
              {"balance_amount", p.balance},
              {"discount_amount", p.discount},
              {"adjustments", p.adjustments}});
    if (!p.couponCode.empty()) o.update({{"coupon_code", p.couponCode}, {"coupon_name", p.couponName}});
  }
  // Drawn after all checks, so a refused request uses up no number.
  const std::string tradeNo = newTradeNo(server);
  o["trade_no"] = tradeNo;
  json& orders = book(server)["orders"];
  // Inserting at the front keeps the list newest first, as the demo orders are laid out. It shifts
  // the array, so pointers to other orders do not survive it.
  orders.insert(orders.begin(), o);
  save(server);
  return RouteReply::data(tradeNo);
}

RouteReply detail(ProviderServer& server, RouteContext& ctx) {
  RouteReply refusal;
  json* user = Accounts::userFor(server, ctx, &refusal);
  if (!user) return refusal;
  json* o = findOwn(server, *user, textOf(ctx.body, "trade_no"));
  if (!o) return refuse(ctx, "Order not found", "订单不存在");
  return RouteReply::data(publicRecord(*o));
}

RouteReply methods(ProviderServer& server, RouteContext&) {
  json out = json::array();
  // Each m is a copy, so dropping reply here leaves it in the store, where checkout needs it.
  for (json m : methodsOf(server)) {
    m.erase("reply");
    out.push_back(m);
  }
  return RouteReply::data(out);
}

RouteReply checkout(ProviderServer& server, RouteContext& ctx) {
  RouteReply refusal;
  json* user = Accounts::userFor(server, ctx, &refusal);
  if (!user) return refusal;
  const std::string tradeNo = textOf(ctx.body, "trade_no");
  json* o = findOwn(server, *user, tradeNo);
  if (!o) return refuse(ctx, "Order not found", "订单不存在");
  if (intOf(*o, "status") != 0) return refuse(ctx, "This order no longer awaits payment", "该订单已不在待支付状态");
  // A missing method reads as -1, which keeps it apart from 0, the choice for an order with
  // nothing left to pay.
  const long long methodId = intOf(ctx.body, "method", -1);
  const long long total = intOf(*o, "total_amount");
  // The balance is tested before anything changes, so a refusal leaves account and order as they
  // were. After that both records change and both stores are saved, and the answer carries type -1
  // with true in place of a payment link.
  const auto payFromBalance = [&](long long amount, const char* name) -> RouteReply {
    if (intOf(*user, "balance") < amount) return refuse(ctx, "Your balance is not enough", "余额不足");
    (*user)["balance"] = intOf(*user, "balance") - amount;
    server.saveStore(QStringLiteral("accounts"));
    pay(server, *o, name);
    save(server);
    return RouteReply::object({{"type", -1}, {"data", true}});
  };
  if (methodId == 0) {
    if (total != 0) return refuse(ctx, "Choose a payment method", "请选择支付方式");
    // With a total of 0, balance_amount is what the account still owes, 3726 in the priceFor
    // example. It is 0 when discounts took the whole price, and the order is then paid without a
    // debit.
    return payFromBalance(intOf(*o, "balance_amount"), "Balance");
  }
  for (const json& m : methodsOf(server)) {
    if (intOf(m, "id", -1) != methodId) continue;
    const long long reply = intOf(m, "reply", 1);
    // priceFor lets the balance cover the whole rest or nothing, so at most one of the two amounts
    // is above 0 and their sum is the price after discounts.
    if (reply == -1) return payFromBalance(total + intOf(*o, "balance_amount"), "Balance");
    (*o)["payment_method"] = methodId;
    save(server);
    // A method may answer with any reply a test sets ("answer"), well formed or not.
    if (m.contains("answer")) return RouteReply::object(m.at("answer"));
    // The order is still pending at this point; opening the link is what marks it paid.
    return RouteReply::object({{"type", reply}, {"data", OrderRoutes::payLink(server, QString::fromStdString(tradeNo), methodId).toStdString()}});
  }
  return refuse(ctx, "This payment method is not available", "该支付方式不可用");
}

RouteReply check(ProviderServer& server, RouteContext& ctx) {
  RouteReply refusal;
  json* user = Accounts::userFor(server, ctx, &refusal);
  if (!user) return refusal;
  const std::string tradeNo = textOf(ctx.body, "trade_no");
  json* o = findOwn(server, *user, tradeNo);
  if (!o) return refuse(ctx, "Order not found", "订单不存在");
  json& doc = book(server);
  // A script for this order goes before the normal progress. An empty or malformed one is skipped.
  if (doc.contains("check_script") && doc["check_script"].contains(tradeNo)) {
    json& script = doc["check_script"][tradeNo];
    if (script.is_array() && !script.empty()) {
      const json next = script.front();
      // Each check uses up one answer, but the last one stays and repeats: 0, 1, 3 answers 0, 1,
      // 3, 3 and so on.
      if (script.size() > 1) script.erase(script.begin());
      // A scripted answer may be anything (text, a status the client does not know).
      if (next.is_number_integer()) {
        const long long status = next.get<long long>();
        // complete runs only on the first scripted 3, so a repeated 3 does not credit the account
        // again. Numbers outside 0 to 4 are answered but not stored in the order.
        if (status == 3 && intOf(*o, "status") != 3) complete(server, *o);
        else if (status >= 0 && status <= 4) (*o)["status"] = status;
      }
      save(server);
      return RouteReply::data(next);
    }
  }
  // pay sets the counter to 1. The first check lowers it to 0 and answers 1; the second lowers it
  // to -1, completes the order and answers 3.
  if (intOf(*o, "status") == 1) {
    const long long left = intOf(*o, "provision_checks") - 1;
    (*o)["provision_checks"] = left;
    if (left < 0) complete(server, *o);
    save(server);
  }
  return RouteReply::data(intOf(*o, "status"));
}

RouteReply cancel(ProviderServer& server, RouteContext& ctx) {
  RouteReply refusal;
  json* user = Accounts::userFor(server, ctx, &refusal);
  if (!user) return refusal;
  json* o = findOwn(server, *user, textOf(ctx.body, "trade_no"));
  if (!o) return refuse(ctx, "Order not found", "订单不存在");
  // An order that is no longer pending gives false instead of an error. That includes one that
  // findOwn has just timed out.
  if (intOf(*o, "status") != 0) return RouteReply::data(false);
  (*o)["status"] = 2;
  (*o)["updated_at"] = server.nowSec();
  save(server);
  return RouteReply::data(true);
}

RouteReply balancePay(ProviderServer& server, RouteContext& ctx) {
  RouteReply refusal;
  json* user = Accounts::userFor(server, ctx, &refusal);
  if (!user) return refusal;
  json* o = findOwn(server, *user, textOf(ctx.body, "trade_no"));
  if (!o) return refuse(ctx, "Order not found", "订单不存在");
  if (intOf(*o, "status") != 0) return refuse(ctx, "This order no longer awaits payment", "该订单已不在待支付状态");
  const long long total = intOf(*o, "total_amount");
  const long long balance = intOf(*user, "balance");
  // Too small a balance is answered as data, not as an error, and changes nothing. A balance of
  // 1000 against a total of 4500 reports a shortfall of 3500.
  if (balance < total)
    return RouteReply::data({{"balance", balance}, {"shortfall", total - balance}, {"total_amount", total}});
  (*user)["balance"] = balance - total;
  server.saveStore(QStringLiteral("accounts"));
  pay(server, *o, "Balance");
  save(server);
  return RouteReply::data(true);
}

// The payment page that a checkout link or QR code leads to: opening it pays the order.
HttpResponse payPage(ProviderServer& server, const HttpRequest& request) {
  const QUrlQuery query(QString::fromLatin1(request.query));
  const QString tradeNo = query.queryItemValue(QStringLiteral("trade_no"));
  // A missing or unreadable method becomes 0, which matches no default method, so the name stays
  // "Alipay".
  const long long methodId = query.queryItemValue(QStringLiteral("method")).toLongLong();
  std::string name = "Alipay";
  for (const json& m : methodsOf(server))
    if (intOf(m, "id", -1) == methodId) name = textOf(m, "name");
  // Only a pending order can be paid, so loading the page again after a payment answers 404.
  const bool paid = OrderRoutes::markPaid(server, tradeNo, QString::fromStdString(name));
  HttpResponse response;
  response.status = paid ? 200 : 404;
  response.contentType = "text/html; charset=utf-8";
  // The trade number comes from the URL and is escaped, so characters such as < show as text and
  // are not read as markup.
  response.body = QByteArray("<!doctype html><html><head><meta charset=\"utf-8\"><title>Vosk Pay</title></head>"
                             "<body style=\"font-family:sans-serif;text-align:center;padding:48px\"><h2>") +
                  (paid ? "Payment received" : "This order cannot be paid") +
                  QByteArray("</h2><p>") + tradeNo.toHtmlEscaped().toUtf8() +
                  QByteArray("</p><p>You can return to the app.</p></body></html>");
  return response;
}

void seedOrders(ProviderServer& server) {
  const long long now = server.nowSec();
  const long long day = 86400;
  json orders = json::array();
  // All demo orders belong to account 1.
  const auto add = [&](json o) {
    o["user_id"] = 1;
    orders.push_back(std::move(o));
  };
  const auto planOrder = [&](const char* tradeNo, long long planId, const char* name, const char* period, long long total,
                             int status, int type, long long createdDaysAgo) {
    json o = {{"trade_no", tradeNo},     {"plan_id", planId},        {"plan", {{"id", planId}, {"name", name}}},
              {"period", period},        {"type", type},             {"status", status},
              {"total_amount", total},   {"original_amount", total}, {"balance_amount", 0},
              {"discount_amount", 0},    {"surplus_amount", 0},      {"created_at", now - createdDaysAgo * day},
              {"updated_at", now - createdDaysAgo * day + 90}};
    // Payment fields exist only on paid or completed orders, with the payment set 60 seconds after
    // creation and the last update at 90.
    if (status == 1 || status == 3) {
      o["paid_at"] = now - createdDaysAgo * day + 60;
      o["payment_name"] = "Alipay";
    }
    return o;
  };
  // The newest: an order still waiting for payment.
  json open = planOrder("T20260301100001", 3, "Pro", "month_price", 4500, 0, 3, 0);
  // With 0 days the helper would put updated_at 90 seconds in the future, so both times are moved
  // back. expires_at is added here, as the helper sets none and the order would otherwise stay
  // pending.
  open["created_at"] = now - 15 * 60;
  open["updated_at"] = now - 15 * 60;
  open["expires_at"] = now - 15 * 60 + kPendingSeconds;
  add(open);
  // The figures have to add up across the fields: 6900 - 690 for the coupon - 500 for the personal
  // discount = 5710.
  json renewal = planOrder("T20260214100002", 2, "Standard", "quarter_price", 5710, 3, 2, 15);
  renewal["original_amount"] = 6900;
  renewal["discount_amount"] = 690;
  renewal["coupon_code"] = "SAVE10";
  renewal["coupon_name"] = "Spring 10% off";
  renewal["adjustments"] = json::array({{{"type", "coupon"}, {"amount", -690}, {"label", "SAVE10 · Spring 10% off"}, {"meta", json::object()}},
                                        {{"type", "personal_discount"}, {"amount", -500}, {"label", ""}, {"meta", {{"rate", 8}}}}});
  renewal["total_amount"] = 5710;
  add(renewal);
  json topUp = planOrder("T20260205100003", 0, "", "deposit", 5000, 3, 9, 24);
  // saveOrder gives top-ups no plan object either. The bonus of 250 is the fixed one for the 5000
  // tier.
  topUp.erase("plan");
  topUp["bonus"] = 250;
  topUp["get_amount"] = 5250;
  topUp["payment_name"] = "Bank card (online)";
  add(topUp);
  add(planOrder("T20260128100004", 2, "Standard", "reset_price", 990, 3, 4, 32));
  add(planOrder("T20260120100005", 1, "Basic", "month_price", 1500, 2, 3, 40));
  // Paid wholly from the balance: total is 0 and the price stands in balance_amount.
  json byBalance = planOrder("T20260110100006", 2, "Standard", "month_price", 0, 3, 3, 50);
  byBalance["balance_amount"] = 2500;
  byBalance["payment_name"] = "Balance";
  add(byBalance);
  add(planOrder("T20251215100007", 1, "Basic", "quarter_price", 3900, 3, 2, 76));
  add(planOrder("T20251201100008", 3, "Pro", "year_price", 42900, 2, 3, 90));
  add(planOrder("T20251110100009", 1, "Basic", "month_price", 1500, 4, 1, 111));
  add(planOrder("T20251020100010", 1, "Basic", "month_price", 1500, 3, 1, 131));
  add(planOrder("T20250920100011", 4, "Lifetime 500 GB", "onetime_price", 29900, 2, 1, 161));
  add(planOrder("T20250901100012", 1, "Basic", "month_price", 1500, 3, 1, 180));
  json& doc = book(server);
  // Replaces the whole document, so stored payment methods and check scripts go too; methodsOf
  // puts the default methods back on next use.
  doc = {{"version", kVersion}, {"orders", orders}, {"next", 1000}};
}

}  // namespace

// Searches the orders of all accounts by trade number alone. The pointer leads into the live array
// and is valid only until that array is changed by an insertion or a new seed.
json* OrderRoutes::order(ProviderServer& server, const QString& tradeNo) {
  for (json& o : book(server)["orders"])
    if (textOf(o, "trade_no") == tradeNo.toStdString()) return &o;
  return nullptr;
}

// False for an unknown order or one that is no longer pending, so an order is not paid twice. No
// balance is debited here.
bool OrderRoutes::markPaid(ProviderServer& server, const QString& tradeNo, const QString& paymentName) {
  json* o = order(server, tradeNo);
  if (!o || intOf(*o, "status") != 0) return false;
  pay(server, *o, paymentName.toStdString());
  save(server);
  return true;
}

// Replaces an earlier script for the order. Nothing is saved here; an empty list lets the normal
// progress run.
void OrderRoutes::scriptChecks(ProviderServer& server, const QString& tradeNo, const std::vector<int>& statuses) {
  book(server)["check_script"][tradeNo.toStdString()] = statuses;
}

// The parameter names have to match those payPage reads.
QString OrderRoutes::payLink(const ProviderServer& server, const QString& tradeNo, long long method) {
  return server.baseUrl() + QString::fromLatin1(kPayPage) + QStringLiteral("?trade_no=") + tradeNo +
         QStringLiteral("&method=") + QString::number(method);
}

void OrderRoutes::seed(ProviderServer& server) {
  // Comes before the early return, so the plans are seeded even when the stored orders are kept.
  PlanRoutes::seed(server);
  json& doc = server.store(kStore);
  if (doc.is_object() && doc.value("version", 0) >= kVersion && doc.contains("orders")) return;
  seedOrders(server);
  save(server);
}

void OrderRoutes::install(ProviderServer& server) {
  seed(server);
  PlanRoutes::install(server);
  // The handler's address is copied into the route, but the server is held by reference and has to
  // outlive it.
  const auto route = [&server](const char* path, RouteReply (*handler)(ProviderServer&, RouteContext&)) {
    server.route(QString::fromLatin1(path), [&server, handler](RouteContext& ctx) { return handler(server, ctx); });
  };
  route(kOrdersPath, &fetchPage);
  route("/api/v1/app/order/preview", &preview);
  route("/api/v1/app/order/save", &saveOrder);
  route("/api/v1/app/order/detail", &detail);
  route("/api/v1/app/order/getPaymentMethod", &methods);
  route("/api/v1/app/order/checkout", &checkout);
  route("/api/v1/app/order/check", &check);
  route("/api/v1/app/order/cancel", &cancel);
  route("/api/v1/app/order/balancePay", &balancePay);
  // Sends the same tiers that bonusFor calculates with, so the offered and the credited bonus
  // agree.
  server.route(QStringLiteral("/api/v1/app/order/depositTiers"), [](RouteContext&) { return RouteReply::data(depositTiers()); });
  // A raw route, because the payment page answers with HTML and not with a RouteReply.
  server.rawRoute(QString::fromLatin1(kPayPage), [&server](const HttpRequest& request) { return payPage(server, request); });
}

}  // namespace vosk::sim
